/*
 * Checks the project window of a Qt program by driving it with keys, actions and resizes, then
 * reading back sizes, menu texts, titles, project values and saved files. Some tests work on the
 * window that launchedWindow() returns, others build a MainWindow of their own to close, delete or
 * fill. Modal dialogs are answered by a ModalScript, whose steps have to be queued before the
 * action that opens the dialog, because a modal dialog can hold control until it is closed.
 * Layout, activation and closing take effect through the event loop, so the tests wait for a
 * condition before they compare.
 */
#include "ChildProgram.h"
#include "ModalScript.h"

#include "TestSupport.h"
#include "WindowQuit.h"

#include "app/centre/CenterView.h"
#include "app/centre/InputTexturesView.h"
#include "app/centre/TexturePreviewWidget.h"
#include "app/controller/ItemSelectionModel.h"
#include "app/controller/ProjectController.h"
#include "app/sidebars/InputSidebar.h"
#include "app/sidebars/OutputSidebar.h"
#include "app/window/MainWindow.h"
#include "model/project/OutputSettings.h"
#include "model/project/Project.h"
#include "model/project/TextureTypeMapping.h"
#include "model/scene/GraphicsModelFile.h"
#include "model/scene/Material.h"
#include "model/scene/Mesh.h"
#include "model/scene/Scene.h"
#include "qel_tools/application/GApplication.h"
#include "qel_tools/application/GMainWindowRegistry.h"
#include "qel_tools/application/GRecentFileProvider.h"
#include "qel_tools/widgets/GFileDialog.h"
#include "qel_tools/widgets/GWrappingTextView.h"
#include "qel_tools/widgets/paths/GAbstractFilePathEdit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

#include <cstdio>
#include <functional>
#include <memory>

using namespace vx;

namespace {

// Separators come out as "--", so one comparison of lists checks the entries, their order and
// their grouping together.
QStringList menuTexts(const QMenu* menu)
{
    QStringList texts;
    const QList<QAction*> actions = menu->actions();
    for (const QAction* action : actions)
        texts.append(action->isSeparator() ? QStringLiteral("--") : action->text());
    return texts;
}

// The title is matched exactly, mnemonic ampersand included: "&File" finds the menu and "File"
// gives null. menuTexts() dereferences what it is given, so a title passed on to it has to exist
// in the bar.
QMenu* menuTitled(const QMainWindow* window, const QString& title)
{
    const QList<QAction*> menus = window->menuBar()->actions();
    for (const QAction* action : menus) {
        if (action->text() == title)
            return action->menu();
    }
    return nullptr;
}

// What the user saw of the dialog a step opened, which the script then closes.
struct SeenDialog
{
    // Stays 0 when no dialog came, in which case the other fields keep their empty defaults.
    // Callers compare it with 1 before they trust the rest.
    int answered = 0;
    QString className;
    QString caption;
    // Kept only to be compared with the window's address, which works after the dialog itself is
    // gone.
    QWidget* parent = nullptr;
    // From the window's centre to the dialog's.
    QPoint offCentre;
};

// Runs the trigger, notes what the dialog it opens looks like, and rejects that dialog. Everything
// is copied out inside the script's step, while the dialog still exists, so the caller gets plain
// values.
SeenDialog dialogOpenedBy(QWidget* window, const std::function<void()>& trigger)
{
    SeenDialog seen;
    vxtest::ModalScript script;
    // Queued before the trigger runs: a dialog started with exec() would not return from trigger()
    // until something closed it.
    script.then([&seen, window](QWidget* dialog) {
        seen.className = QString::fromLatin1(dialog->metaObject()->className());
        seen.caption = dialog->windowTitle();
        seen.parent = dialog->parentWidget();
        // Both frames belong to top-level widgets and so are in screen coordinates, which makes
        // the centres comparable. A window centred on (600, 350) and a dialog on (601, 351) give
        // (1, 1), a manhattan length of 2, the most the tests allow.
        seen.offCentre = dialog->frameGeometry().center() - window->frameGeometry().center();
        // The cast is unchecked, so the trigger must open a QDialog. Rejecting it takes the cancel
        // path, and the command behind the dialog is not carried out.
        static_cast<QDialog*>(dialog)->reject();
    });
    trigger();
    // The count below tells a dialog that never came.
    (void)QTest::qWaitFor([&script] { return script.answered() == 1; });
    seen.answered = script.answered();
    return seen;
}

// Widths from left to right. The splitter must hold at least three widgets, since widget() gives
// null for an index past the end.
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
    // Fatal on purpose: the lines below, and paneWidths(), use the widgets at 0, 1 and 2.
    ASSERT_EQ(splitter->count(), 3);
    EXPECT_NE(dynamic_cast<InputSidebar*>(splitter->widget(0)), nullptr);
    EXPECT_NE(dynamic_cast<CenterView*>(splitter->widget(1)), nullptr);
    EXPECT_NE(dynamic_cast<OutputSidebar*>(splitter->widget(2)), nullptr);

