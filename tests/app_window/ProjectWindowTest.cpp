/*
 * Checks the project window from outside, through its widgets, menus and actions: pane layout,
 * menu and tool bar contents, closing, deletion and the dialogs its commands open. Tests that only
 * look at a window or open dialogs over it use the one from launchedWindow, and have to leave it
 * as they found it. Tests that close or delete a window create their own. Since layout, activation
 * and deletion may need the event loop, results are polled with QTest waits rather than read at
 * once.
 */
#include "ChildProgram.h"
#include "ModalScript.h"

#include "app/centre/CenterView.h"
#include "app/sidebars/InputSidebar.h"
#include "app/sidebars/OutputSidebar.h"
#include "app/window/MainWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {

// Separators become "--", so a comparison covers the grouping of the commands as well as their
// order. Texts keep their "&" mnemonic markers, which expected lists must include.
QStringList menuTexts(const QMenu* menu)
{
    QStringList texts;
    const QList<QAction*> actions = menu->actions();
    for (const QAction* action : actions)
        texts.append(action->isSeparator() ? QStringLiteral("--") : action->text());
    return texts;
}

// The title must match exactly, "&" included: "&File" finds the menu, "File" gives null.
QMenu* menuTitled(const QMainWindow* window, const QString& title)
{
    const QList<QAction*> menus = window->menuBar()->actions();
    for (const QAction* action : menus) {
        if (action->text() == title)
            return action->menu();
    }
    return nullptr;
}

// Reads panes 0 to 2 without a check, so the splitter must hold at least three; the test asserts
// the count first.
QList<int> paneWidths(const QSplitter* splitter)
{
    return {splitter->widget(0)->width(), splitter->widget(1)->width(), splitter->widget(2)->width()};
}

} // namespace

TEST(ProjectWindow, NewWindowIs1200By700WithThreePanesOfWhichTheCentreTakesExtraWidth)
{
    MainWindow* window = vxapptest::launchedWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->size(), QSize(1200, 700));

    auto* splitter = qobject_cast<QSplitter*>(window->centralWidget());
    ASSERT_NE(splitter, nullptr);
    EXPECT_EQ(splitter->objectName(), QStringLiteral("MainWindowSplitter"));
    EXPECT_EQ(splitter->orientation(), Qt::Horizontal);
    EXPECT_FALSE(splitter->childrenCollapsible());
    ASSERT_EQ(splitter->count(), 3);
    EXPECT_NE(dynamic_cast<InputSidebar*>(splitter->widget(0)), nullptr);
    EXPECT_NE(dynamic_cast<CenterView*>(splitter->widget(1)), nullptr);
    EXPECT_NE(dynamic_cast<OutputSidebar*>(splitter->widget(2)), nullptr);

    const QList<int> before = paneWidths(splitter);
    window->resize(1500, 700);
    // The splitter may lay out its panes only when events are processed, so the widths are read
    // again once they differ from the first reading.
    ASSERT_TRUE(QTest::qWaitFor([&] { return paneWidths(splitter) != before; }));
    const QList<int> after = paneWidths(splitter);
    EXPECT_EQ(after.at(0), before.at(0));
    // The window grew from 1200 to 1500, and all 300 extra pixels must land in the centre pane
    // while both sidebars keep their width.
    EXPECT_EQ(after.at(1), before.at(1) + 300);
    EXPECT_EQ(after.at(2), before.at(2));
    // Puts the launched window back to its first size for the other tests that use it.
    window->resize(1200, 700);
}

