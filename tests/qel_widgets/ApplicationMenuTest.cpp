/*
 * Checks the application menu that ApplicationMenu builds in a window's menu bar from GActions and
 * a Quit entry of its own. A fixture makes four source actions, and the tests add them to windows,
 * then read back the order, texts and shortcuts of the entries. Others fire entries by key, click
 * or trigger and watch the source action, the quit handler or the window's close event. The quit
 * handler and the display name are shared by the whole process, so the fixture sets or clears them
 * around each test.
 */
#include "qel_tools/widgets/menus/ApplicationMenu.h"
#include "qel_tools/widgets/GAction.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

using namespace vx;

namespace {

GAction* roleAction(const QString& text, QAction::MenuRole role, QObject* parent)
{
    auto* action = new GAction(text, parent, nullptr);
    // Set even for NoRole, because a new QAction starts with TextHeuristicRole.
    action->setMenuRole(role);
    return action;
}

// The menu as the user reads it: texts, "-" for separators.
QStringList entries(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

// GoogleTest builds a new fixture for each test, so no window, menu or action carries over from
// one test to the next.
class ApplicationMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before a menu is built, since the tests expect this name as the menu title.
        QGuiApplication::setApplicationDisplayName(QStringLiteral("Vellumix3D"));
        about = roleAction(QStringLiteral("&About %1").arg(QStringLiteral("Vellumix3D")), QAction::AboutRole, &window);
        preferences = roleAction(QStringLiteral("Preferences..."), QAction::PreferencesRole, &window);
        updates = roleAction(QStringLiteral("Check for &updates ..."), QAction::NoRole, &window);
        feedback = roleAction(QStringLiteral("Send feedback ..."), QAction::NoRole, &window);
    }
    // The handler outlives the test that set it. Left in place, it would hold a reference to a
    // dead local counter and would keep the last test from reaching the path without a handler.
    void TearDown() override { ApplicationMenu::setQuitHandler(nullptr); }

    QMainWindow window;
    GAction* about = nullptr;
    GAction* preferences = nullptr;
    GAction* updates = nullptr;
    GAction* feedback = nullptr;
};

TEST_F(ApplicationMenuTest, EntriesStandByTheirRolesAboveTheQuitEntry)
{
    struct Case
    {
        const char* name;
        QList<int> order; // 0 about, 1 preferences, 2 updates, 3 feedback
        QStringList expected;
    };
    const QString aboutText = QStringLiteral("About Vellumix3D");
    const QString prefsText = QStringLiteral("Preferences...");
    const QString updatesText = QStringLiteral("Check for updates ...");
    const QString feedbackText = QStringLiteral("Send feedback ...");
    const QString quit = QStringLiteral("Quit");
    const QString sep = QStringLiteral("-");
    // The order of adding must matter only within a group: {3, 2} keeps feedback above updates,
    // while {2, 3, 0, 1} still puts about first and preferences ahead of both. Without about, its
    // separator is missing too.
    const Case cases[] = {
        {"about first", {0, 1, 2, 3}, {aboutText, sep, prefsText, updatesText, feedbackText, sep, quit}},
        {"preferences before about", {1, 0, 2, 3}, {aboutText, sep, prefsText, updatesText, feedbackText, sep, quit}},
        {"others before about", {2, 3, 0, 1}, {aboutText, sep, prefsText, updatesText, feedbackText, sep, quit}},
        {"no about", {1, 2, 3}, {prefsText, updatesText, feedbackText, sep, quit}},
        {"only others", {3, 2}, {feedbackText, updatesText, sep, quit}},
    };
    for (const Case& c : cases) {
        // A new window for each case starts with an empty menu, while the four source actions are
        // reused and outlive it.
        QMainWindow target;
        // Must stay in the numbering that Case::order uses.
        const QList<QAction*> actions = {about, preferences, updates, feedback};
        for (int index : c.order)
            ApplicationMenu::addMenuItem(&target, actions[index]);
        QMenu* menu = ApplicationMenu::menu(&target);
        EXPECT_EQ(entries(menu), c.expected) << c.name;
        // value(0) yields null on an empty menu bar, so a missing menu fails the check instead of
        // reading out of range.
        EXPECT_EQ(target.menuBar()->actions().value(0), menu->menuAction()) << c.name;
    }
}