    const QList<int> before = paneWidths(splitter);
    window->resize(1500, 700);
    // The splitter shares out the new width when it handles the resize, so the widths are polled
    // until they differ from the old ones.
    ASSERT_TRUE(QTest::qWaitFor([&] { return paneWidths(splitter) != before; }));
    const QList<int> after = paneWidths(splitter);
    EXPECT_EQ(after.at(0), before.at(0));
    // 1500 - 1200 = 300 extra pixels, all of which must land in the centre while both sidebars
    // keep their exact width.
    EXPECT_EQ(after.at(1), before.at(1) + 300);
    EXPECT_EQ(after.at(2), before.at(2));
    // Puts back the size this test began with, as other tests take their window from
    // launchedWindow() too.
    window->resize(1200, 700);
}

TEST(ProjectWindow, MenusPlaceQuitPreferencesAndAboutAsLinuxProgramsDoWithStandardKeys)
{
    MainWindow* window = vxapptest::launchedWindow();
    ASSERT_NE(window, nullptr);
    QStringList titles;
    const QList<QAction*> menus = window->menuBar()->actions();
    for (const QAction* action : menus)
        titles.append(action->text());
    // No menu named after the program, and no empty one.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("&File"), QStringLiteral("&Edit"), QStringLiteral("&Window"),
                                   QStringLiteral("&Help")}));

    // The lists are compared whole, so an entry added, dropped, renamed or moved in one of these
    // menus has to be changed here as well.
    EXPECT_EQ(
        menuTexts(menuTitled(window, QStringLiteral("&File"))),
        (QStringList{QStringLiteral("&New project"), QStringLiteral("&Open project..."), QStringLiteral("Open recent"),
                     QStringLiteral("--"), QStringLiteral("&Save project"), QStringLiteral("Save &As..."),
                     QStringLiteral("Close"), QStringLiteral("--"), QStringLiteral("&Quit")}));
    EXPECT_EQ(menuTexts(menuTitled(window, QStringLiteral("&Edit"))),
              (QStringList{QStringLiteral("Add &model..."), QStringLiteral("&Remove model"), QStringLiteral("--"),
                           QStringLiteral("Preferences...")}));
    EXPECT_EQ(menuTexts(menuTitled(window, QStringLiteral("&Help"))),
              (QStringList{QStringLiteral("Documentation..."), QStringLiteral("Tutorials..."),
                           QStringLiteral("License Agreements..."), QStringLiteral("Acknowledgements..."),
                           QStringLiteral("Send feedback ..."), QStringLiteral("Check for updates ..."),
                           QStringLiteral("--"), QStringLiteral("&About Vellumix3D")}));

    // The keys of each entry; the offscreen platform has no standard keys for Quit, Save As and
    // Preferences, so these are the ones a Linux desktop without its own gets.
    QMap<QString, QList<QKeySequence>> keys;
    // The Window menu is left out, as its entries depend on the windows that are open.
    for (const QString& title : {QStringLiteral("&File"), QStringLiteral("&Edit"), QStringLiteral("&Help")}) {
        // Separators are skipped because the map is keyed by text and they name no command.
        for (const QAction* action : menuTitled(window, title)->actions()) {
            if (!action->isSeparator())
                keys.insert(action->text(), action->shortcuts());
        }
    }
    const QMap<QString, QKeySequence> expected = {
        {QStringLiteral("&New project"), QKeySequence(Qt::CTRL | Qt::Key_N)},
        {QStringLiteral("&Open project..."), QKeySequence(Qt::CTRL | Qt::Key_O)},
        {QStringLiteral("Open recent"), QKeySequence()},
        {QStringLiteral("&Save project"), QKeySequence(Qt::CTRL | Qt::Key_S)},
        {QStringLiteral("Save &As..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        {QStringLiteral("Close"), QKeySequence(Qt::CTRL | Qt::Key_W)},
        {QStringLiteral("&Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {QStringLiteral("Add &model..."), QKeySequence(Qt::CTRL | Qt::Key_I)},
        {QStringLiteral("&Remove model"), QKeySequence(Qt::Key_Delete)},
        {QStringLiteral("Preferences..."), QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {QStringLiteral("Documentation..."), QKeySequence()},
        {QStringLiteral("Tutorials..."), QKeySequence()},
        {QStringLiteral("License Agreements..."), QKeySequence()},
        {QStringLiteral("Acknowledgements..."), QKeySequence()},
        {QStringLiteral("Send feedback ..."), QKeySequence()},
        {QStringLiteral("Check for updates ..."), QKeySequence()},
        {QStringLiteral("&About Vellumix3D"), QKeySequence()},
    };
    // File gives 7 entries, Edit 3 and Help 7 once separators are dropped, 17 in all. A new menu
    // entry makes the sizes differ until it gets a row in the table, even if it has no key.
    ASSERT_EQ(keys.size(), expected.size());
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const QList<QKeySequence> shown = keys.value(it.key());
        // An empty sequence in the table means the entry must have no shortcut at all. For the
        // others it is enough that the expected key is among the action's shortcuts, since a
        // platform may bind more than one.
        if (it.value().isEmpty())
            EXPECT_TRUE(shown.isEmpty()) << qPrintable(it.key());
        else
            EXPECT_TRUE(shown.contains(it.value()))
                << qPrintable(it.key() + QStringLiteral(": ") + it.value().toString());
    }
}

// Sends real key events instead of triggering actions, so it also covers that the shortcuts reach
// the window's commands.
TEST(ProjectWindow, KeysOpenTheirDialogsOverTheWindow)
{
    MainWindow* window = vxapptest::launchedWindow();
    ASSERT_NE(window, nullptr);
    // The script can only inspect and reject a dialog that is a Qt widget, and the cases below
    // expect the class QFileDialog. A native dialog would be neither.
    GFileDialog::setNativeDialogsAllowed(false);
    struct Case
    {
        QKeySequence key;
        const char* dialogClass;
        const char* caption; // of a file dialog
    };
    const Case cases[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_Comma), "vx::PreferencesDialog", ""},
        {QKeySequence(Qt::CTRL | Qt::Key_I), "QFileDialog", "Select one or more 3d model files"},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), "QFileDialog", "Save document"},
    };
    for (const Case& c : cases) {
        // Repeated for each case because the dialog of the previous one took the activation, and
        // window shortcuts answer only in the active window.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        const SeenDialog seen = dialogOpenedBy(window, [&] { QTest::keySequence(window, c.key); });
        EXPECT_EQ(seen.answered, 1) << c.dialogClass;
        EXPECT_EQ(seen.className, QLatin1String(c.dialogClass));
        // An empty caption, as for the preferences, means that the caption is not checked.
        if (*c.caption) {
            EXPECT_EQ(seen.caption, QLatin1String(c.caption));
        }
        EXPECT_EQ(seen.parent, window) << c.dialogClass;
        // Two pixels are allowed because centres are whole numbers, so odd and even sizes can
        // differ by one on each axis.
        EXPECT_LE(seen.offCentre.manhattanLength(), 2)
            << c.dialogClass << " " << seen.offCentre.x() << "," << seen.offCentre.y();
    }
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
        QWidget* widget = toolBar->widgetForAction(action);
        // For an ordinary action the tool bar makes a QToolButton, and the action's text is
        // listed. A spacer is another kind of widget without a useful text, so its object name
        // stands for it, as in "fixedSpace".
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
    // Positions follow the list above, counted from 0: 6 is the texture types, 7 the flexible gap,
    // 8 the tutorials and 9 the feedback.
    const QWidget* feedback = toolBar->widgetForAction(actions.at(9));
    EXPECT_LT(toolBar->widgetForAction(actions.at(6))->geometry().right(), tutorials->geometry().left());
    // The button has to end within 60 pixels of the bar's right edge: in a bar 1200 wide, beyond
    // 1140. Without a gap that stretches it would sit next to the tutorials.
    EXPECT_GT(feedback->geometry().right(), toolBar->width() - 60);
}