TEST(ProjectWindow, MenusHoldTheirCommandsInOrder)
{
    MainWindow* window = vxapptest::launchedWindow();
    ASSERT_NE(window, nullptr);
    QStringList titles;
    const QList<QAction*> menus = window->menuBar()->actions();
    for (const QAction* action : menus)
        titles.append(action->text());
    // Whole lists are compared, here and below, so an extra, missing or moved entry fails just as
    // a renamed one does.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Vellumix3D"), QStringLiteral("&File"), QStringLiteral("&Edit"),
                                   QStringLiteral("&View"), QStringLiteral("&Window"), QStringLiteral("&Help")}));

    EXPECT_EQ(menuTexts(menuTitled(window, QStringLiteral("Vellumix3D"))),
              (QStringList{QStringLiteral("About Vellumix3D"), QStringLiteral("--"), QStringLiteral("Preferences..."),
                           QStringLiteral("--"), QStringLiteral("Quit")}));
    EXPECT_EQ(menuTexts(menuTitled(window, QStringLiteral("&File"))),
              (QStringList{QStringLiteral("&New project"), QStringLiteral("&Open project..."),
                           QStringLiteral("Open recent"), QStringLiteral("--"), QStringLiteral("&Save project"),
                           QStringLiteral("Save &As..."), QStringLiteral("Close"), QStringLiteral("--")}));
    EXPECT_EQ(menuTexts(menuTitled(window, QStringLiteral("&Edit"))),
              (QStringList{QStringLiteral("Add &model..."), QStringLiteral("&Remove model")}));
    // The View menu must exist yet hold no entries, not even a separator.
    EXPECT_EQ(menuTexts(menuTitled(window, QStringLiteral("&View"))), QStringList());
    EXPECT_EQ(menuTexts(menuTitled(window, QStringLiteral("&Help"))),
              (QStringList{QStringLiteral("Documentation..."), QStringLiteral("Tutorials..."),
                           QStringLiteral("License Agreements..."), QStringLiteral("Acknowledgements..."),
                           QStringLiteral("Send feedback ..."), QStringLiteral("Check for updates ...")}));

    // The window's own commands carry no shortcut; Save, Save As and Close keep the standard ones.
    const QMenu* edit = menuTitled(window, QStringLiteral("&Edit"));
    for (const QAction* action : edit->actions())
        EXPECT_TRUE(action->shortcut().isEmpty()) << qPrintable(action->text());
}

TEST(ProjectWindow, ToolBarShowsOpenSaveAGapTheModelCommandsAFlexibleGapTutorialsAndFeedback)
{
    MainWindow* window = vxapptest::launchedWindow();
    ASSERT_NE(window, nullptr);
    auto* toolBar = window->findChild<QToolBar*>(QStringLiteral("Toolbar"));
    ASSERT_NE(toolBar, nullptr);
    EXPECT_EQ(toolBar->windowTitle(), QStringLiteral("Toolbar"));
    EXPECT_EQ(toolBar->iconSize(), QSize(24, 24));
    EXPECT_FALSE(toolBar->isMovable());

    QStringList items;
    const QList<QAction*> actions = toolBar->actions();
    for (QAction* action : actions) {
        // An ordinary action is shown by a QToolButton and listed by its text. Any other widget,
        // such as the spacers, is listed by its object name, since its action need not have a
        // text.
        QWidget* widget = toolBar->widgetForAction(action);
        if (widget && !qobject_cast<QToolButton*>(widget))
            items.append(widget->objectName());
        else
            items.append(action->text());
    }
    EXPECT_EQ(items, (QStringList{QStringLiteral("&Open project..."), QStringLiteral("&Save project"),
                                  QStringLiteral("fixedSpace"), QStringLiteral("fixedSpace"),
                                  QStringLiteral("Add &model..."), QStringLiteral("&Remove model"),
                                  QStringLiteral("&Texture types"), QStringLiteral("flexibleSpace"),
                                  QStringLiteral("Tutorials..."), QStringLiteral("Send feedback...")}));
    // From left to right on screen too, the flexible gap pushing the last two to the far end.
    const QWidget* tutorials = toolBar->widgetForAction(actions.at(8));
    const QWidget* feedback = toolBar->widgetForAction(actions.at(9));
    // Positions follow the list above: 6 is the texture types command, 7 the flexible gap, 8 the
    // tutorials and 9 the feedback.
    EXPECT_LT(toolBar->widgetForAction(actions.at(6))->geometry().right(), tutorials->geometry().left());
    // Allows up to 60 pixels for margins: in a tool bar 1200 wide, the button's right edge must
    // lie beyond 1140.
    EXPECT_GT(feedback->geometry().right(), toolBar->width() - 60);
}

