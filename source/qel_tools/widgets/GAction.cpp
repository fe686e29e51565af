#include "qel_tools/widgets/GAction.h"

GAction::GAction(QObject* parent)
    : QAction(parent)
{
    init(nullptr, nullptr);
}

GAction::GAction(const QString& text, QObject* receiver, const char* slot)
    : QAction(text, receiver)
{
    init(receiver, slot);
}

GAction::GAction(const GIcon& icon, const QString& text, QObject* receiver, const char* slot)
    : QAction(icon, text, receiver)
{
    init(receiver, slot);
}

void GAction::init(QObject* receiver, const char* slot)
{
    setIconVisibleInMenu(false);
    if (receiver && slot)
        connect(this, SIGNAL(triggered(bool)), receiver, slot);
    setMenuRole(QAction::NoRole);
}

GAction* GAction::separator()
{
    auto* action = new GAction(nullptr);
    action->setSeparator(true);
    return action;
}

QList<QKeySequence> GAction::standardKeys(QKeySequence::StandardKey key, const QKeySequence& fallback)
{
    QList<QKeySequence> keys = QKeySequence::keyBindings(key);
    if (keys.isEmpty())
        keys.append(fallback);
    return keys;
}
