/*
 * Creates one menu per menu bar on demand and fills it with entries that stand in for the
 * application's actions. The state of a menu is kept in dynamic properties on the menu and its
 * entries, while the quit handler is shared by all menus. addMenuItem gets the menu, looks for an
 * existing entry and otherwise makes one and places it by role. Every insertion is counted, so
 * that the next ordinary entry lands above the closing separator.
 */
#include "qel_tools/widgets/menus/ApplicationMenu.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace vx {

namespace {

// Per menu, as the desktop gives every window a menu of its own: how many entries this class has
// inserted (the place of the next ordinary entry) and whether About is in.
const char* const InsertPositionProperty = "applicationMenuInsertPosition";
const char* const AboutInsertedProperty = "applicationMenuAboutInserted";
// On each entry: the action it triggers.
const char* const SourceActionProperty = "applicationMenuSourceAction";

std::function<void()>& quitHandler()
{
    static std::function<void()> handler;
    return handler;
}

void closeAllWindowsAndQuit()
{
    QApplication::closeAllWindows();
    const QWidgetList windows = QApplication::topLevelWidgets();
    // A window still visible has not closed, so the application keeps running.
    for (const QWidget* window : windows) {
        if (window->isVisible())
            return;
    }
    QCoreApplication::quit();
}

void insertAt(QMenu* menu, int index, QAction* entry)
{
    // An index past the end gives null, for which insertAction appends.
    menu->insertAction(menu->actions().value(index, nullptr), entry);
    menu->setProperty(InsertPositionProperty, menu->property(InsertPositionProperty).toInt() + 1);
}

QAction* separatorIn(QMenu* menu)
{
    auto* separator = new QAction(menu);
    separator->setSeparator(true);
    return separator;
}

QString menuText(const QAction* action)
{
    return action->text().remove(QLatin1Char('&'));
}

} // namespace

QMenu* ApplicationMenu::menu(QMainWindow* window)
{
    return menu(window->menuBar());
}

QMenu* ApplicationMenu::menu(QMenuBar* bar)
{
    if (auto* existing = bar->findChild<QMenu*>(QStringLiteral("applicationMenu"), Qt::FindDirectChildrenOnly))
        return existing;

    auto* menu = new QMenu(QGuiApplication::applicationDisplayName(), bar);
    menu->setObjectName(QStringLiteral("applicationMenu"));
    menu->setProperty(InsertPositionProperty, 0);
    menu->setProperty(AboutInsertedProperty, false);
    bar->insertMenu(bar->actions().value(0, nullptr), menu);

    menu->addSeparator();
    QAction* quit = menu->addAction(QCoreApplication::translate("ApplicationMenu", "Quit"));
    quit->setObjectName(QStringLiteral("quitAction"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Keeps Qt from moving the entry into the macOS application menu because of its text.
    quit->setMenuRole(QAction::NoRole);
    // The handler is looked up at each trigger, so one set later also works for menus that already
    // exist.
    QObject::connect(quit, &QAction::triggered, quit, [] {
        if (quitHandler())
            quitHandler()();
        else
            closeAllWindowsAndQuit();
    });
    return menu;
}

QAction* ApplicationMenu::addMenuItem(QMainWindow* window, QAction* action)
{
    return addMenuItem(window->menuBar(), action);
}

QAction* ApplicationMenu::addMenuItem(QMenuBar* bar, QAction* action)
{
    QMenu* target = menu(bar);
    const QList<QAction*> existing = target->actions();
    for (QAction* entry : existing) {
        if (entry->property(SourceActionProperty).value<QObject*>() == action)
            return entry;
    }
    auto* entry = new QAction(menuText(action), target);
    entry->setProperty(SourceActionProperty, QVariant::fromValue<QObject*>(action));
    entry->setMenuRole(QAction::NoRole);
    entry->setEnabled(action->isEnabled());
    entry->setVisible(action->isVisible());
    QObject::connect(entry, &QAction::triggered, action, [action] { action->activate(QAction::Trigger); });
    // Using entry as the context ends the connection when the entry is destroyed, so the lambda
    // cannot write to a dead one.
    QObject::connect(action, &QAction::changed, entry, [action, entry] {
        entry->setText(menuText(action));
        entry->setEnabled(action->isEnabled());
        entry->setVisible(action->isVisible());
    });

    // With an ordinary entry A in an empty menu the count is 1; About and its separator raise it
    // to 3, and Preferences then goes in at 2, giving About, separator, Preferences, A and a count
    // of 4.
    switch (action->menuRole()) {
    case QAction::AboutRole:
        target->setProperty(AboutInsertedProperty, true);
        // The separator goes in first, because the entry is then inserted at 0 as well and pushes
        // it down.
        insertAt(target, 0, separatorIn(target));
        insertAt(target, 0, entry);
        break;
    case QAction::PreferencesRole:
        entry->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
        insertAt(target, target->property(AboutInsertedProperty).toBool() ? 2 : 0, entry);
        break;
    default:
        insertAt(target, target->property(InsertPositionProperty).toInt(), entry);
        break;
    }
    return entry;
}

void ApplicationMenu::setQuitHandler(std::function<void()> handler)
{
    quitHandler() = std::move(handler);
}

} // namespace vx
