#include "app/window/ReadInputGate.h"

#include <QApplication>
#include <QEvent>
#include <QKeySequence>
#include <QShortcutEvent>
#include <QWidget>
#include <QWindow>

namespace vx {

namespace {

bool endsAWindowOrTheProgram(const QKeySequence& key)
{
    return key == QKeySequence(Qt::CTRL | Qt::Key_Q) || QKeySequence::keyBindings(QKeySequence::Quit).contains(key)
           || QKeySequence::keyBindings(QKeySequence::Close).contains(key);
}

// Input for a dialog opened since the gate was set up (nothing else could open one meanwhile).
bool insideModalDialog(QObject* watched)
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
        return false;
    if (auto* widget = qobject_cast<QWidget*>(watched))
        return widget->window() == modal || modal->isAncestorOf(widget);
    if (auto* window = qobject_cast<QWindow*>(watched))
        return window == modal->windowHandle();
    return false;
}

} // namespace

ReadInputGate::ReadInputGate()
{
    qApp->installEventFilter(this);
}

ReadInputGate::~ReadInputGate()
{
    qApp->removeEventFilter(this);
}

bool ReadInputGate::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Shortcut:
        return !endsAWindowOrTheProgram(static_cast<QShortcutEvent*>(event)->key()) && !insideModalDialog(watched);
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return !insideModalDialog(watched);
    default:
        // A close is no input event: the window's close button and the window manager's close pass.
        return event->isInputEvent() && !insideModalDialog(watched);
    }
}

} // namespace vx
