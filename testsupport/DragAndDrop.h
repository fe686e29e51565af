#pragma once

// A desktop drag of files onto a widget (header only: whoever includes it links Qt Widgets).
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QList>
#include <QMimeData>
#include <QStringList>
#include <QUrl>
#include <QWidget>

namespace vxtest {

// A desktop drag of files over a widget's middle: the enter and a move as the drag is made, the drop as it
// is released (release), which may come once more has happened meanwhile.
class Drag
{
public:
    Drag(QWidget* target, const QStringList& paths, Qt::DropActions actions = Qt::CopyAction)
        : mTarget(target)
        , mAt(target->rect().center())
        , mActions(actions)
    {
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls.append(QUrl::fromLocalFile(path));
        mData.setUrls(urls);
        QDragEnterEvent enter(mAt, mActions, &mData, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        if (!enter.isAccepted())
            return;
        // The window system hands each move on with the answer of the one before (here the enter's).
        QDragMoveEvent move(mAt, mActions, &mData, Qt::LeftButton, Qt::NoModifier);
        move.setAccepted(true);
        QCoreApplication::sendEvent(target, &move);
        mEntered = move.isAccepted();
    }
    Drag(const Drag&) = delete;
    Drag& operator=(const Drag&) = delete;

    // The enter and the move were taken.
    bool entered() const { return mEntered; }
    // Releases the drag: whether the drop was taken. What the source is told is dropAction() then.
    bool release()
    {
        QDropEvent drop(QPointF(mAt), mActions, &mData, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(mTarget, &drop);
        mDropAction = drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
        return drop.isAccepted();
    }
    Qt::DropAction dropAction() const { return mDropAction; }

private:
    QWidget* mTarget;
    QPoint mAt;
    Qt::DropActions mActions;
    QMimeData mData;
    bool mEntered = false;
    Qt::DropAction mDropAction = Qt::IgnoreAction;
};

// What a desktop drag of the paths over the widget's middle sends: enter, move and drop. Returns whether
// the widget took all three.
inline bool dragAndDrop(QWidget* target, const QStringList& paths)
{
    Drag drag(target, paths);
    return drag.entered() && drag.release();
}

} // namespace vxtest
