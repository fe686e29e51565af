#include "qel_tools/widgets/GNestedLoop.h"

namespace vx {

namespace {

// The count sits on the window itself, so that it goes with it.
const char* const kLoopsProperty = "vx_nestedLoops";

int loopsOver(const QWidget* window)
{
    return window->property(kLoopsProperty).toInt();
}

} // namespace

GNestedLoop::GNestedLoop(QWidget* over)
{
    for (QWidget* window = over ? over->window() : nullptr; window;
         window = window->parentWidget() ? window->parentWidget()->window() : nullptr) {
        window->setProperty(kLoopsProperty, loopsOver(window) + 1);
        mWindows.append(window);
    }
}

GNestedLoop::~GNestedLoop()
{
    for (const QPointer<QWidget>& window : std::as_const(mWindows)) {
        if (!window)
            continue;
        const int left = loopsOver(window) - 1;
        window->setProperty(kLoopsProperty, left);
        if (left == 0)
            emit notifier()->returned(window);
    }
}

bool GNestedLoop::runsOver(const QWidget* window)
{
    return window && loopsOver(window) > 0;
}

GNestedLoopSignals* GNestedLoop::notifier()
{
    static auto* instance = new GNestedLoopSignals;
    return instance;
}

} // namespace vx
