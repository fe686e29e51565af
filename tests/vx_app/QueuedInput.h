#pragma once

// The user's input as the window system gives it while the program is busy a moment: queued, it is
// handled only once the event loop runs next, then all in one pass, each event checked against the modal
// windows up at the time it is handled (as the user's input is), with nothing the program posts in between.

#include <QPoint>
#include <QPointF>
#include <QWidget>
#include <QWindow>

#include <qpa/qwindowsysteminterface.h>

namespace apptest {

using Queued = QWindowSystemInterface::AsynchronousDelivery;

// A key pressed and let go in the widget's window, which gives it to its focus widget. The window system
// gives keys to the active window: it is made so first (a window a dialog has just left is not yet).
inline void queueKey(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWindow* window = widget->window()->windowHandle();
    QWindowSystemInterface::handleWindowActivated<Queued>(window, Qt::ActiveWindowFocusReason);
    QWindowSystemInterface::handleKeyEvent<Queued>(window, QEvent::KeyPress, key, modifiers);
    QWindowSystemInterface::handleKeyEvent<Queued>(window, QEvent::KeyRelease, key, modifiers);
}

// A click of the left button at `at` in the widget (its centre unless given).
inline void queueClick(QWidget* widget, QPoint at = QPoint(-1, -1))
{
    QWidget* top = widget->window();
    QWindow* window = top->windowHandle();
    const QPointF local = widget->mapTo(top, at.x() < 0 ? widget->rect().center() : at);
    const QPointF global = window->mapToGlobal(local.toPoint());
    QWindowSystemInterface::handleMouseEvent<Queued>(window, local, global, Qt::LeftButton, Qt::LeftButton,
                                                     QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent<Queued>(window, local, global, Qt::NoButton, Qt::LeftButton,
                                                     QEvent::MouseButtonRelease);
}

// The window system's close of the widget's window (its close button).
inline void queueClose(QWidget* widget)
{
    QWindowSystemInterface::handleCloseEvent<Queued>(widget->window()->windowHandle());
}

} // namespace apptest
