/*
 * Reacts to a widget's Enter event by showing its tool tip at the cursor, then lets the event go
 * on. The filter works only once installed on the widget.
 */
#include "qel_tools/widgets/ToolTipOnEnter.h"

#include <QCursor>
#include <QEvent>
#include <QToolTip>
#include <QWidget>

namespace vx {

ToolTipOnEnter::ToolTipOnEnter(QObject* watched)
    : QObject(watched)
{
}

bool ToolTipOnEnter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Enter) {
        if (auto* widget = qobject_cast<QWidget*>(watched))
            QToolTip::showText(QCursor::pos(), widget->toolTip(), widget, QRect(), -1);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vx