TEST(ProjectWindow, ClosingAFreshWindowAsksNothing)
{
    ASSERT_NE(vxapptest::launchedWindow(), nullptr);
    // The test never deletes this window. The pointer turning null is how it sees that closing
    // destroyed it.
    QPointer<MainWindow> window = new MainWindow;
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_FALSE(window->isModified());

    // A question would block the close; a timer notes it and answers it, so the test still ends.
    bool asked = false;
    // Declared after the flag it writes to, so it is destroyed first and no later tick can reach a
    // dead variable. It keeps firing inside the nested loop of a modal dialog, which is what lets
    // it close one.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &watch, [&asked] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            asked = true;
            modal->close();
        }
    });
    watch.start(10);
    // Goes through the close command and not through close(), so the whole path behind the menu
    // entry is covered.
    window->closeAction()->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }));
    EXPECT_FALSE(asked);
}

// Deletes the window directly while one of its own children holds the focus, so the focus has to
// be released during destruction and not by an orderly close beforehand.
TEST(ProjectWindow, DeletingAShownWindowWithTheFocusInsideIsSafe)
{
    ASSERT_NE(vxapptest::launchedWindow(), nullptr);
    auto* window = new MainWindow;
    window->show();
    window->activateWindow();
    // Focus is given only within an active window, so without this wait setFocus() below might not
    // take effect yet.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QWidget* pane = window->findChild<CenterView*>();
    pane->setFocusPolicy(Qt::StrongFocus);
    pane->setFocus();
    delete window;
    // Either nothing has the focus afterwards, or it moved to a visible widget, such as one in
    // another window. The pane and the window are gone by now and must not be used here.
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return QApplication::focusWidget() == nullptr || QApplication::focusWidget()->isVisible(); }));
}

