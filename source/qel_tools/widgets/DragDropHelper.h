#pragma once

#include <QObject>
#include <QRegularExpression>
#include <QStringList>

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QWidget;

namespace vx {

// Lets a widget take files dropped from the desktop. The widget forwards its drag events here; the paths
// that fit the accepted kind are collected on drag enter (in the order they were dragged) and reported by
// `filesDropped` shortly after the drop, so the drop event returns before any loading starts.
class DragDropHelper : public QObject
{
    Q_OBJECT

public:
    enum AcceptedDrops
    {
        AcceptExisting = 0,
        AcceptDirectories = 1,
        AcceptSuffixes = 2
    };
    Q_ENUM(AcceptedDrops)

    DragDropHelper(QWidget* widget, DragDropHelper::AcceptedDrops accepted);
    // Accepts existing regular files ending in one of the suffixes (given without the dot, matched
    // case-sensitively); an empty list accepts every existing regular file.
    DragDropHelper(QWidget* widget, QStringList suffixes);

    void handleDragEnter(QDragEnterEvent* event);
    void handleDragMove(QDragMoveEvent* event);
    void handleDropEvent(QDropEvent* event);

    static QStringList getLocalFilesFromMimeData(const QMimeData* data);

signals:
    void filesDropped(const QStringList& files);

private:
    bool accepts(const QString& path) const;

    QWidget* mWidget;
    AcceptedDrops mAccepted;
    QRegularExpression mPattern;
    QStringList mAcceptedPaths;
};

} // namespace vx
