/*
 * Gives each action the same defaults, as every constructor ends in init.
 */
#include "qel_tools/widgets/GAction.h"

namespace vx {

GAction::GAction(QObject* parent)
    : QAction(parent)
{
    init();
}

GAction::GAction(const QString& text, QObject* receiver, std::nullptr_t)
    : QAction(text, receiver)
{
    init();
}

GAction::GAction(const GIcon& icon, const QString& text, QObject* receiver, std::nullptr_t)
    : QAction(icon, text, receiver)
{
    init();
}

void GAction::init()
{
    setIconVisibleInMenu(false);
    // By default Qt on macOS guesses a role from the text and may move an action such as
    // "Preferences" into the application menu.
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
    // The fallback is never added to the platform's own keys.
    if (keys.isEmpty())
        keys.append(fallback);
    return keys;
}

} // namespace vx