TEST(ProjectWindow, ClosingAFreshWindowAsksNothing)
{
    ASSERT_NE(vxapptest::launchedWindow(), nullptr);
    // The test makes its own window because closing is expected to destroy it. QPointer turns null
    // at that moment, which is how the end of the window is seen below.
    QPointer<MainWindow> window = new MainWindow;
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_FALSE(window->isModified());

    // A question would block the close; a timer notes it and answers it, so the test still ends.
    bool asked = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&asked] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            asked = true;
            modal->close();
        }
    });
    // Must run before the close is triggered: a modal question would hold trigger() in a nested
    // event loop, where this timer still fires.
    watch.start(10);
    window->closeAction()->trigger();
    // Waits because the window may be deleted only after trigger() has returned, once events are
    // processed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }));
    EXPECT_FALSE(asked);
}

TEST(ProjectWindow, DeletingAShownWindowWithTheFocusInsideIsSafe)
{
    ASSERT_NE(vxapptest::launchedWindow(), nullptr);
    auto* window = new MainWindow;
    window->show();
    window->activateWindow();
    // Keyboard focus goes to a widget only while its window is active, so activation is awaited
    // before the pane asks for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QWidget* pane = window->findChild<CenterView*>();
    pane->setFocusPolicy(Qt::StrongFocus);
    pane->setFocus();
    delete window;
    // The focus must end up nowhere or on a widget that is still visible. Polling also processes
    // the events left over from the deletion, so a late use of the deleted window would show up
    // here.
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget() == nullptr || QApplication::focusWidget()->isVisible(); }));
}

// Triggers each command and answers its modal dialog from inside, recording the dialog's class and
// parent. The launched window serves as the expected parent.
TEST(ProjectWindow, CommandsOpenTheirDialogs)
{
    MainWindow* window = vxapptest::launchedWindow();
    ASSERT_NE(window, nullptr);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto* toolBar = window->findChild<QToolBar*>(QStringLiteral("Toolbar"));
    ASSERT_NE(toolBar, nullptr);
    QAction* preferences = nullptr;
    // The preferences command is looked up by its menu text, while the other two are taken by
    // their place in the tool bar: 6 for texture types, 9 for feedback.
    for (QAction* action : menuTitled(window, QStringLiteral("Vellumix3D"))->actions()) {
        if (action->text() == QLatin1String("Preferences..."))
            preferences = action;
    }
    ASSERT_NE(preferences, nullptr);

    struct Case
    {
        QAction* action;
        const char* dialogClass;
        // True when the dialog must have the launched window as its parent, false when it must
        // have none.
        bool overTheWindow;
    };
    const QList<Case> cases = {{toolBar->actions().at(6), "TextureTypesDialog", true},
                               {toolBar->actions().at(9), "FeedbackDialog", true},
                               {preferences, "PreferencesDialog", false}};
    for (const Case& c : cases) {
        QString shown;
        QWidget* parent = nullptr;
        vxtest::ModalScript script;
        // The handler is set before the trigger, and it copies out the class name and parent while
        // the dialog exists, as the dialog may be gone once trigger() returns. Rejecting it lets
        // the command finish.
        script.then([&shown, &parent](QWidget* dialog) {
            shown = QString::fromLatin1(dialog->metaObject()->className());
            parent = dialog->parentWidget();
            static_cast<QDialog*>(dialog)->reject();
        });
        // The feedback dialog opens over the active project window.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        c.action->trigger();
        // Exactly one dialog must have been answered; a command that opens none would leave the
        // count at 0.
        EXPECT_EQ(script.answered(), 1) << c.dialogClass;
        EXPECT_EQ(shown, QLatin1String(c.dialogClass));
        EXPECT_EQ(parent, c.overTheWindow ? window : nullptr) << c.dialogClass;
    }
}
