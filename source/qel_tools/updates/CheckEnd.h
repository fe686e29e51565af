#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <utility>

namespace vx {

// The end of an update check that shows boxes and dialogs, which answer after the call that opened them
// has returned: `ended` runs once the last copy of the end is gone, while `context` is there. The check
// keeps a copy in each box and dialog it opens (keepUntilGone) and in whatever goes on from their answers,
// so it ends once nothing of it is left on the screen, however its windows went.
class CheckEnd
{
public:
    CheckEnd(QObject* context, std::function<void()> ended)
        : mHeld(nullptr, [context = QPointer<QObject>(context), ended = std::move(ended)](void*) {
            if (context)
                ended();
        })
    {
    }

    // Keeps the check on until `window` is gone; nothing when it is null.
    void keepUntilGone(QObject* window) const
    {
        if (window)
            QObject::connect(window, &QObject::destroyed, QCoreApplication::instance(),
                             [held = mHeld]() mutable { held.reset(); });
    }

private:
    std::shared_ptr<void> mHeld;
};

} // namespace vx