// Triggers the actions themselves, so a failure here points at the command and not at its key.
// Each dialog is rejected, which leaves the project as it was.
TEST(ProjectWindow, CommandsOpenTheirDialogs)
{
    MainWindow* window = vxapptest::launchedWindow();
    ASSERT_NE(window, nullptr);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto* toolBar = window->findChild<QToolBar*>(QStringLiteral("Toolbar"));
    ASSERT_NE(toolBar, nullptr);
    const QMenu* edit = menuTitled(window, QStringLiteral("&Edit"));
    const QMenu* help = menuTitled(window, QStringLiteral("&Help"));
    ASSERT_TRUE(edit && help);
    // Taken by position: the menu test pins "Preferences..." as the last entry of Edit and "&About
    // Vellumix3D" as the last of Help.
    QAction* preferences = edit->actions().constLast();
    QAction* about = help->actions().constLast();

    struct Case
    {
        QAction* action;
        const char* dialogClass;
    };
    // Items 6 and 9 of the tool bar are the texture types and the feedback, in the order the tool
    // bar test pins down. An item inserted before them shifts both numbers.
    const QList<Case> cases = {{toolBar->actions().at(6), "vx::TextureTypesDialog"},
                               {toolBar->actions().at(9), "vx::FeedbackDialog"},
                               {preferences, "vx::PreferencesDialog"},
                               {about, "vx::About"}};
    for (const Case& c : cases) {
        // The feedback dialog opens over the active project window.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        const SeenDialog seen = dialogOpenedBy(window, [&c] { c.action->trigger(); });
        EXPECT_EQ(seen.answered, 1) << c.dialogClass;
        EXPECT_EQ(seen.className, QLatin1String(c.dialogClass));
        // Every dialog opens over the window, centred on it.
        EXPECT_EQ(seen.parent, window) << c.dialogClass;
        EXPECT_LE(seen.offCentre.manhattanLength(), 2)
            << c.dialogClass << " " << seen.offCentre.x() << "," << seen.offCentre.y();
    }
}

namespace {

// What the window manager shows: the title with the modified mark put in.
QString shownTitle(const QWidget* window)
{
    // The native window exists only once the widget has been created on screen. Before that the
    // result is empty, so a comparison fails instead of dereferencing null.
    return window->windowHandle() ? window->windowHandle()->title() : QString();
}

// The signal is emitted by hand, without opening the menu, so that entries refreshed on
// aboutToShow are up to date when they are read.
QStringList windowMenuTexts()
{
    QMenu* menu = GApplication::instance()->windowMenu();
    emit menu->aboutToShow();
    return menuTexts(menu);
}

} // namespace

