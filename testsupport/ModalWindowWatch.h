#pragma once

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

namespace vxtest {

// Hands each modal window to `turn` as the user meets it: when it shows, and when it is on top again
// after a window over it closed. `turn` says whether it took the window; the same window is not handed
// over twice in a row once taken.
//
// A show is handed over from the first turn of the event loop after it: for a dialog opened with
// exec(), its own modal loop. It is queued at the show itself, so it comes within the same turn as
// anything queued earlier that closes the window, before that loop can end: a window that closes itself
// at once, as the progress dialog of a short run does, is still handed over, and still there. A timer
// that only looked for QApplication::activeModalWidget() would miss it when the close was queued
// before the timer's next turn, as on a loaded machine. The timer remains for a window that comes back
// on top, which shows no second time.
class ModalWindowWatch : public QObject
{
public:
    explicit ModalWindowWatch(std::function<bool(QWidget*)> turn)
        : mTurn(std::move(turn))
    {
        qApp->installEventFilter(this);
        mTimer.setInterval(10);
        connect(&mTimer, &QTimer::timeout, this, [this] {
            QWidget* top = QApplication::activeModalWidget();
            if (top && top->isVisible())
                handOver(top);
        });
        mTimer.start();
    }
    ~ModalWindowWatch() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || event->spontaneous() || !watched->isWidgetType())
            return false;
        auto* window = static_cast<QWidget*>(watched);
        if (!window->isWindow() || !window->isModal())
            return false;
        // Not from within the show: exec() starts the dialog's loop only after it, so an answer now
        // would close the dialog before there is a loop to end.
        QMetaObject::invokeMethod(
            this,
            [this, window = QPointer<QWidget>(window)] {
                if (window)
                    handOver(window);
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    void handOver(QWidget* window)
    {
        if (window == mLast)
            return;
        // Noted first: the answer may run a loop of its own, in which the timer finds the window again.
        const QPointer<QWidget> before = mLast;
        mLast = window;
        if (!mTurn(window))
            mLast = before;
    }

    std::function<bool(QWidget*)> mTurn;
    QPointer<QWidget> mLast;
    QTimer mTimer;
};

} // namespace vxtest
