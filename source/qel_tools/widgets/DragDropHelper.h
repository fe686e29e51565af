#pragma once

#include <QObject>
#include <QRegularExpression>
#include <QStringList>

#include <functional>
#include <utility>

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QWidget;

namespace vx {

// Lets a widget take files dropped from the desktop. The widget forwards its drag events here; the paths
// that fit the accepted kind are collected on drag enter (in the order they were dragged) and reported by
// `filesDropped` shortly after the drop, so the drop event returns before any loading starts.
//
// A drop is an answer to the widget's window, as a dialog's is: from the drop until its files are handed
// on, the window counts it as an answer still to come (GPendingAnswer), so it is given no other document
// meanwhile and a close waits for the files. The owner binds each drop to what it was made on
// (setDropBinding), so that files handed on later go nowhere else.
//
// A drop is refused while a dialog modal to the widget's window is up, or while the owner refuses drops
// (setDropCheck: its window closing), on the drag enter and again on the drop's release, since a dialog may
// come up or a close begin while a drag that entered before goes on: the source is told the drop was
// ignored, and dropRefused says so to the owner.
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

    // What takes a drop's files once the drop has returned.
    using HandOff = std::function<void(const QStringList& files)>;
    // Binds each drop, as it is made, to what it was made on (the document of the widget's window): `bind`
    // is given the drop's hand-off (filesDropped) and returns what the files are handed to later, which may
    // decline them and say why. Without a binding the files go to filesDropped.
    void setDropBinding(std::function<HandOff(HandOff)> bind) { mBind = std::move(bind); }
    // Whether the owner takes drops now, asked with the modal block on the drag enter and on the drop.
    void setDropCheck(std::function<bool()> takesDrops) { mTakesDrops = std::move(takesDrops); }

    void handleDragEnter(QDragEnterEvent* event);
    void handleDragMove(QDragMoveEvent* event);
    void handleDropEvent(QDropEvent* event);

    static QStringList getLocalFilesFromMimeData(const QMimeData* data);

signals:
    void filesDropped(const QStringList& files);
    // A drop that the drag enter took was refused on its release: the files were not taken.
    void dropRefused(const QStringList& files);

private:
    bool accepts(const QString& path) const;
    // A dialog modal to the widget's window is up, or the owner takes no drops now.
    bool refusesDrops() const;

    QWidget* mWidget;
    AcceptedDrops mAccepted;
    QRegularExpression mPattern;
    QStringList mAcceptedPaths;
    std::function<HandOff(HandOff)> mBind;
    std::function<bool()> mTakesDrops;
};

} // namespace vx