// Follows one window through its whole life: created by Ctrl+N, changed, saved, changed again,
// then closed with its changes discarded. Each stage relies on the state the one before it left.
TEST(ProjectWindow, TitlesNameTheProjectAndMarkItsChangesThroughNewModifiedAndSaved)
{
    MainWindow* first = vxapptest::launchedWindow();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->fileName().isEmpty());
    // U+2014 is the em dash that separates the project's name from the program's, with a space on
    // either side.
    const QString dash = QStringLiteral(" ") + QChar(0x2014) + QStringLiteral(" ");
    first->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(first));
    // Earlier tests may have changed this window's project, so the mark is taken from isModified()
    // and not assumed absent.
    EXPECT_EQ(shownTitle(first), QStringLiteral("Untitled") + (first->isModified() ? QStringLiteral("*") : QString())
                                     + dash + QStringLiteral("Vellumix3D"));

    // File > New: a second untitled window, numbered, down and right of the first.
    const QList<GMainWindow*> before = theMainWindowRegistry()->windows();
    QTest::keyClick(first, Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return theMainWindowRegistry()->windows().size() == before.size() + 1; }));
    // Counts on the registry listing the newest window last. The QPointer lets the end of the test
    // see that the window was destroyed.
    QPointer<MainWindow> second = qobject_cast<MainWindow*>(theMainWindowRegistry()->windows().constLast());
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(second));
    // Cascades 32 pixels right and down from the active window: a first window at (100, 100) puts
    // the second at (132, 132).
    EXPECT_EQ(second->pos(), first->pos() + QPoint(32, 32));
    EXPECT_EQ(shownTitle(second), QStringLiteral("Untitled 2") + dash + QStringLiteral("Vellumix3D"));
    EXPECT_FALSE(second->isWindowModified());
    EXPECT_TRUE(windowMenuTexts().contains(QStringLiteral("Untitled 2")));

    // A change marks the title; saving (the name the dialog offers, in the folder of the last project)
    // names it after the file and clears the mark.
    ASSERT_TRUE(vxapptest::addModelsAndWait(second, {vxtest::fixtureModel(QStringLiteral("blender_cube_png"))}));
    EXPECT_TRUE(second->isWindowModified());
    EXPECT_EQ(shownTitle(second), QStringLiteral("Untitled 2*") + dash + QStringLiteral("Vellumix3D"));
    QTemporaryDir folder;
    const QString saved = folder.filePath(QStringLiteral("harbour scene.vx3d"));
    GFileDialog::setNativeDialogsAllowed(false);
    vxtest::SeenFileDialog offered;
    {
        // The block ends this script before the closing prompt gets one of its own further down.
        vxtest::ModalScript script;
        script.then(vxtest::typeIntoFileDialog(saved, &offered));
        second->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(second));
        // Set up before the key press, because the save may already end while the key event is
        // being handled.
        QSignalSpy saveEnded(second.data(), &GMainWindow::saveEnded);
        QTest::keyClick(second, Qt::Key_S, Qt::ControlModifier);
        EXPECT_TRUE(script.ranThrough());
        // wait() notices only signals that arrive after it starts, so the ones already recorded
        // are looked at first. Without that check a quick save would time out here.
        EXPECT_TRUE(!saveEnded.isEmpty() || saveEnded.wait());
    }
    // The name offered for an untitled project is its title with the extension added.
    EXPECT_EQ(offered.fileName, QStringLiteral("Untitled 2.vx3d"));
    EXPECT_EQ(second->fileName(), saved);
    EXPECT_FALSE(second->isWindowModified());
    EXPECT_EQ(shownTitle(second), QStringLiteral("harbour scene") + dash + QStringLiteral("Vellumix3D"));
    EXPECT_TRUE(windowMenuTexts().contains(QStringLiteral("harbour scene")));
    EXPECT_FALSE(windowMenuTexts().contains(QStringLiteral("Untitled 2")));

    // Changed again and closed: the prompt names the project and sits over its window.
    second->controller()->itemSelectionModel()->setSelectedProperties(
        {second->project()->graphicsModelFiles(true).first()});
    // Removes what is selected, hence the selection set just before. This is simply a change that
    // makes the project modified again.
    second->removeModels();
    ASSERT_TRUE(second->isModified());
    EXPECT_EQ(shownTitle(second), QStringLiteral("harbour scene*") + dash + QStringLiteral("Vellumix3D"));
    QString promptTitle;
    QPoint offCentre;
    vxtest::SeenMessageBox prompt;
    vxtest::ModalScript script;
    script.then([&](QWidget* box) {
        // Title and position are read first, because the click closes the box. clickMessageBox()
        // returns a step, which is called here at once with the same box.
        promptTitle = box->windowTitle();
        offCentre = box->frameGeometry().center() - second->frameGeometry().center();
        vxtest::clickMessageBox(QMessageBox::Discard, &prompt)(box);
    });
    second->closeAction()->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return script.answered() == 1; }));
    EXPECT_EQ(prompt.text, QStringLiteral("The document has been modified."));
    EXPECT_EQ(promptTitle, QStringLiteral("harbour scene"));
    EXPECT_LE(offCentre.manhattanLength(), 2) << offCentre.x() << "," << offCentre.y();
    // Discarding lets the close go ahead, and the window is destroyed with its unsaved change.
    EXPECT_TRUE(QTest::qWaitFor([&] { return second.isNull(); }));
}

