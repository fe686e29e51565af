/*
 * Drives the program's real windows from a test: it triggers menu commands, sends key presses,
 * clicks and drops, and reads back what the widgets show. A flow gets its window from
 * newProjectWindow() or windowShowing() and passes it to the other helpers, which look up their
 * widgets by type, text or object name on each call. Where dialogs are expected, the ModalScript
 * that answers them is filled before the command or click that opens them. Waiting is done with
 * the event loop running, so the program goes on working meanwhile.
 */
#include "UserFlows.h"

#include "DragAndDrop.h"
#include "TestSupport.h"
#include "app/centre/CenterView.h"
#include "app/centre/TexturePreviewWidget.h"
#include "app/sidebars/FileTreeView.h"
#include "app/sidebars/InputSidebar.h"
#include "app/sidebars/OutputSidebar.h"
#include "app/sidebars/PackerDialog.h"
#include "app/window/MainWindow.h"
#include "qel_tools/application/GApplication.h"
#include "qel_tools/application/GMainWindowRegistry.h"
#include "qel_tools/widgets/GAction.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QUrl>

using namespace vx;

namespace e2e {

// Finds the new window by comparing the registry with a list taken just before the action: with A
// and B open, only a visible window other than those two counts. Gives null when none turns up, or
// when it is not exposed, within the default wait of each step.
MainWindow* newProjectWindow()
{
    // The launch step's window comes first, so that it does not take the activation later. It is waited
    // for once: a flow may have closed it since, and every window with it.
    static bool launched = false;
    if (!launched && !QTest::qWaitFor([] { return !theMainWindowRegistry()->windows().isEmpty(); }))
        return nullptr;
    // Reached only after a successful wait, so a call that timed out leaves the next one to wait
    // again.
    launched = true;
    const QList<GMainWindow*> before = theMainWindowRegistry()->windows();
    GApplication::instance()->newAction()->trigger();
    MainWindow* opened = nullptr;
    const bool shown = QTest::qWaitFor([&] {
        for (GMainWindow* window : theMainWindowRegistry()->windows())
            if (!before.contains(window) && window->isVisible())
                opened = qobject_cast<MainWindow*>(window);
        return opened != nullptr;
    });
    return shown && QTest::qWaitForWindowExposed(opened) ? opened : nullptr;
}

// Both paths are cleaned before they are compared, so "a/./b" and "a/b" match. The cleaning works
// on the text alone: a relative path does not match its absolute form. Null means that no such
// window finished loading in time.
MainWindow* windowShowing(const QString& projectFile)
{
    MainWindow* found = nullptr;
    const bool shown = QTest::qWaitFor([&] {
        for (GMainWindow* window : theMainWindowRegistry()->windows())
            if (window->isVisible() && QDir::cleanPath(window->fileName()) == QDir::cleanPath(projectFile))
                found = qobject_cast<MainWindow*>(window);
        // Its models are read after the window shows.
        return found != nullptr && !found->isLoadingProject();
    });
    return shown ? found : nullptr;
}

// The text can go straight into a failure message, and its being empty is the sign of success.
QString missingPanes(MainWindow* window)
{
    QStringList missing;
    if (!window->findChild<InputSidebar*>())
        missing.append(QStringLiteral("model tree side bar"));
    if (!window->findChild<CenterView*>())
        missing.append(QStringLiteral("centre view"));
    if (!window->findChild<OutputSidebar*>())
        missing.append(QStringLiteral("output side bar"));
    if (missing.isEmpty())
        return QString();
    return QStringLiteral("the project window still shows placeholder panes (%1) in place of the real ones")
        .arg(missing.join(QStringLiteral(", ")));
}

// The comparison is exact, mnemonic and dots included: "Add &model..." is found, "Add model..." is
// not. Only the entries directly in a menu are searched, not those of its submenus.
QAction* menuCommand(MainWindow* window, const QString& text)
{
    for (QAction* menu : window->menuBar()->actions()) {
        if (!menu->menu())
            continue;
        for (QAction* action : menu->menu()->actions())
            if (action->text() == text)
                return action;
    }
    return nullptr;
}

// A missing command is a fatal failure, but it returns from this function only; the calling test
// goes on unless it checks for that itself.
void addModelThroughDialog(MainWindow* window, const QString& path)
{
    QAction* add = menuCommand(window, QStringLiteral("Add &model..."));
    ASSERT_NE(add, nullptr);
    vxtest::SeenFileDialog seen;
    vxtest::ModalScript script;
    script.then(vxtest::typeIntoFileDialog(path, &seen));
    // The model is read on a worker thread; the window says when it is in.
    QSignalSpy added(window, &MainWindow::modelsAdded);
    add->trigger();
    // The signal may have come during trigger() already. wait() answers to a new emission only, so
    // without the first test it would sit out the 30 seconds and fail.
    EXPECT_TRUE(!added.isEmpty() || added.wait(30000));
    EXPECT_EQ(script.answered(), 1);
    EXPECT_EQ(seen.caption, QStringLiteral("Select one or more 3d model files"));
}

bool dropOnModelTree(MainWindow* window, const QStringList& paths)
{
    auto* tree = window->findChild<FileTreeView*>();
    if (!tree)
        return false;
    // An item view receives its drops on the viewport, not on the view itself.
    return vxtest::dragAndDrop(tree->viewport(), paths);
}

// The parent is looked for among the top-level rows only, and of several with the same text the
// last one is used.
QStringList treeRows(MainWindow* window, const QString& parent)
{
    auto* tree = window->findChild<FileTreeView*>();
    if (!tree)
        return {};
    const QAbstractItemModel* rows = tree->model();
    // An invalid index stands for the root of the model, so an empty parent lists the top level.
    QModelIndex under;
    for (int r = 0; !parent.isEmpty() && r < rows->rowCount(); ++r)
        if (rows->index(r, 0).data().toString() == parent)
            under = rows->index(r, 0);
    QStringList texts;
    // An unknown parent has to stop here: its index is still invalid and would list the top level
    // instead.
    if (!parent.isEmpty() && !under.isValid())
        return texts;
    for (int r = 0; r < rows->rowCount(under); ++r)
        texts.append(rows->index(r, 0, under).data().toString());
    return texts;
}

int textureCards(MainWindow* window)
{
    int shown = 0;
    // Hidden cards are found as well, so each is asked. A card merely scrolled out of sight still
    // counts as visible.
    for (TexturePreviewWidget* card : window->findChildren<TexturePreviewWidget*>())
        shown += card->isVisible() ? 1 : 0;
    return shown;
}

void typeIntoCombo(MainWindow* window, const QString& objectName, Qt::Key key)
{
    auto* combo = window->findChild<QComboBox*>(objectName);
    ASSERT_NE(combo, nullptr) << objectName.toStdString();
    combo->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(combo, key);
}

// A missing combo box and one without a current text both give an empty string.
QString comboText(MainWindow* window, const QString& objectName)
{
    auto* combo = window->findChild<QComboBox*>(objectName);
    return combo ? combo->currentText() : QString();
}

QPushButton* runButton(MainWindow* window)
{
    for (QPushButton* button : window->findChild<OutputSidebar*>()->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Run packer"))
            return button;
    return nullptr;
}

int runPacker(MainWindow* window, const QString& folder, const QList<vxtest::ModalScript::Step>& steps)
{
    // The run may end with its window being closed. Guarded pointers turn null then, which the
    // wait below tests for.
    QPointer<OutputSidebar> sidebar = window->findChild<OutputSidebar*>();
    QPushButton* run = runButton(window);
    if (!run) {
        ADD_FAILURE() << "no \"Run packer\" button";
        return 0;
    }
    vxtest::SeenFileDialog seen;
    vxtest::ModalScript script;
    // The folder dialog comes before the others, so its answer goes first. With a folder and two
    // steps, a run that meets all its dialogs returns 3.
    if (!folder.isEmpty())
        script.then(vxtest::typeIntoFileDialog(folder, &seen));
    for (const vxtest::ModalScript::Step& step : steps)
        script.then(step);
    bool ended = false;
    const auto end = [&ended] { ended = true; };
    // Success and failure set the same flag, and both are connected before the click so that an
    // early end is not missed.
    const QMetaObject::Connection finished = QObject::connect(sidebar, &OutputSidebar::runFinished, sidebar, end);
    const QMetaObject::Connection failed = QObject::connect(sidebar, &OutputSidebar::runFailed, sidebar, end);
    QPointer<MainWindow> shown = window;
    QTest::mouseClick(run, Qt::LeftButton);
    // The run answers through signals: it is over when the window hears its end, or when every dialog
    // was answered and none of the window's is left (a folder dialog cancelled), or with its window.
    const bool over = QTest::qWaitFor(
        [&] {
            // Having answered the last dialog is not enough on its own: the progress dialog may
            // still be open, or another box may be up.
            return ended || sidebar.isNull() || shown.isNull()
                   || (script.answered() == script.steps() && !shown->findChild<PackerDialog*>()
                       && !QApplication::activeModalWidget());
        },
        120000);
    EXPECT_TRUE(over) << "the run did not end";
    // The handler writes to a local variable of this call, so neither connection may outlive it.
    QObject::disconnect(finished);
    QObject::disconnect(failed);
    if (!folder.isEmpty()) {
        // The folder is asked for by a dialog that runs no loop of its own; the run starts from its answer.
        EXPECT_TRUE(QTest::qWaitFor([&script] { return script.answered() >= 1; }, 30000));
        EXPECT_EQ(seen.caption, QStringLiteral("Select output directory"));
    }
    return script.answered();
}

void screenshot(MainWindow* window, const QString& name, bool painted)
{
    const QString folder = qEnvironmentVariable("VX_E2E_SCREENSHOTS");
    if (folder.isEmpty() || !window->screen())
        return;
    // Painted and flushed to the screen before it is read back.
    if (!painted)
        QTest::qWait(200);
    const QRect area = window->frameGeometry();
    // Reads the screen rather than the widget, so dialogs lying over the window are in the picture
    // too.
    const QPixmap picture = window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    // A screen that cannot be read gives a null picture; it is dropped without failing the test.
    if (!picture.isNull())
        picture.save(QDir(folder).filePath(QStringLiteral("app-%1.png").arg(name)));
}

} // namespace e2e
