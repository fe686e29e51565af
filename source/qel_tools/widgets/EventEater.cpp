/*
 * Stops the chosen kinds of event before the watched object, which as parent also owns the filter.
 */
#include "qel_tools/widgets/EventEater.h"

#include <QEvent>

namespace vx {

EventEater::EventEater(QObject* watched, bool eatWheel, bool eatShortcutOverride)
    : QObject(watched)
    , mEatWheel(eatWheel)
    , mEatShortcutOverride(eatShortcutOverride)
{
}

bool EventEater::eventFilter(QObject* watched, QEvent* event)
{
    if ((mEatWheel && event->type() == QEvent::Wheel)
        || (mEatShortcutOverride && event->type() == QEvent::ShortcutOverride)) {
        // A wheel event starts out accepted and would otherwise stop here.
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vx