// Regression: a Save As whose write was refused gave the project the name chosen all the same, so a folder
// typed afterwards was taken from the refused name's folder. The window and its project keep the name they
// had: the title, the modified mark, the recent files, the folder typed names are taken from, and Save.
TEST(ProjectWindow, ARefusedSaveAsLeavesTheWindowAndItsProjectNamedAsBefore)
{
    ASSERT_NE(vxapptest::launchedWindow(), nullptr);
    const auto window = std::make_unique<MainWindow>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTemporaryDir folder;
    GFileDialog::setNativeDialogsAllowed(false);
    ASSERT_TRUE(vxapptest::addModelsAndWait(window.get(), {vxtest::fixtureModel(QStringLiteral("blender_cube_png"))}));
    const QString saved = folder.filePath(QStringLiteral("first.vx3d"));
    {
        vxtest::ModalScript script;
        script.then(vxtest::typeIntoFileDialog(saved));
        ASSERT_EQ(vxtest::saveAndWait(window.get(), window->saveAsAction()), true);
    }
    // A change made after the good save, so that the refused one has a modified mark to preserve.
    ASSERT_TRUE(
        vxapptest::addModelsAndWait(window.get(), {vxtest::fixtureModel(QStringLiteral("blender_multi_material"))}));
    // The state before the refusal. It is compared with the same calls afterwards, so the test
    // need not know how a title or the recent list is built.
    const QString title = window->windowTitle();
    const QStringList recent = GApplication::instance()->recentFileProvider()->recentFileNames();
    ASSERT_TRUE(window->isModified());

    // A name below a file: nothing is there to judge, and the kernel refuses the write, to root as well.
    ASSERT_TRUE(QFile(folder.filePath(QStringLiteral("blocker"))).open(QIODevice::WriteOnly));
    // The parent of this path is the ordinary file created just above, not a folder, so nothing
    // can be created below it, whatever the user's rights.
    const QString refused = folder.filePath(QStringLiteral("blocker/second.vx3d"));
    vxtest::SeenMessageBox seen;
    vxtest::SeenFileDialog askedAgain;
    vxtest::ModalScript script;
    // Three dialogs come in turn: the file dialog that takes the refused name, the message about
    // the failure, and the file dialog opened again, which is cancelled to end the attempt.
    script.then(vxtest::typeIntoFileDialog(refused))
        .then(vxtest::clickMessageBox(QMessageBox::Ok, &seen))
        .then(vxtest::cancelFileDialog(&askedAgain));
    EXPECT_EQ(vxtest::saveAndWait(window.get(), window->saveAsAction()), false);
    EXPECT_TRUE(script.ranThrough());
    EXPECT_EQ(seen.text, QStringLiteral("The project could not be saved."));
    EXPECT_TRUE(seen.informativeText.contains(refused)) << seen.informativeText.toStdString();
    // The second dialog offers the name just tried, so the user can pick another folder without
    // typing it again.
    EXPECT_EQ(askedAgain.fileName, QStringLiteral("second.vx3d"));

    EXPECT_EQ(window->windowTitle(), title);
    EXPECT_TRUE(window->isModified());
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_EQ(GApplication::instance()->recentFileProvider()->recentFileNames(), recent);
    EXPECT_EQ(window->project()->filename()->value().path().toStdString(), saved.toStdString());
    auto* edit = window->findChild<GAbstractFilePathEdit*>(QStringLiteral("PropertyFilenameEdit(output_directory)"));
    ASSERT_NE(edit, nullptr);
    QLineEdit* line = edit->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    // A relative name is resolved against the project's folder. It has to become "atlases" beside
    // first.vx3d; had the refused name stuck, it would land below "blocker". Return commits the
    // edit.
    vxtest::pasteOver(line, QStringLiteral("atlases"));
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_EQ(window->project()->outputSettings()->outputDirectory().toStdString(),
              folder.filePath(QStringLiteral("atlases")).toStdString());

    // Save writes the file the window is named by, asking nothing.
    vxtest::ModalScript none;
    EXPECT_EQ(vxtest::saveAndWait(window.get(), window->saveAction()), true);
    EXPECT_FALSE(window->isModified());
    QFile written(saved);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The file holds the folder relative to the project, while outputDirectory() above returns the
    // full path for the same setting.
    EXPECT_TRUE(written.readAll().contains("<output_directory>atlases</output_directory>"));
    EXPECT_FALSE(QFileInfo::exists(refused));
}

