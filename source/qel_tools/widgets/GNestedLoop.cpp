/*
 * Counts holds in dynamic properties on the windows themselves. A hold adds one to its window and
 * to each window up the parent chain when it is made, and takes the same ones back when it is
 * destroyed, so its lifetime is the scope of the wait. Loops and pending answers have separate
 * counters, and a window is free only when both are at zero.
 */
#include "qel_tools/widgets/GNestedLoop.h"

namespace vx {

namespace {

// The counts sit on the window itself, so that they go with it.
const char* const kLoopsProperty = "vx_nestedLoops";
const char* const kAnswersProperty = "vx_pendingAnswers";

int countOver(const QWidget* window, const char* counter)
{
    // A window never held has no such property; the invalid variant reads as 0.
    return window->property(counter).toInt();
}

} // namespace

GWindowHold::GWindowHold(QWidget* over, const char* counter)
    : mCounter(counter)
{
    for (QWidget* window = over ? over->window() : nullptr; window;
         window = window->parentWidget() ? window->parentWidget()->window() : nullptr) {
        window->setProperty(mCounter, countOver(window, mCounter) + 1);
        mWindows.append(window);
    }
}

GWindowHold::~GWindowHold()
{
    for (const QPointer<QWidget>& window : std::as_const(mWindows)) {
        // A window may be destroyed while it is held; its count went with it.
        if (!window)
            continue;
        window->setProperty(mCounter, countOver(window, mCounter) - 1);
        // Tested after the decrement: with two holds the count goes 2, 1, 0, and only the last
        // step announces the window.
        if (isFree(window))
            emit notifier()->returned(window);
    }
}

bool GWindowHold::isFree(const QWidget* window)
{
    return !GNestedLoop::runsOver(window) && !GPendingAnswer::isPendingOver(window);
}

GNestedLoopSignals* GWindowHold::notifier()
{
    static auto* instance = new GNestedLoopSignals;
    return instance;
}

GNestedLoop::GNestedLoop(QWidget* over)
    : GWindowHold(over, kLoopsProperty)
{
}

bool GNestedLoop::runsOver(const QWidget* window)
{
    return window && countOver(window, kLoopsProperty) > 0;
}

GPendingAnswer::GPendingAnswer(QWidget* over)
    : GWindowHold(over, kAnswersProperty)
{
}

bool GPendingAnswer::isPendingOver(const QWidget* window)
{
    return window && countOver(window, kAnswersProperty) > 0;
}

} // namespace vx
