#pragma once

#include <QApplication>
#include <QEvent>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

namespace vxtest {

// Hands each modal window to `turn` as the user meets it: once for each time it shows, and once more
// each time it is on top again after a window over it that `turn` took went away. `turn` says whether it
// took the window; one it did not take is offered again.
//
// A show is handed over from the first turn of the event loop after it: for a dialog opened with
// exec(), its own modal loop. It is queued at the show itself, so it comes within the same turn as
// anything queued earlier that closes the window, before that loop can end: a window that closes itself
// at once, as the progress dialog of a short run does, is still handed over, and still there. A window
// on top again is looked for when a modal window hides, and when a turn ends: never while the turn
// of that window still runs (the turn that opened the box over it has not finished with it, and may
// close it next). A timer on QApplication::activeModalWidget() is the fallback for a window that showed
// before the watch began; it only ever finds a showing not yet taken, so however late the machine lets
// it run, it takes nothing twice.
class ModalWindowWatch : public QObject
{
public:
    explicit ModalWindowWatch(std::function<bool(QWidget*)> turn)
        : mTurn(std::move(turn))
    {
        qApp->installEventFilter(this);
        mTimer.setInterval(10);
        connect(&mTimer, &QTimer::timeout, this, [this] { offerTop(false); });
        mTimer.start();
    }
    ~ModalWindowWatch() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Show && type != QEvent::Hide) || event->spontaneous() || !watched->isWidgetType())
            return false;
        auto* window = static_cast<QWidget*>(watched);
        if (!window->isWindow() || !window->isModal())
            return false;
        if (type == QEvent::Hide) {
            // The window under it may be on top again; it is looked at once what the hide set off has run.
            QMetaObject::invokeMethod(
                this, [this] { offerTop(true); }, Qt::QueuedConnection);
            return false;
        }
        // A new showing, not yet taken. Handed over not from within the show: exec() starts the dialog's
        // loop only after it, so an answer now would close the dialog before there is a loop to end.
        showingOf(window).taken = false;
        QMetaObject::invokeMethod(
            this,
            [this, window = QPointer<QWidget>(window)] {
                if (window && !showingOf(window).taken && !inTurn(window))
                    handOver(window);
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    struct Showing
    {
        QPointer<QWidget> window;
        bool taken = false;
    };

    // The window's current showing, noted as not taken when it is the first the watch sees of it.
    Showing& showingOf(QWidget* window)
    {
        mShowings.removeIf([](const Showing& showing) { return showing.window.isNull(); });
        for (Showing& showing : mShowings) {
            if (showing.window == window)
                return showing;
        }
        mShowings.append({window, false});
        return mShowings.last();
    }

    bool inTurn(QWidget* window) const { return mInTurn.contains(window); }

    // The modal window on top, if it is due: a showing not yet taken, or (`backOnTop`) one taken before
    // that is on top again after another window was taken.
    void offerTop(bool backOnTop)
    {
        QWidget* top = QApplication::activeModalWidget();
        if (!top || !top->isVisible() || inTurn(top))
            return;
        if (!showingOf(top).taken || (backOnTop && top != mLast))
            handOver(top);
    }

    void handOver(QWidget* window)
    {
        // Noted first: the answer may run a loop of its own, in which the window is seen again.
        const QPointer<QWidget> before = mLast;
        const QPointer<QWidget> handed = window;
        const bool wasTaken = showingOf(window).taken;
        mLast = window;
        showingOf(window).taken = true;
        mInTurn.append(handed);
        const bool took = mTurn(window);
        mInTurn.removeLast();
        if (!took) {
            mLast = before;
            if (handed)
                showingOf(handed).taken = wasTaken;
            return;
        }
        // A box the turn opened over the window, and took, may have closed meanwhile: the window is on
        // top again only now that its turn is over.
        if (handed && handed->isVisible())
            QMetaObject::invokeMethod(
                this, [this] { offerTop(true); }, Qt::QueuedConnection);
    }

    std::function<bool(QWidget*)> mTurn;
    QList<Showing> mShowings;
    // The windows whose turn runs, the innermost last.
    QList<QPointer<QWidget>> mInTurn;
    QPointer<QWidget> mLast;
    QTimer mTimer;
};

} // namespace vxtest