TEST(ProjectWindow, InASmallWindowTheSidePanelsGiveWayAndTheCardsReflowToOneColumn)
{
    ASSERT_NE(vxapptest::launchedWindow(), nullptr);
    auto window = std::make_unique<MainWindow>();
    // A model with its texture cards shown.
    ASSERT_TRUE(
        vxapptest::addModelsAndWait(window.get(), {vxtest::fixtureModel(QStringLiteral("blender_multi_material"))}));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto* splitter = qobject_cast<QSplitter*>(window->centralWidget());
    auto* cards = window->findChild<InputTexturesView*>();
    ASSERT_TRUE(splitter && cards);
    // The view has to be visible and its cards built before columns can be counted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cards->isVisible() && !cards->previewWidgets().isEmpty(); }));
    EXPECT_EQ(window->size(), QSize(1200, 700));
    const QList<int> wide = paneWidths(splitter);
    // The wide window must start with at least two columns, or the single column checked later
    // would prove nothing.
    EXPECT_GE(cards->columns(), 2);

    window->resize(800, 500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return paneWidths(splitter) != wide; }));
    const QList<int> small = paneWidths(splitter);
    std::printf("panes at 1200: %d %d %d, at 800: %d %d %d\n", wide.at(0), wide.at(1), wide.at(2), small.at(0),
                small.at(1), small.at(2));
    // The cards keep one whole column; the panes beside them got narrower, down to no less than their
    // least width.
    EXPECT_GE(small.at(1), InputTexturesView::oneColumnWidth());
    EXPECT_EQ(cards->columns(), 1);
    EXPECT_LT(small.at(0), wide.at(0));
    EXPECT_GE(small.at(0), InputSidebar::MinimumWidth);
    // The right pane may keep its width, unlike the left one, which has to shrink.
    EXPECT_LE(small.at(2), wide.at(2));
    EXPECT_LE(splitter->widget(2)->geometry().right(), splitter->width()) << "the right pane is cut";
    // The cards stand in one column, each whole in the view.
    const QList<TexturePreviewWidget*> shown = cards->previewWidgets();
    // One card would be in a single column in any layout. With two, an equal x shows that the
    // second stands below the first.
    ASSERT_GE(shown.size(), 2);
    EXPECT_EQ(shown.at(0)->x(), shown.at(1)->x());
    EXPECT_LE(shown.at(0)->geometry().right(), cards->viewport()->width());
}