TEST_F(ApplicationMenuTest, IsTheFirstMenuTitledWithTheApplicationNameWithControlShortcuts)
{
    // Added first, so the application menu has to move ahead of an existing menu to pass.
    window.menuBar()->addMenu(QStringLiteral("&File"));
    QAction* aboutEntry = ApplicationMenu::addMenuItem(&window, about);
    QAction* prefsEntry = ApplicationMenu::addMenuItem(&window, preferences);
    QMenu* menu = ApplicationMenu::menu(&window);
    EXPECT_EQ(ApplicationMenu::menu(&window), menu);

    const QList<QAction*> bar = window.menuBar()->actions();
    // Fatal on failure, as the lines below index both elements.
    ASSERT_EQ(bar.size(), 2);
    EXPECT_EQ(bar[0]->text(), QStringLiteral("Vellumix3D"));
    EXPECT_EQ(bar[1]->text(), QStringLiteral("&File"));
    EXPECT_EQ(prefsEntry->shortcut(), QKeySequence(QStringLiteral("Ctrl+,")));
    EXPECT_TRUE(aboutEntry->shortcut().isEmpty());
    EXPECT_EQ(menu->actions().constLast()->text(), QStringLiteral("Quit"));
    EXPECT_EQ(menu->actions().constLast()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
}

TEST_F(ApplicationMenuTest, KeysAndClicksTriggerTheActionOnceAndQuitRunsItsHandler)
{
    for (GAction* action : {about, preferences, updates})
        ApplicationMenu::addMenuItem(&window, action);
    int quits = 0;
    // Counts instead of quitting, so the test process lives on.
    ApplicationMenu::setQuitHandler([&quits] { ++quits; });
    window.resize(400, 300);
    window.show();
    window.activateWindow();
    // Qt delivers window shortcuts only in the active window, so the key clicks below depend on
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // Spies on the source action, not the menu entry, to show that the entry passes its trigger on
    // exactly once.
    QSignalSpy preferencesSpy(preferences, &QAction::triggered);
    QTest::keyClick(&window, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(preferencesSpy.count(), 1);
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 1);

    QSignalSpy updatesSpy(updates, &QAction::triggered);
    QMenu* menu = ApplicationMenu::menu(&window);
    // popup() returns at once, where exec() would block the test until the menu closed.
    menu->popup(window.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    // The menu holds about, separator, preferences, updates, separator, Quit, so updates is at
    // index 3.
    QAction* entry = menu->actions().at(3);
    ASSERT_EQ(entry->text(), QStringLiteral("Check for updates ..."));
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(entry).center());
    EXPECT_EQ(updatesSpy.count(), 1);
    EXPECT_FALSE(menu->isVisible());
}

TEST_F(ApplicationMenuTest, EntriesFollowTheirActionAndEachWindowHasItsOwnMenu)
{
    QMainWindow second;
    // One source action feeds an entry in each of two windows, and later changes to it must reach
    // both.
    QAction* first = ApplicationMenu::addMenuItem(&window, updates);
    QAction* other = ApplicationMenu::addMenuItem(&second, updates);
    EXPECT_NE(ApplicationMenu::menu(&window), ApplicationMenu::menu(&second));

    updates->setText(QStringLiteral("Check &now"));
    updates->setEnabled(false);
    for (const QAction* entry : {first, other}) {
        EXPECT_EQ(entry->text(), QStringLiteral("Check now"));
        EXPECT_FALSE(entry->isEnabled());
    }
    updates->setVisible(false);
    EXPECT_FALSE(first->isVisible());

    // Added again, an action keeps its one entry.
    EXPECT_EQ(ApplicationMenu::addMenuItem(&window, updates), first);
    EXPECT_EQ(ApplicationMenu::addMenuItem(&window, about), ApplicationMenu::addMenuItem(&window, about));
    // updates is hidden by now but still listed, because QWidget::actions() includes invisible
    // actions. Each action shows up once although it was added twice, and about stands on top
    // although it came later.
    EXPECT_EQ(entries(ApplicationMenu::menu(&window)),
              (QStringList{QStringLiteral("About Vellumix3D"), QStringLiteral("-"), QStringLiteral("Check now"),
                           QStringLiteral("-"), QStringLiteral("Quit")}));
}

// Only the refusal is tried here: a real quit would end every later event loop of the test process.
TEST_F(ApplicationMenuTest, QuitWithoutHandlerAsksEveryWindowToCloseAndStopsAtOneThatRefuses)
{
    // Counts the close requests and ignores each one, which makes Qt keep the window open.
    class Refusing : public QMainWindow
    {
    public:
        int asked = 0;

    protected:
        void closeEvent(QCloseEvent* event) override
        {
            ++asked;
            event->ignore();
        }
    };
    Refusing refusing;
    refusing.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&refusing));
    // No action was added, so menu() alone has to supply the Quit entry. No handler is set here,
    // so the trigger takes the path that asks windows to close.
    ApplicationMenu::menu(&refusing)->actions().constLast()->trigger();
    EXPECT_EQ(refusing.asked, 1);
    EXPECT_TRUE(refusing.isVisible());
}

} // namespace
