#pragma once

#include "qel_tools/widgets/DragDropHelper.h"

#include <QString>
#include <QStringList>
#include <QWidget>

class QPainter;

namespace vx {

// A card of the texture cards view: a square preview on top, a title line and a smaller details line
// below it, a yellow frame under the mouse. Takes clicks and drops of image files; the kinds of card
// paint the preview area.
class TextureWidgetBase : public QWidget
{
    Q_OBJECT

public:
    explicit TextureWidgetBase(QWidget* parent);

    // The side of the square preview area, in logical pixels.
    static int previewSize();

    // Stores the two lines and the tool tip; the caller repaints.
    void setInfoTexts(const QString& title, const QString& subtitle, const QString& toolTip);
    QString title() const { return mTitle; }
    QString subtitle() const { return mSubtitle; }

signals:
    void clicked();
    // The existing image files dropped on the card.
    void filesDropped(const QStringList& files);

protected:
    virtual void paintContent(QPainter* painter, bool hovered) = 0;

    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    int lineHeight() const;
    int smallLineHeight() const;

    QString mTitle;
    QString mSubtitle;
    DragDropHelper mDragDrop;
    bool mHovered = false;
};

} // namespace vx