// The longest names and paths leave the window as narrow as a screen of 1,280 x 1,024 pixels: recent
// projects in a long folder on the start screen, a material and a mesh named with 400 characters in the
// header, and the texture types dialog whose conflicts name them and types of 400 characters.
TEST(ProjectWindow, LongNamesAndPathsLeaveTheWindowAndItsTypesDialogWithinAScreen)
{
    ASSERT_NE(vxapptest::launchedWindow(), nullptr);
    QTemporaryDir temp;
    // Two nested folders of 200 characters each make a path of over 400, while each name stays
    // under the 255 bytes that common Linux file systems allow for one.
    const QString folder = temp.filePath(QString(200, QLatin1Char('d')) + QLatin1Char('/')
                                         + QString(200, QLatin1Char('e')));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& name : {QStringLiteral("scene one.vx3d"), QStringLiteral("scene two.vx3d")}) {
        QFile project(QDir(folder).filePath(name));
        ASSERT_TRUE(project.open(QIODevice::WriteOnly));
        project.close();
        // Has to happen before the window below is created, so that its start screen has these
        // long paths to show.
        GApplication::instance()->recentFileProvider()->addToRecentFiles(project.fileName());
    }
    // Maya's cube with its textures, its material and mesh renamed.
    const QDir cube(vxtest::fixturePath(QStringLiteral("ufbx_maya_textured_cube_6100_ascii")));
    QFile original(cube.filePath(QStringLiteral("maya_textured_cube_6100_ascii.fbx")));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // The model is an ASCII file, so names can be swapped as text. Every occurrence is replaced,
    // which keeps references by name in step with the objects they point to.
    const QByteArray text = original.readAll()
                                .replace("Material::phong1", "Material::" + QByteArray(400, 'M'))
                                .replace("Model::pCube1", "Model::" + QByteArray(400, 'N'));
    const QString model = temp.filePath(QStringLiteral("long.fbx"));
    QFile renamed(model);
    ASSERT_TRUE(renamed.open(QIODevice::WriteOnly));
    ASSERT_EQ(renamed.write(text), text.size());
    // Closing flushes the text to disk before the window loads the model by its path.
    renamed.close();
    ASSERT_TRUE(QDir().mkpath(temp.filePath(QStringLiteral("textures"))));
    const QDir textures(cube.filePath(QStringLiteral("textures")));
    // The textures keep their place in a "textures" folder beside the model. The folder is made
    // first because QFile::copy() does not create it.
    for (const QString& name : textures.entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(textures.filePath(name), temp.filePath(QStringLiteral("textures/") + name)));

    auto window = std::make_unique<MainWindow>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // The hint is the narrowest width the layout accepts, so it shows whether a long text forces
    // the window wider, even when its current size would fit.
    EXPECT_LE(window->minimumSizeHint().width(), 1280) << "the start screen";
    ASSERT_TRUE(vxapptest::addModelsAndWait(window.get(), {model}));
    GraphicsModelFile* file = window->project()->graphicsModelFiles(true).value(0);
    ASSERT_TRUE(file && file->scene());
    // value(0) gives null for an empty list, which the assertion in the loop turns into a failure
    // before the pointer is used.
    const QList<Property*> named{file->scene()->allMaterials().value(0), file->scene()->meshes().value(0)};
    for (Property* selected : named) {
        ASSERT_NE(selected, nullptr);
        window->controller()->itemSelectionModel()->setSelectedProperties({selected});
        EXPECT_LE(window->minimumSizeHint().width(), 1280) << (selected == named[0] ? "material" : "mesh");
    }

    // Every type of the material on one type named with 400 characters.
    TextureTypeList* types = window->project()->textureTypes();
    ASSERT_GE(types->count(), 2);
    // Giving all types the same name makes them clash, which is what fills the dialog's conflict
    // text. That takes at least two types, hence the assertion above.
    for (int i = 0; i < types->count(); ++i)
        types->at(i)->setMappedTypeName(QString(400, QLatin1Char('T')));
    QSize least;
    QString conflicts;
    vxtest::ModalScript script;
    script.then([&](QWidget* dialog) {
        // Size and text are copied out before reject(), as the dialog may not outlive this step.
        least = dialog->minimumSizeHint();
        conflicts = dialog->findChild<GWrappingTextView*>(QStringLiteral("errorLabel"))->text();
        static_cast<QDialog*>(dialog)->reject();
    });
    window->configureTextureTypes();
    // Polls until the step has run, and leaves the test if it never does, so the checks below do
    // not run on empty values.
    QTRY_COMPARE(script.answered(), 1);
    // Shows that the long material name really reached the dialog. Otherwise the size limits below
    // would hold for a text that was never long.
    EXPECT_TRUE(conflicts.contains(QString(400, QLatin1Char('M')))) << conflicts.toStdString();
    EXPECT_LE(least.width(), 1280);
    EXPECT_LE(least.height(), 1024);
}
