#pragma once

#include <QIcon>
#include <QMap>
#include <QSharedPointer>
#include <QString>

class QSvgRenderer;

namespace vx {

// The kit's icon: made from resource files, it takes the ".dark" sibling of each file in a dark
// appearance and draws SVG files itself at the screen's device pixel ratio. Copies share the renderers.
class GIcon : public QIcon
{
public:
    GIcon();
    GIcon(const QIcon& icon);
    explicit GIcon(QString normalFile, QString selectedFile = QString());

    void addIcon(QString file, QIcon::Mode mode, QIcon::State state);
    // The dark variant's name when that file exists, else the name given.
    static QString checkForDarkFile(const QString& file);

    // The natural size: the SVG's own size, else the smallest available size (the first on a tie).
    QSize iconSize() const;

    QPixmap deviceSpecificPixmap(int width, int height, QIcon::Mode mode) const;
    QPixmap deviceSpecificPixmap(const QSize& size, QIcon::Mode mode) const;
    QPixmap deviceSpecificPixmap() const;

    QSharedPointer<QSvgRenderer> renderer(QIcon::Mode mode) const { return mRenderers.value(mode); }

private:
    QMap<QIcon::Mode, QSharedPointer<QSvgRenderer>> mRenderers;
};

} // namespace vx
