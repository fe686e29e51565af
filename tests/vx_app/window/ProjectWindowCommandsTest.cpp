#include "../QueuedInput.h"
#include "../ReadGate.h"
#include "../RunHold.h"
#include "ChildProgram.h"
#include "DragAndDrop.h"
#include "LogCapture.h"
#include "ModalScript.h"
#include "TestSupport.h"
#include "WindowQuit.h"

#include "app/centre/AddTextureWidget.h"
#include "app/centre/CenterView.h"
#include "app/centre/TexturePreviewWidget.h"
#include "app/controller/ItemSelectionModel.h"
#include "app/controller/ProjectController.h"
#include "app/dialogs/NewTexturesDialog.h"
#include "app/sidebars/InputSidebar.h"
#include "app/sidebars/OutputSidebar.h"
#include "app/sidebars/PackerDialog.h"
#include "app/window/MainWindow.h"
#include "model/project/CustomTexture.h"
#include "model/project/GlobalSettings.h"
#include "model/project/OutputSettings.h"
#include "model/project/Project.h"
#include "model/scene/GraphicsModelFile.h"
#include "model/scene/Material.h"
#include "model/scene/Scene.h"
#include "model/scene/Texture.h"
#include "qel_tools/application/GApplication.h"
#include "qel_tools/application/GMainWindowRegistry.h"
#include "qel_tools/application/GRecentFileProvider.h"
#include "qel_tools/core/FileTools.h"
#include "qel_tools/property/GUndoStack.h"
#include "qel_tools/widgets/GFileDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QTreeView>
#include <QUndoStack>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <utility>

#include <qpa/qwindowsysteminterface.h>

#include <sys/stat.h>

using namespace vx;

using vxtest::ModalScript;
using vxtest::SeenMessageBox;

namespace {

QString cube()
{
    return vxtest::fixtureModel(QStringLiteral("blender_cube_png"));
}

QString multiMaterial()
{
    return vxtest::fixtureModel(QStringLiteral("blender_multi_material"));
}

QString sharedMaterial()
{
    return vxtest::fixtureModel(QStringLiteral("blender_shared_material"));
}

QStringList modelPaths(const MainWindow& window)
{
    QStringList paths;
    const QList<GraphicsModelFile*> files = window.project()->graphicsModelFiles(true);
    for (GraphicsModelFile* file : files)
        paths.append(file->filename(false));
    return paths;
}

QStringList selectedModelPaths(const MainWindow& window)
{
    QStringList paths;
    const QList<GraphicsModelFile*> files =
        window.controller()->itemSelectionModel()->selectedProperties<GraphicsModelFile>();
    for (GraphicsModelFile* file : files)
        paths.append(file->filename(false));
    return paths;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Clicks Ok in the message box after noting its title and texts.
ModalScript::Step okInBox(QString* title, SeenMessageBox* seen)
{
    return [title, seen](QWidget* box) {
        *title = box->windowTitle();
        vxtest::clickMessageBox(QMessageBox::Ok, seen)(box);
    };
}

// Every thread of the global pool held until free() (or the end of the scope): work given to the pool
// meanwhile cannot start.
class BusyPool
{
public:
    BusyPool()
    {
        for (int i = 0; i < mThreads; ++i) {
            QThreadPool::globalInstance()->start([started = mStarted, release = mRelease] {
                started->release();
                release->acquire();
            });
        }
    }
    ~BusyPool() { free(); }
    bool isBusy() { return mStarted->tryAcquire(mThreads, 10000); }
    void free()
    {
        if (!std::exchange(mFreed, true))
            mRelease->release(mThreads);
    }

private:
    const int mThreads = QThreadPool::globalInstance()->maxThreadCount();
    std::shared_ptr<QSemaphore> mStarted = std::make_shared<QSemaphore>();
    std::shared_ptr<QSemaphore> mRelease = std::make_shared<QSemaphore>();
    bool mFreed = false;
};

// Types the path into Qt's file dialog and presses Return, and the user's next input (`next`) comes in the
// same pass: all of it handled once the event loop runs next, before what the dialog's end posts.
ModalScript::Step answeredAlongWith(const QString& path, std::function<void()> next)
{
    return [path, next](QWidget* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        edit->setFocus();
        edit->selectAll();
        edit->insert(path);
        apptest::queueKey(edit, Qt::Key_Return);
        next();
    };
}

// Input read at once, as the program reads it among the rest of what came while it was busy: what it posts
// in answer waits for the event loop.
using Now = QWindowSystemInterface::SynchronousDelivery;

// The model tree's list, where the user drops model files.
QWidget* modelTree(MainWindow* window)
{
    return window->findChild<InputSidebar*>()->findChild<QTreeView*>()->viewport();
}

// The window that shows the project file, else null.
MainWindow* windowOf(const QString& projectFile)
{
    const QList<GMainWindow*> windows = theMainWindowRegistry()->windows();
    for (GMainWindow* window : windows) {
        if (!window->hasClosed() && window->fileName() == projectFile)
            return qobject_cast<MainWindow*>(window);
    }
    return nullptr;
}

// The windows, not closed, that show the project file or read it.
QList<MainWindow*> windowsOf(const QString& projectFile)
{
    QList<MainWindow*> found;
    const QList<GMainWindow*> windows = theMainWindowRegistry()->windows();
    for (GMainWindow* window : windows) {
        if (!window->hasClosed() && (window->fileName() == projectFile || window->loadingFileName() == projectFile))
            found.append(qobject_cast<MainWindow*>(window));
    }
    return found;
}

// The close prompt of the window once it is up, else null.
QMessageBox* closePromptOf(MainWindow* window)
{
    QMessageBox* prompt = nullptr;
    (void)QTest::qWaitFor([&] {
        prompt = window->findChild<QMessageBox*>();
        return prompt && prompt->isVisible();
    });
    return prompt && prompt->isVisible() ? prompt : nullptr;
}

// A project holding the one model, saved at path by a window of its own.
void saveProjectOf(const QString& path, const QString& model)
{
    MainWindow writer;
    ASSERT_TRUE(vxapptest::addModelsAndWait(&writer, {model}));
    ASSERT_TRUE(writer.saveFile(path));
}

// File > Open in the active window, the path typed into its dialog. Answered by hand: a script would take a
// closing window's dialog, raised by the answer, for one the flow opened.
void openThroughFileDialog(MainWindow* window, const QString& path)
{
    GApplication::instance()->openAction()->trigger();
    QPointer<QFileDialog> dialog;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        dialog = window->findChild<QFileDialog*>();
        return dialog && dialog->isVisible();
    }));
    vxtest::typeIntoFileDialog(path)(dialog);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog || !dialog->isVisible(); }));
}

// A window of the test's own, shown; deleted with this unless it has gone before.
struct OwnWindow
{
    OwnWindow() { window->show(); }
    ~OwnWindow() { delete window; }
    OwnWindow(const OwnWindow&) = delete;
    OwnWindow& operator=(const OwnWindow&) = delete;

    QPointer<MainWindow> window = new MainWindow;
};

class ProjectWindowCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The launch step's window comes first, so that it does not take the activation later.
        ASSERT_NE(vxapptest::launchedWindow(), nullptr);
        window = std::make_unique<MainWindow>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void TearDown() override
    {
        if (undoModification && modified)
            modified->project()->undoStack()->setIndex(unmodifiedIndex);
    }

    // Gives the launch step's window unsaved changes, if it has none, undone (every edit of the add) once
    // the test has ended.
    void modifyLaunchedWindow()
    {
        modified = vxapptest::launchedWindow();
        ASSERT_NE(modified, nullptr);
        if (modified->isModified())
            return;
        unmodifiedIndex = modified->project()->undoStack()->index();
        ASSERT_TRUE(vxapptest::addModelsAndWait(modified, {cube()}));
        undoModification = true;
    }

    std::unique_ptr<MainWindow> window;
    QTemporaryDir folder;
    QPointer<MainWindow> modified;
    bool undoModification = false;
    int unmodifiedIndex = 0;
};

} // namespace

TEST_F(ProjectWindowCommands, AddingThreeModelsSelectsOnlyTheFirst)
{
    ASSERT_TRUE(vxapptest::addModelsAndWait(window.get(), {cube(), multiMaterial(), sharedMaterial()}));
    EXPECT_EQ(modelPaths(*window), (QStringList{cube(), multiMaterial(), sharedMaterial()}));
    EXPECT_EQ(selectedModelPaths(*window), QStringList{cube()});

    const QTreeView* tree = window->findChild<InputSidebar*>()->findChild<QTreeView*>();
    ASSERT_NE(tree, nullptr);
    const QAbstractItemModel* rows = tree->model();
    ASSERT_EQ(rows->rowCount(), 3);
    QStringList expanded;
    QStringList selected;
    for (int row = 0; row < rows->rowCount(); ++row) {
        const QModelIndex index = rows->index(row, 0);
        if (tree->isExpanded(index))
            expanded.append(index.data().toString());
        if (tree->selectionModel()->isSelected(index))
            selected.append(index.data().toString());
    }
    EXPECT_EQ(expanded, QStringList{QFileInfo(cube()).fileName()});
    EXPECT_EQ(selected, QStringList{QFileInfo(cube()).fileName()});
    EXPECT_TRUE(window->isModified());
}

TEST_F(ProjectWindowCommands, FailedFilesShowOneWarningAndTheOthersStayAddedUnselected)
{
    const QString obj = folder.filePath(QStringLiteral("model.obj"));
    QFile(obj).open(QIODevice::WriteOnly);
    QString title;
    SeenMessageBox seen;
    ModalScript script;
    script.then(okInBox(&title, &seen));
    ASSERT_TRUE(vxapptest::addModelsAndWait(window.get(), {obj, cube()}));
    EXPECT_TRUE(script.ranThrough());
    EXPECT_EQ(seen.text, QStringLiteral("Some files could not be added."));
    EXPECT_EQ(seen.informativeText,
              QStringLiteral("Failed to add following files:\n\n%1\n\n(Only FBX model files supported)\n").arg(obj));
    EXPECT_EQ(modelPaths(*window), QStringList{cube()});
    EXPECT_EQ(selectedModelPaths(*window), QStringList());
}

// Models are read on a thread of the global pool. While every thread of the pool is held here, the
// read cannot even start: the window keeps handling its events meanwhile, and once the pool is free the
// model comes in and a pipe named like a model is reported as failed.
TEST_F(ProjectWindowCommands, ModelsAreReadOffTheWindowThreadWhichKeepsHandlingEvents)
{
    const QString pipe = folder.filePath(QStringLiteral("pipe.fbx"));
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    BusyPool busy;
    ASSERT_TRUE(busy.isBusy());

    QString title;
    SeenMessageBox seen;
    ModalScript script;
    script.then(okInBox(&title, &seen));
    QSignalSpy added(window.get(), &MainWindow::modelsAdded);
    window->addModels({pipe, cube()});
    QTimer tick;
    QSignalSpy ticked(&tick, &QTimer::timeout);
    tick.start(1);
    EXPECT_TRUE(ticked.wait(10000));
    EXPECT_TRUE(window->isAddingModels());
    EXPECT_TRUE(modelPaths(*window).isEmpty());
    EXPECT_TRUE(added.isEmpty());

    busy.free();
    ASSERT_TRUE(!added.isEmpty() || added.wait(30000));
    EXPECT_FALSE(window->isAddingModels());
    EXPECT_EQ(modelPaths(*window), QStringList{cube()});
    EXPECT_TRUE(script.ranThrough());
    EXPECT_EQ(seen.text, QStringLiteral("Some files could not be added."));
    EXPECT_TRUE(seen.informativeText.startsWith(QStringLiteral("Failed to add following files:\n\n") + pipe
                                                + QStringLiteral("\n    ")))
        << seen.informativeText.toStdString();
    EXPECT_TRUE(seen.informativeText.contains(QStringLiteral("not a regular file (a pipe)")))
        << seen.informativeText.toStdString();
}

// Regression: a Save As whose folder's fsync failed after the rename (EIO) said the project could not be saved
// and kept the old name, though the new file held the project. The window takes the new name and warns that the
// name may not survive a power loss.
TEST_F(ProjectWindowCommands, ASaveAsWhoseFolderCannotBeSyncedTakesTheNewNameAndWarns)
{
    GFileDialog::setNativeDialogsAllowed(false);
    ASSERT_TRUE(vxapptest::addModelsAndWait(window.get(), {cube()}));
    const QString saved = folder.filePath(QStringLiteral("renamed.vx3d"));
    FileTools::setWriteFailure(
        [](FileTools::WriteCall call) { return call == FileTools::WriteCall::FolderSync ? EIO : 0; });
    const auto cleared = qScopeGuard([] { FileTools::setWriteFailure({}); });
    QString title;
    SeenMessageBox seen;
    ModalScript script;
    script.then(vxtest::typeIntoFileDialog(saved));
    script.then(okInBox(&title, &seen));
    window->saveAsAction()->trigger();
    EXPECT_TRUE(script.ranThrough());
    EXPECT_EQ(seen.text, QStringLiteral("The project was saved."));
    EXPECT_TRUE(seen.informativeText.startsWith(
        QStringLiteral("%1: saved, but its folder could not be synced (Input/output error): its name may not survive "
                       "a power loss")
            .arg(saved)))
        << seen.informativeText.toStdString();
    EXPECT_EQ(window->fileName(), saved);
    EXPECT_FALSE(window->isModified());
    EXPECT_TRUE(fileBytes(saved).contains("<vellumix3d_project"));
}

// The project file itself is read on the pool too: while every pool thread is busy the window goes on
// with its events and shows the read going on, taking no edit and opening nothing, and the project opens
// once the pool is free. A close as the window system gives it (the close button, the window manager's
// close, the Close key) is heard during the read: it stops the read, and the window closes once the read
// has ended, without a word.
TEST_F(ProjectWindowCommands, AProjectFileIsReadOffTheWindowThreadAndClosingTheWindowStopsTheRead)
{
    ASSERT_TRUE(vxapptest::addModelsAndWait(window.get(), {cube()}));
    const QString saved = folder.filePath(QStringLiteral("saved.vx3d"));
    ASSERT_TRUE(window->saveFile(saved));
    const QSharedPointer<Project> shown = window->project();

    enum class Close
    {
        None,
        WindowSystem,
        Key
    };
    for (const Close close : {Close::None, Close::WindowSystem, Close::Key}) {
        SCOPED_TRACE(int(close));
        MainWindow* opening = window.get();
        if (close != Close::None) {
            opening = new MainWindow;
            opening->show();
        }
        // The keys are the active window's.
        opening->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(opening));
        const QPointer<MainWindow> watched = opening;
        const QSharedPointer<Project> before = opening->project();
        BusyPool busy;
        ASSERT_TRUE(busy.isBusy());
        QString title;
        SeenMessageBox seen;
        ModalScript script;
        script.then(okInBox(&title, &seen));
        QSignalSpy ended(opening, &GMainWindow::fileLoadEnded);
        QSignalSpy loaded(opening, &MainWindow::projectLoaded);
        const int windows = theMainWindowRegistry()->count();

        opening->startLoadingFile(saved);
        EXPECT_TRUE(opening->controller()->isReadingProjectFile());
        EXPECT_EQ(opening->statusBar()->currentMessage(), QStringLiteral("Reading project file %1...").arg(saved));
        EXPECT_EQ(opening->cursor().shape(), Qt::BusyCursor);
        EXPECT_FALSE(opening->saveAction()->isEnabled());
        EXPECT_FALSE(opening->centralWidget()->isEnabled());
        QWindow* handle = opening->windowHandle();
        const auto press = [handle](int key) {
            QWindowSystemInterface::handleKeyEvent(handle, QEvent::KeyPress, key, Qt::ControlModifier);
            QWindowSystemInterface::handleKeyEvent(handle, QEvent::KeyRelease, key, Qt::ControlModifier);
        };
        // The window takes no second project: a new window's key opens nothing.
        if (close == Close::None)
            press(Qt::Key_N);
        if (close == Close::WindowSystem)
            QWindowSystemInterface::handleCloseEvent(handle);
        if (close == Close::Key)
            press(Qt::Key_W);
        QTimer tick;
        QSignalSpy ticked(&tick, &QTimer::timeout);
        tick.start(1);
        EXPECT_TRUE(ticked.wait(10000));
        if (close != Close::None) {
            EXPECT_TRUE(QTest::qWaitFor([&] {
                return opening->statusBar()->currentMessage()
                       == QStringLiteral("Stopping the read of %1...").arg(saved);
            }));
        }
        EXPECT_TRUE(opening->controller()->isReadingProjectFile());
        EXPECT_TRUE(ended.isEmpty());

        busy.free();
        if (close != Close::None) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }, 30000));
            ASSERT_EQ(ended.size(), 1);
            EXPECT_FALSE(ended.at(0).at(1).toBool());
        } else {
            ASSERT_TRUE(!ended.isEmpty() || ended.wait(30000));
            EXPECT_TRUE(ended.at(0).at(1).toBool());
            EXPECT_FALSE(opening->controller()->isReadingProjectFile());
            ASSERT_TRUE(!loaded.isEmpty() || loaded.wait(30000));
            EXPECT_NE(opening->project(), shown);
            EXPECT_EQ(modelPaths(*opening), QStringList{cube()});
            EXPECT_NE(opening->cursor().shape(), Qt::BusyCursor);
            EXPECT_TRUE(opening->saveAction()->isEnabled());
            QCoreApplication::processEvents();
            EXPECT_EQ(theMainWindowRegistry()->count(), windows);
        }
        EXPECT_EQ(script.answered(), 0) << seen.text.toStdString();
    }
}

// Regression: a dialog opened while a project file was read froze once one of its popups opened (here the
// file name completer of the save dialog that Ctrl+Q's question leads to): no key reached the popup, and
// every key goes to the popup that is open. A dialog opened during a read works as it does without one:
// Escape closes the completer, then the dialog; the window with unsaved changes stays, and the window
// being read opens its project.
TEST_F(ProjectWindowCommands, TheSaveDialogOfAQuitAskedDuringAReadTakesItsKeys)
{
    GFileDialog::setNativeDialogsAllowed(false);
    // Quit asks the windows in order; the first, the launch step's, has unsaved changes here.
    ASSERT_NO_FATAL_FAILURE(modifyLaunchedWindow());
    const QString saved = folder.filePath(QStringLiteral("saved.vx3d"));
    ASSERT_TRUE(window->saveFile(saved));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    bool popupShown = false;
    bool popupClosed = false;
    bool dialogClosed = false;
    ModalScript script;
    script.then(vxtest::clickMessageBox(QMessageBox::Save));
    script.then([&](QWidget* widget) {
        const QPointer<QFileDialog> dialog = qobject_cast<QFileDialog*>(widget);
        ASSERT_NE(dialog, nullptr);
        const auto key = [handle = dialog->windowHandle()](int code, const QString& text) {
            QWindowSystemInterface::handleKeyEvent(handle, QEvent::KeyPress, code, Qt::NoModifier, text);
            QWindowSystemInterface::handleKeyEvent(handle, QEvent::KeyRelease, code, Qt::NoModifier, text);
        };
        const auto popup = [] { return QApplication::activePopupWidget() != nullptr; };
        // The name field has the focus; "/" completes to the root's entries once the dialog's model has
        // listed them, which it does on a thread of its own: typed again every second until it does, for
        // as long as a loaded machine may take.
        QElapsedTimer hangGuard;
        hangGuard.start();
        while (!popupShown && hangGuard.elapsed() < 60000) {
            key(Qt::Key_Backspace, QString());
            key(Qt::Key_Slash, QStringLiteral("/"));
            popupShown = QTest::qWaitFor(popup, 1000);
        }
        key(Qt::Key_Escape, QString());
        popupClosed = popupShown && QTest::qWaitFor([&] { return !popup(); }, 10000);
        if (QWidget* open = QApplication::activePopupWidget())
            open->close();
        key(Qt::Key_Escape, QString());
        dialogClosed = QTest::qWaitFor([&] { return !dialog || !dialog->isVisible(); }, 10000);
        if (dialog && dialog->isVisible())
            dialog->reject();
    });
    // Ctrl+Q in the window being read, while it says so. The pool, held until then so that the read
    // waits, is let go at once: a widget that paints waits for the pool.
    auto busy = std::make_unique<BusyPool>();
    ASSERT_TRUE(busy->isBusy());
    QString reading;
    QTimer quit;
    QObject::connect(&quit, &QTimer::timeout, window.get(), [&] {
        if (!window->controller()->isReadingProjectFile())
            return;
        quit.stop();
        reading = window->statusBar()->currentMessage();
        QWindow* handle = window->windowHandle();
        QWindowSystemInterface::handleKeyEvent(handle, QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier);
        QWindowSystemInterface::handleKeyEvent(handle, QEvent::KeyRelease, Qt::Key_Q, Qt::ControlModifier);
        busy.reset();
    });
    quit.start(1);
    QSignalSpy loaded(window.get(), &MainWindow::projectLoaded);
    theMainWindowRegistry()->openFile(saved);
    EXPECT_TRUE(QTest::qWaitFor([&] { return script.answered() == 2; }, 60000));

    EXPECT_EQ(reading, QStringLiteral("Reading project file %1...").arg(saved));
    EXPECT_TRUE(popupShown);
    EXPECT_TRUE(popupClosed);
    EXPECT_TRUE(dialogClosed);
    ASSERT_NE(modified, nullptr);
    EXPECT_TRUE(modified->isVisible());
    EXPECT_TRUE(modified->isModified());
    ASSERT_TRUE(!loaded.isEmpty() || loaded.wait(30000));
    EXPECT_EQ(window->fileName(), saved);
}

// Regression: Ctrl+W in a window reading its project, while the quit's prompt of another window was up,
// was taken as a quit: the window stopped its read, then asked for a quit of its own, which the prompt
// refused, and stayed. It is a close of that window alone: the window goes, and Cancel in the prompt
// keeps the window with unsaved changes and the program.
TEST_F(ProjectWindowCommands, TheCloseKeyOfAWindowBeingReadDuringTheQuitsPromptClosesThatWindowAlone)
{
    // Quit asks the windows in order; the first, the launch step's, has unsaved changes here.
    ASSERT_NO_FATAL_FAILURE(modifyLaunchedWindow());
    const QString saved = folder.filePath(QStringLiteral("saved.vx3d"));
    ASSERT_TRUE(window->saveFile(saved));
    auto* reading = new MainWindow;
    reading->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(reading));
    const QPointer<MainWindow> watched = reading;
    const auto cleanUp = qScopeGuard([&] { delete watched; });
    apptest::ReadGate gate({saved});
    reading->startLoadingFile(saved);
    ASSERT_TRUE(gate.waitForHeld());

    bool closed = false;
    ModalScript script;
    script.then(vxtest::withAction(
        [&] {
            reading->activateWindow();
            if (!QTest::qWaitForWindowActive(reading))
                return;
            QWindow* handle = reading->windowHandle();
            QWindowSystemInterface::handleKeyEvent(handle, QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier);
            QWindowSystemInterface::handleKeyEvent(handle, QEvent::KeyRelease, Qt::Key_W, Qt::ControlModifier);
            closed = QTest::qWaitFor([&] { return watched.isNull(); }, 30000);
        },
        vxtest::clickMessageBox(QMessageBox::Cancel)));
    EXPECT_EQ(vxtest::quitAndWait([] { GApplication::instance()->closeAllWindowsAndQuit(); }), false);

    EXPECT_EQ(script.answered(), 1);
    EXPECT_TRUE(closed);
    ASSERT_NE(modified, nullptr);
    EXPECT_TRUE(modified->isVisible());
    EXPECT_TRUE(modified->isModified());
    EXPECT_FALSE(theMainWindowRegistry()->isQuitRequested());
}

// A close heard while the window says it reads is carried out whatever the read's outcome, here a
// refusal whose end arrived with the close: the refusal is logged, and no box asks anything.
TEST_F(ProjectWindowCommands, AWindowClosedAsItsProjectIsRefusedGoesWithoutABox)
{
    const QString crowded = folder.filePath(QStringLiteral("crowded.vx3d"));
    QFile file(crowded);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<vellumix3d_project><model_files>" + QByteArray("<model_file/>").repeated(10001)
               + "</model_files></vellumix3d_project>");
    file.close();
    auto* reading = new MainWindow;
    reading->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(reading));
    const QPointer<MainWindow> watched = reading;
    const LogCapture log;
    ModalScript script;

    reading->startLoadingFile(crowded);
    // The read's end and the close come in one turn of the event loop: the read ends with the window
    // thread held, and the close waits behind it as the window system's events do.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
    QWindowSystemInterface::handleCloseEvent(reading->windowHandle());
    EXPECT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }, 30000));
    EXPECT_EQ(script.answered(), 0);
    EXPECT_TRUE(log.lines().join(QLatin1Char('\n')).contains(QStringLiteral("10001 model files are more than")))
        << log.lines().join(QLatin1Char('\n')).toStdString();
}

// Regression: a window closed while models were being added dropped them without a word: Save in its
// prompt wrote the project without them, and a window saved during the add closed asking nothing. The
// prompt names the models still being added before the user answers, with or without unsaved changes,
// however the close comes; Save writes what the project holds, Cancel keeps the window and its add.
TEST_F(ProjectWindowCommands, AClosedDuringAnAddNamesTheModelsStillBeingAddedBeforeTheAnswer)
{
    const struct
    {
        const char* name;
        bool modified;
        bool key; // Ctrl+W, else the window system's close
        QMessageBox::StandardButton answer;
    } cases[] = {
        {"unsaved, Ctrl+W, Save", true, true, QMessageBox::Save},
        {"unsaved, the window system's close, Save", true, false, QMessageBox::Save},
        {"unsaved, Ctrl+W, Cancel", true, true, QMessageBox::Cancel},
        {"saved, Ctrl+W, Discard", false, true, QMessageBox::Discard},
        {"saved, the window system's close, Discard", false, false, QMessageBox::Discard},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const OwnWindow own;
        MainWindow* closing = own.window;
        const QPointer<MainWindow>& watched = own.window;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(closing));
        const QString saved = folder.filePath(QStringLiteral("saved%1.vx3d").arg(++n));
        ASSERT_TRUE(vxapptest::addModelsAndWait(closing, {cube()}));
        ASSERT_TRUE(closing->saveFile(saved));
        closing->setCurrentFileName(saved);
        if (c.modified) {
            ASSERT_TRUE(vxapptest::addModelsAndWait(closing, {multiMaterial()}));
        }
        ASSERT_EQ(closing->isModified(), c.modified);
        const QByteArray before = fileBytes(saved);

        apptest::ReadGate gate({sharedMaterial()});
        QSignalSpy added(closing, &MainWindow::modelsAdded);
        closing->addModels({sharedMaterial()});
        ASSERT_TRUE(gate.waitForHeld());
        SeenMessageBox prompt;
        ModalScript script;
        script.then(vxtest::clickMessageBox(c.answer, &prompt));
        closing->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(closing));
        QWindow* handle = closing->windowHandle();
        if (c.key) {
            QWindowSystemInterface::handleKeyEvent(handle, QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier);
            QWindowSystemInterface::handleKeyEvent(handle, QEvent::KeyRelease, Qt::Key_W, Qt::ControlModifier);
        } else {
            QWindowSystemInterface::handleCloseEvent(handle);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return script.answered() == 1; }, 30000));

        EXPECT_TRUE(prompt.informativeText.contains(ProjectController::shownPath(sharedMaterial())))
            << prompt.informativeText.toStdString();
        if (c.answer == QMessageBox::Cancel) {
            ASSERT_FALSE(watched.isNull());
            gate.open();
            ASSERT_TRUE(!added.isEmpty() || added.wait(30000));
            EXPECT_EQ(modelPaths(*closing), (QStringList{cube(), multiMaterial(), sharedMaterial()}));
            continue;
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }, 30000));
        const QByteArray after = fileBytes(saved);
        if (c.answer == QMessageBox::Save) {
            EXPECT_TRUE(after.contains(QFileInfo(multiMaterial()).fileName().toUtf8()));
            EXPECT_FALSE(after.contains(QFileInfo(sharedMaterial()).fileName().toUtf8()));
        } else {
            EXPECT_EQ(after, before);
        }
    }
}

// Regression: the Add textures dialog's Ok was dropped without a word when an add of models to the window
// ended while it was up, the selection moving to the first model added. The textures go to the material
// the dialog was opened for.
TEST_F(ProjectWindowCommands, TexturesChosenWhileAnAddEndsGoToTheMaterialTheDialogWasOpenedFor)
{
    ASSERT_TRUE(vxapptest::addModelsAndWait(window.get(), {cube()}));
    Material* material = window->project()->graphicsModelFiles(true).first()->scene()->allMaterials().first();
    const QString red = vxtest::fixturePath(QStringLiteral("blender_multi_material/textures/mm_red.png"));

    apptest::ReadGate gate({multiMaterial()});
    QSignalSpy added(window.get(), &MainWindow::modelsAdded);
    window->addModels({multiMaterial()});
    ASSERT_TRUE(gate.waitForHeld());
    QPointer<QWidget> dialog;
    ModalScript script;
    script.then([&](QWidget* shown) { dialog = shown; });
    auto* addCard = window->findChild<AddTextureWidget*>();
    ASSERT_NE(addCard, nullptr);
    ASSERT_TRUE(vxtest::dragAndDrop(addCard, {red}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isNull(); }));

    gate.open();
    ASSERT_TRUE(!added.isEmpty() || added.wait(30000));
    ASSERT_EQ(selectedModelPaths(*window), QStringList{multiMaterial()});
    for (QComboBox* box : dialog->findChildren<QComboBox*>()) {
        if (box->parentWidget()->objectName() == QStringLiteral("typeSelector"))
            box->setCurrentText(QStringLiteral("Emissive"));
    }
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);

    Texture* emissive = material->textureByType(QStringLiteral("Emissive"));
    ASSERT_NE(emissive, nullptr);
    EXPECT_EQ(emissive->fileName(false), red);
    ASSERT_EQ(window->project()->customTextures()->count(), 1);
    EXPECT_EQ(window->project()->customTextures()->at(0)->fileName(false), red);
    EXPECT_TRUE(window->statusBar()->currentMessage().isEmpty()) << window->statusBar()->currentMessage().toStdString();
}

// Regression: the Add model dialog's answer, which goes on from the event loop, was carried out on a window
// closed meanwhile (its close button or Ctrl+W handled in the same pass as the Return that ended the dialog),
// and the window's deletion took the model without a word; a model dropped on a window together with its
// close (read in one go) was lost the same way, the drop being handed on a moment later. The answer or the
// drop is carried out first, and the close then asks about the model being added (held at its read here):
// Discard closes the window, Cancel keeps it, and the model comes in.
TEST_F(ProjectWindowCommands, AModelChosenOrDroppedAsItsWindowClosesIsAskedAboutByTheClose)
{
    GFileDialog::setNativeDialogsAllowed(false);
    const struct
    {
        const char* name;
        bool dropped; // dropped on the model tree, else chosen in the Add model dialog
        bool key;     // Ctrl+W, else the window system's close
        QMessageBox::StandardButton answer;
    } cases[] = {
        {"chosen, the window system's close, Discard", false, false, QMessageBox::Discard},
        {"chosen, Ctrl+W, Discard", false, true, QMessageBox::Discard},
        {"chosen, the window system's close, Cancel", false, false, QMessageBox::Cancel},
        {"dropped, the window system's close, Cancel", true, false, QMessageBox::Cancel},
        {"dropped, Ctrl+W, Discard", true, true, QMessageBox::Discard},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const OwnWindow closing;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(closing.window));
        closing.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(closing.window));

        apptest::ReadGate gate({cube()});
        QSignalSpy added(closing.window, &MainWindow::modelsAdded);
        SeenMessageBox prompt;
        ModalScript script;
        if (c.dropped) {
            script.then(vxtest::clickMessageBox(c.answer, &prompt));
            // Read in one go, the program busy a moment: nothing the drop posts runs before the close.
            ASSERT_TRUE(vxtest::dragAndDrop(modelTree(closing.window), {cube()}));
            QWindow* handle = closing.window->windowHandle();
            if (c.key) {
                QWindowSystemInterface::handleKeyEvent<Now>(handle, QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier);
                QWindowSystemInterface::handleKeyEvent<Now>(handle, QEvent::KeyRelease, Qt::Key_W, Qt::ControlModifier);
            } else {
                QWindowSystemInterface::handleCloseEvent<Now>(handle);
            }
        } else {
            script
                .then(answeredAlongWith(cube(),
                                        [&] {
                                            if (c.key)
                                                apptest::queueKey(closing.window, Qt::Key_W, Qt::ControlModifier);
                                            else
                                                apptest::queueClose(closing.window);
                                        }))
                .then(vxtest::clickMessageBox(c.answer, &prompt));
            QTest::keyClick(closing.window, Qt::Key_I, Qt::ControlModifier);
        }
        EXPECT_TRUE(script.ranThrough());
        EXPECT_EQ(prompt.text, QStringLiteral("Models are still being added."));
        EXPECT_TRUE(prompt.informativeText.contains(ProjectController::shownPath(cube())))
            << prompt.informativeText.toStdString();
        if (c.answer == QMessageBox::Discard) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return closing.window.isNull(); }, 30000));
            continue;
        }
        gate.open();
        ASSERT_TRUE(!added.isEmpty() || added.wait(30000));
        ASSERT_FALSE(closing.window.isNull());
        EXPECT_TRUE(closing.window->isVisible());
        EXPECT_EQ(modelPaths(*closing.window), QStringList{cube()});
        EXPECT_TRUE(closing.window->isWindowModified());
    }
}

// Regression: a model dropped on an empty window in the same pass as the Return of another window's Open
// dialog was saved into the project that dialog opened: the drop was handed on a moment later, bound to no
// document, and the project opened into the empty window, which the drop then added to. From the drop
// until its files are handed on the window is in use: the project opens in a window of its own with its
// one model, and the model dropped comes into the window it was dropped on.
TEST_F(ProjectWindowCommands, AModelDroppedAsAnotherWindowsOpenEndsGoesToTheWindowItWasDroppedOn)
{
    GFileDialog::setNativeDialogsAllowed(false);
    const QString saved = folder.filePath(QStringLiteral("p.vx3d"));
    ASSERT_NO_FATAL_FAILURE(saveProjectOf(saved, sharedMaterial()));
    // Every other window holds work, so the project goes to the first unused one: the window dropped on.
    ASSERT_NO_FATAL_FAILURE(modifyLaunchedWindow());
    const OwnWindow asking;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(asking.window));
    ASSERT_TRUE(vxapptest::addModelsAndWait(asking.window, {cube()}));
    asking.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(asking.window));
    QSignalSpy added(window.get(), &MainWindow::modelsAdded);
    ModalScript script;
    // The Return and the drop read in one go, the program busy a moment: the answer, posted, runs after both.
    script.then([&](QWidget* dialog) {
        vxtest::typeIntoFileDialog(saved)(dialog);
        EXPECT_TRUE(vxtest::dragAndDrop(modelTree(window.get()), {multiMaterial()}));
    });
    GApplication::instance()->openAction()->trigger();
    EXPECT_TRUE(script.ranThrough());

    QPointer<MainWindow> opened;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (opened = windowOf(saved)) != nullptr; }, 60000));
    ASSERT_NE(opened, window.get()) << "the project opened into the window dropped on";
    const auto cleanUp = qScopeGuard([&] { delete opened; });
    EXPECT_NE(opened, asking.window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened && !opened->isLoadingProject() && !added.isEmpty(); }, 60000));
    EXPECT_EQ(modelPaths(*opened), QStringList{sharedMaterial()});
    EXPECT_FALSE(opened->isModified());
    EXPECT_EQ(modelPaths(*window), QStringList{multiMaterial()});
    EXPECT_TRUE(window->fileName().isEmpty());
    EXPECT_EQ(modelPaths(*asking.window), QStringList{cube()});
}

// A window whose read of a project its close has stopped is to close: the project asked for again (here from
// an empty window) opens in a window of its own, not in the one going, and the empty window is not closed
// for the one going.
TEST_F(ProjectWindowCommands, AProjectAskedForWhileTheWindowReadingItClosesOpensInAWindowOfItsOwn)
{
    const QString saved = folder.filePath(QStringLiteral("read.vx3d"));
    ASSERT_NO_FATAL_FAILURE(saveProjectOf(saved, sharedMaterial()));
    ASSERT_NO_FATAL_FAILURE(modifyLaunchedWindow());
    ASSERT_TRUE(vxapptest::addModelsAndWait(window.get(), {multiMaterial()}));
    auto* reading = new MainWindow;
    const QPointer<MainWindow> going = reading;
    const auto cleanUp = qScopeGuard([&] { delete going; });
    reading->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(reading));
    const OwnWindow empty;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(empty.window));
    apptest::ReadGate gate({saved});
    reading->startLoadingFile(saved);
    ASSERT_TRUE(gate.waitForHeld());

    // The close and the request read in one go: the read's end, which the close asks for, is still to come.
    QWindowSystemInterface::handleCloseEvent<Now>(reading->windowHandle());
    empty.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(empty.window));
    theMainWindowRegistry()->openFile(saved);
    EXPECT_TRUE(QTest::qWaitFor([&] { return going.isNull(); }, 30000));
    gate.open();
    ASSERT_FALSE(empty.window.isNull());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return windowOf(saved) == empty.window && !empty.window->isLoadingProject(); }, 30000));
    EXPECT_EQ(modelPaths(*empty.window), QStringList{sharedMaterial()});
}

// A project file dropped on a window opens as it does from the command line: in the window dropped on when
// that one is unused, else (as after models dropped with it, which make the window used) in a window of its
// own.
TEST_F(ProjectWindowCommands, AProjectDroppedOnAWindowOpensAsFromTheCommandLine)
{
    const QString saved = folder.filePath(QStringLiteral("dropped.vx3d"));
    ASSERT_NO_FATAL_FAILURE(saveProjectOf(saved, sharedMaterial()));
    // The other windows hold work: a project that does not go to the window dropped on opens in a new one.
    ASSERT_NO_FATAL_FAILURE(modifyLaunchedWindow());
    ASSERT_TRUE(vxapptest::addModelsAndWait(window.get(), {multiMaterial()}));
    const struct
    {
        const char* name;
        QStringList dropped;
        bool intoDroppedOn;
    } cases[] = {
        {"the project alone, on an unused window", {saved}, true},
        {"a model and the project", {cube(), saved}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const OwnWindow target;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(target.window));
        QSignalSpy added(target.window, &MainWindow::modelsAdded);
        ASSERT_TRUE(vxtest::dragAndDrop(modelTree(target.window), c.dropped));
        QPointer<MainWindow> opened;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (opened = windowOf(saved)) != nullptr && !opened->isLoadingProject(); }, 60000));
        const auto cleanUp = qScopeGuard([&] {
            if (opened != target.window)
                delete opened;
        });
        EXPECT_EQ(opened == target.window, c.intoDroppedOn);
        EXPECT_EQ(modelPaths(*opened), QStringList{sharedMaterial()});
        EXPECT_FALSE(opened->isModified());
        if (!c.intoDroppedOn) {
            ASSERT_TRUE(!added.isEmpty() || added.wait(30000));
            EXPECT_EQ(modelPaths(*target.window), QStringList{cube()});
        }
    }
}

// Regression: a project asked for (Open recent, File > Open, or dropped on an empty window) while the window
// showing it waited for its packing run to end before closing was handed to that window: it was raised, the
// empty window closed for it, and the run's end closed the window, so that the project was open nowhere and
// (from Open recent or a drop) the program ended. Asked for while the window's close prompt was up, it opened
// in a second window, and Cancel left two windows showing one file. The request waits until the close has
// been decided: the project is then shown by one window, the one that stayed or the empty one.
TEST_F(ProjectWindowCommands, AProjectAskedForWhileItsWindowIsToCloseEndsInOneWindow)
{
    GFileDialog::setNativeDialogsAllowed(false);
    const QString out = folder.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    const QString saved = folder.filePath(QStringLiteral("p.vx3d"));
    {
        // The run starts without asking for its folder.
        MainWindow writer;
        ASSERT_TRUE(vxapptest::addModelsAndWait(&writer, {cube()}));
        writer.project()->outputSettings()->setOutputDirectory(out);
        ASSERT_TRUE(writer.saveFile(saved));
    }
    // The other windows hold work: only the empty window asked in may take the project.
    ASSERT_NO_FATAL_FAILURE(modifyLaunchedWindow());
    ASSERT_TRUE(vxapptest::addModelsAndWait(window.get(), {multiMaterial()}));
    const auto runButton = [](MainWindow* w) { return w->findChild<OutputSidebar*>()->findChild<QPushButton*>(); };
    const struct
    {
        const char* name;
        std::function<void(MainWindow*)> ask;
    } asks[] = {
        {"Open recent",
         [&saved](MainWindow* w) {
             QMenu* recent = nullptr;
             for (QMenu* menu : w->findChildren<QMenu*>()) {
                 if (menu->title() == QStringLiteral("Open recent"))
                     recent = menu;
             }
             ASSERT_NE(recent, nullptr);
             const QList<QAction*> entries = recent->actions();
             const auto entry = std::find_if(entries.cbegin(), entries.cend(), [&saved](const QAction* action) {
                 return action->isVisible() && action->data().toString() == saved;
             });
             ASSERT_NE(entry, entries.cend());
             (*entry)->trigger();
         }},
        {"File > Open", [&saved](MainWindow* w) { openThroughFileDialog(w, saved); }},
        {"dropped",
         [&saved](MainWindow* w) {
             QSignalSpy handed(w->findChild<InputSidebar*>(), &InputSidebar::filesDropped);
             EXPECT_TRUE(vxtest::dragAndDrop(modelTree(w), {saved}));
             EXPECT_TRUE(!handed.isEmpty() || handed.wait(30000));
         }},
    };
    for (const bool run : {true, false}) {
        for (const auto& ask : asks) {
            SCOPED_TRACE(std::string(ask.name)
                         + (run ? " while the window showing the project waits for its run"
                                : " while the close prompt of the window showing it is up"));
            const OwnWindow closing;
            const OwnWindow empty;
            ASSERT_TRUE(QTest::qWaitForWindowExposed(empty.window));
            QSignalSpy loaded(closing.window, &MainWindow::projectLoaded);
            theMainWindowRegistry()->openFileAskedIn(saved, closing.window);
            ASSERT_TRUE(loaded.wait(60000));
            ASSERT_EQ(windowsOf(saved), QList<MainWindow*>{closing.window});
            closing.window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(closing.window));

            std::optional<apptest::RunHold> hold;
            QMessageBox* prompt = nullptr;
            if (run) {
                hold.emplace();
                QTest::mouseClick(runButton(closing.window), Qt::LeftButton);
                ASSERT_TRUE(hold->waitForRun());
                auto* progress = closing.window->findChild<PackerDialog*>();
                ASSERT_NE(progress, nullptr);
                QTest::keyClick(progress, Qt::Key_W, Qt::ControlModifier);
            } else {
                ASSERT_TRUE(vxapptest::addModelsAndWait(closing.window, {sharedMaterial()}));
                QTest::keyClick(closing.window, Qt::Key_W, Qt::ControlModifier);
                prompt = closePromptOf(closing.window);
                ASSERT_NE(prompt, nullptr);
            }
            ASSERT_TRUE(closing.window->isAboutToClose());

            empty.window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(empty.window));
            ASSERT_NO_FATAL_FAILURE(ask.ask(empty.window));
            QCoreApplication::processEvents();
            EXPECT_EQ(windowsOf(saved), QList<MainWindow*>{closing.window}) << "opened twice meanwhile";
            ASSERT_FALSE(empty.window.isNull()) << "the empty window went for the one closing";

            const QStringList models = run ? QStringList{cube()} : QStringList{cube(), sharedMaterial()};
            if (run)
                hold->letGoOn();
            else
                QTest::mouseClick(prompt->button(QMessageBox::Cancel), Qt::LeftButton);
            // The window that goes takes the project's one showing with it; the one that stays keeps it, and
            // the empty window gives way to it.
            QList<MainWindow*> showing;
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    showing = windowsOf(saved);
                    return showing.size() == 1 && !showing.first()->isLoadingProject() && showing.first()->isVisible()
                           && !showing.first()->isAboutToClose() && closing.window.isNull() == run
                           && empty.window.isNull() != run && modelPaths(*showing.first()) == models;
                },
                60000));
            ASSERT_EQ(showing.size(), 1);
            EXPECT_EQ(showing.first(), run ? empty.window.data() : closing.window.data());
            EXPECT_EQ(modelPaths(*showing.first()), models);
            EXPECT_FALSE(theMainWindowRegistry()->isQuitRequested());
        }
    }
}

// Regression: a project shown by a window as "link/p.vx3d" (link a symbolic link to the folder real) opened at
// once as "real/p.vx3d" in another window while the first window's close prompt was up: Save in the prompt
// wrote the project with the model added in the first window, and Ctrl+S in the second then wrote it without.
// One file is shown by one window whatever name asks for it: the request waits for the close, and the project
// then opens with what the prompt saved, which the next save keeps.
TEST_F(ProjectWindowCommands, AProjectAskedForByAnotherNameWhileItsWindowsPromptIsUpOpensWithWhatThePromptSaved)
{
    GFileDialog::setNativeDialogsAllowed(false);
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("real"))));
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("real")), folder.filePath(QStringLiteral("link"))));
    const QString real = folder.filePath(QStringLiteral("real/p.vx3d"));
    const QString link = folder.filePath(QStringLiteral("link/p.vx3d"));
    ASSERT_NO_FATAL_FAILURE(saveProjectOf(real, cube()));
    // The other windows hold work: only the empty window asked in may take the project.
    ASSERT_NO_FATAL_FAILURE(modifyLaunchedWindow());
    ASSERT_TRUE(vxapptest::addModelsAndWait(window.get(), {multiMaterial()}));
    const OwnWindow closing;
    const OwnWindow empty;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(empty.window));
    QSignalSpy loaded(closing.window, &MainWindow::projectLoaded);
    theMainWindowRegistry()->openFileAskedIn(link, closing.window);
    ASSERT_TRUE(loaded.wait(60000));
    ASSERT_EQ(closing.window->fileName(), link);
    ASSERT_TRUE(vxapptest::addModelsAndWait(closing.window, {sharedMaterial()}));
    closing.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(closing.window));
    QTest::keyClick(closing.window, Qt::Key_W, Qt::ControlModifier);
    QMessageBox* prompt = closePromptOf(closing.window);
    ASSERT_NE(prompt, nullptr);

    const auto showing = [&] { return windowsOf(link) + windowsOf(real); };
    empty.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(empty.window));
    ASSERT_NO_FATAL_FAILURE(openThroughFileDialog(empty.window, real));
    QCoreApplication::processEvents();
    EXPECT_EQ(showing(), QList<MainWindow*>{closing.window}) << "opened twice meanwhile";

    QTest::mouseClick(prompt->button(QMessageBox::Save), Qt::LeftButton);
    const QStringList models{cube(), sharedMaterial()};
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QList<MainWindow*> now = showing();
            return closing.window.isNull() && now.size() == 1 && now.first() == empty.window
                   && !now.first()->isLoadingProject() && modelPaths(*now.first()) == models;
        },
        60000));
    ASSERT_EQ(showing(), QList<MainWindow*>{empty.window});
    EXPECT_EQ(modelPaths(*empty.window), models);
    empty.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(empty.window));
    QTest::keyClick(empty.window, Qt::Key_S, Qt::ControlModifier);
    const OwnWindow reader;
    ASSERT_TRUE(vxapptest::loadProjectFileAndWait(reader.window, real));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reader.window->isLoadingProject(); }, 60000));
    EXPECT_EQ(modelPaths(*reader.window), models) << "a model saved is gone";
}

// Regression: models dropped on a window just after its close prompt had opened (the drag had entered before)
// were taken: the prompt did not name them, and Save wrote the project without them and closed the window. A
// drop on a clean window whose close had begun was taken and went nowhere. A drop released while a dialog of
// its window is up, or while the window closes, is refused, the source told so, and a window that stays says
// so in its status bar: the saved file holds every model the window took.
TEST_F(ProjectWindowCommands, ADropReleasedAsItsWindowClosesIsRefusedAndTheSourceIsToldSo)
{
    const struct
    {
        const char* name;
        bool modified;
        bool key; // Ctrl+W, else the window system's close
        QMessageBox::StandardButton answer;
    } cases[] = {
        {"unsaved, Ctrl+W, the prompt answered Save", true, true, QMessageBox::Save},
        {"unsaved, the window system's close, the prompt answered Cancel", true, false, QMessageBox::Cancel},
        {"clean, the window system's close", false, false, QMessageBox::NoButton},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const OwnWindow own;
        QPointer<MainWindow> w = own.window;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        const QString saved = folder.filePath(QStringLiteral("drop%1.vx3d").arg(++n));
        ASSERT_TRUE(vxapptest::addModelsAndWait(w, {cube()}));
        ASSERT_TRUE(w->saveFile(saved));
        w->setCurrentFileName(saved);
        QStringList models{cube()};
        if (c.modified) {
            ASSERT_TRUE(vxapptest::addModelsAndWait(w, {multiMaterial()}));
            models.append(multiMaterial());
        }
        ASSERT_EQ(w->isModified(), c.modified);

        // The drag enters before the close; it is released once the prompt is up, or the window has closed.
        vxtest::Drag drag(modelTree(w), {sharedMaterial()});
        ASSERT_TRUE(drag.entered());
        if (c.key)
            QTest::keyClick(w, Qt::Key_W, Qt::ControlModifier);
        else
            QWindowSystemInterface::handleCloseEvent<Now>(w->windowHandle());
        QMessageBox* prompt = nullptr;
        if (c.modified) {
            prompt = closePromptOf(w);
            ASSERT_NE(prompt, nullptr);
        } else {
            ASSERT_TRUE(w->hasClosed());
        }
        EXPECT_FALSE(drag.release());
        EXPECT_EQ(drag.dropAction(), Qt::IgnoreAction);
        if (!c.modified) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return w.isNull(); }, 30000));
            continue;
        }
        EXPECT_FALSE(w->isAddingModels());
        QTest::mouseClick(prompt->button(c.answer), Qt::LeftButton);
        if (c.answer == QMessageBox::Save) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return w.isNull(); }, 30000));
            MainWindow reader;
            QSignalSpy loaded(&reader, &MainWindow::projectLoaded);
            ASSERT_TRUE(vxapptest::loadProjectFileAndWait(&reader, saved));
            ASSERT_TRUE(!loaded.isEmpty() || loaded.wait(60000));
            EXPECT_EQ(modelPaths(reader), models);
            continue;
        }
        ASSERT_FALSE(w.isNull());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !w->isAboutToClose(); }, 30000));
        EXPECT_EQ(w->statusBar()->currentMessage(),
                  QStringLiteral("The files dropped were not added: the window is closing."));
        EXPECT_FALSE(w->isAddingModels());
        EXPECT_EQ(modelPaths(*w), models);
    }
}

// Regression: a command given again as its dialog ended, before the dialog's answer had been carried out,
// opened a second dialog (Run packer a second folder dialog, then a second run; Add model a second Add
// dialog), and a texture card clicked twice in one pass opened two choosers for its texture. Each command
// opens one dialog, and one answer is carried out.
TEST_F(ProjectWindowCommands, ACommandGivenAgainBeforeItsAnswerOpensNoSecondDialog)
{
    GFileDialog::setNativeDialogsAllowed(false);
    const QString red = vxtest::fixturePath(QStringLiteral("blender_multi_material/textures/mm_red.png"));
    const QString out = folder.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    const auto runButton = [](MainWindow* w) { return w->findChild<OutputSidebar*>()->findChild<QPushButton*>(); };
    const auto firstCard = [](MainWindow* w) { return w->findChild<TexturePreviewWidget*>(); };
    const auto cancel = [](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); };
    const struct
    {
        const char* name;
        std::function<void(MainWindow*)> start;
        std::function<QList<ModalScript::Step>(MainWindow*)> steps;
        QStringList models; // the window's models once the answers are carried out
        int runs;
    } cases[] = {
        {"Run packer clicked as its folder dialog ends",
         [&](MainWindow* w) { QTest::mouseClick(runButton(w), Qt::LeftButton); },
         [&](MainWindow* w) {
             return QList<ModalScript::Step>{answeredAlongWith(out, [&, w] { apptest::queueClick(runButton(w)); }),
                                             [](QWidget* d) { EXPECT_NE(qobject_cast<PackerDialog*>(d), nullptr); }};
         },
         {cube()},
         1},
        {"Ctrl+I as the Add model dialog ends",
         [](MainWindow* w) { QTest::keyClick(w, Qt::Key_I, Qt::ControlModifier); },
         [](MainWindow* w) {
             return QList<ModalScript::Step>{
                 answeredAlongWith(multiMaterial(), [w] { apptest::queueKey(w, Qt::Key_I, Qt::ControlModifier); })};
         },
         {cube(), multiMaterial()},
         0},
        {"the add card clicked as its chooser ends",
         [](MainWindow* w) { QTest::mouseClick(w->findChild<AddTextureWidget*>(), Qt::LeftButton); },
         [&](MainWindow* w) {
             return QList<ModalScript::Step>{
                 answeredAlongWith(red, [w] { apptest::queueClick(w->findChild<AddTextureWidget*>()); }),
                 [&](QWidget* d) {
                     EXPECT_NE(dynamic_cast<NewTexturesDialog*>(d), nullptr);
                     cancel(d);
                 }};
         },
         {cube()},
         0},
        {"a texture card clicked twice in one pass",
         [&](MainWindow* w) {
             apptest::queueClick(firstCard(w));
             apptest::queueClick(firstCard(w));
         },
         [&](MainWindow*) { return QList<ModalScript::Step>{cancel}; },
         {cube()},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const OwnWindow own;
        MainWindow* w = own.window;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        ASSERT_TRUE(vxapptest::addModelsAndWait(w, {cube()}));
        QSignalSpy runs(w->findChild<OutputSidebar*>(), &OutputSidebar::runFinished);
        QSignalSpy added(w, &MainWindow::modelsAdded);
        ModalScript script;
        for (const ModalScript::Step& step : c.steps(w))
            script.then(step);
        c.start(w);
        EXPECT_TRUE(script.ranThrough());
        if (c.models.size() > 1) {
            EXPECT_TRUE(!added.isEmpty() || added.wait(30000));
        }
        if (c.runs > 0) {
            EXPECT_TRUE(!runs.isEmpty() || runs.wait(30000));
        }
        // A second dialog or run would come from what is still queued now.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        EXPECT_EQ(script.answered(), script.steps());
        EXPECT_EQ(runs.size(), c.runs);
        EXPECT_EQ(modelPaths(*w), c.models);
    }
}

// Regression: a file chosen for a texture of a model that the user removed in the same pass as the chooser's
// Return (a click on its row in the model tree, Delete) was written into the removed model's texture, and one
// chosen with the add card opened the Add textures dialog for the removed model's material. The window says
// the file was not used, opens nothing, and the removal is the last step.
TEST_F(ProjectWindowCommands, AFileChosenForATextureOfAModelRemovedMeanwhileIsSaidToBeUnused)
{
    GFileDialog::setNativeDialogsAllowed(false);
    const QString wood = vxtest::fixturePath(QStringLiteral("blender_shared_material/textures/shared_wood.png"));
    const struct
    {
        const char* name;
        std::function<QWidget*(MainWindow*)> card;
        // What the status bar says, given the model's file name and its material's name.
        std::function<QString(const QString&, const QString&)> said;
    } cases[] = {
        {"a texture card", [](MainWindow* w) -> QWidget* { return w->findChild<TexturePreviewWidget*>(); },
         [](const QString& model, const QString&) {
             return QStringLiteral(
                        "The file chosen for a texture of %1 was not used: the model is no longer in the project.")
                 .arg(model);
         }},
        {"the add card", [](MainWindow* w) -> QWidget* { return w->findChild<AddTextureWidget*>(); },
         [](const QString&, const QString& material) {
             return QStringLiteral("The textures chosen for material '%1' were not added: it is no longer in the "
                                   "project.")
                 .arg(material);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const OwnWindow own;
        MainWindow* w = own.window;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        ASSERT_TRUE(vxapptest::addModelsAndWait(w, {cube()}));
        const QList<Material*> materials = w->project()->graphicsModelFiles(true).first()->scene()->allMaterials();
        ASSERT_EQ(materials.size(), 1);
        const QString material = materials.first()->name();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        auto* tree = w->findChild<InputSidebar*>()->findChild<QTreeView*>();
        ModalScript script;
        script.then(answeredAlongWith(wood, [&] {
            apptest::queueClick(tree->viewport(), tree->visualRect(tree->model()->index(0, 0)).center());
            apptest::queueKey(tree, Qt::Key_Delete);
        }));
        QTest::mouseClick(c.card(w), Qt::LeftButton);
        EXPECT_TRUE(script.ranThrough());
        // An Add textures dialog would come from what is still queued now.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        EXPECT_EQ(script.answered(), script.steps());
        ASSERT_TRUE(modelPaths(*w).isEmpty());
        EXPECT_EQ(w->statusBar()->currentMessage(), c.said(QFileInfo(cube()).fileName(), material));
        const QUndoStack* steps = w->project()->undoStack();
        EXPECT_EQ(steps->text(steps->count() - 1), QStringLiteral("remove model"));
    }
}

TEST_F(ProjectWindowCommands, AddModelCommandRemembersTheFolderOfTheChosenFileOnlyWhenOneIsChosen)
{
    GFileDialog::setNativeDialogsAllowed(false);
    GlobalSettings().setLastModelFileImportPath(folder.path());
    vxtest::SeenFileDialog seen;
    {
        ModalScript script;
        script.then(vxtest::cancelFileDialog(&seen));
        window->selectAndAddModels();
        EXPECT_TRUE(script.ranThrough());
    }
    EXPECT_EQ(seen.caption, QStringLiteral("Select one or more 3d model files"));
    EXPECT_EQ(seen.nameFilters, QStringList{QStringLiteral("3D Models (*.fbx)")});
    EXPECT_EQ(GlobalSettings().lastModelFileImportPath(), folder.path());
    EXPECT_TRUE(modelPaths(*window).isEmpty());

    {
        ModalScript script;
        script.then(vxtest::typeIntoFileDialog(cube()));
        ASSERT_TRUE(vxapptest::waitForModelsAdded(window.get(), [this] { window->selectAndAddModels(); }));
        EXPECT_EQ(script.answered(), 1);
    }
    EXPECT_EQ(GlobalSettings().lastModelFileImportPath(), QFileInfo(cube()).absolutePath());
    EXPECT_EQ(modelPaths(*window), QStringList{cube()});
}

// However the models came (a drop, the command line), the Add dialog opens where the last one lies.
TEST_F(ProjectWindowCommands, TheAddDialogOpensInTheFolderOfTheLastAddedModel)
{
    GFileDialog::setNativeDialogsAllowed(false);
    GlobalSettings().setLastModelFileImportPath(folder.path());
    ASSERT_TRUE(vxapptest::addModelsAndWait(window.get(), {cube(), multiMaterial()}));
    vxtest::SeenFileDialog seen;
    ModalScript script;
    script.then(vxtest::cancelFileDialog(&seen));
    window->selectAndAddModels();
    EXPECT_TRUE(script.ranThrough());
    EXPECT_EQ(QDir(seen.directory), QDir(QFileInfo(multiMaterial()).absolutePath()));
}

TEST_F(ProjectWindowCommands, SavedProjectOpensWithItsFirstModelSelectedAndAnEmptyOneWithNothing)
{
    const QString empty = folder.filePath(QStringLiteral("empty.vx3d"));
    ASSERT_TRUE(window->saveFile(empty));
    ASSERT_TRUE(vxapptest::addModelsAndWait(window.get(), {multiMaterial(), cube()}));
    const QString full = folder.filePath(QStringLiteral("full.vx3d"));
    ASSERT_TRUE(window->saveFile(full));
    EXPECT_FALSE(window->isModified());

    // The models are read on the pool after the file; the first is selected once they are in.
    MainWindow other;
    QSignalSpy loaded(&other, &MainWindow::projectLoaded);
    ASSERT_TRUE(vxapptest::loadProjectFileAndWait(&other, full));
    ASSERT_TRUE(!loaded.isEmpty() || loaded.wait(30000));
    EXPECT_FALSE(other.isLoadingProject());
    EXPECT_EQ(modelPaths(other), (QStringList{multiMaterial(), cube()}));
    EXPECT_EQ(other.project()->graphicsModelFiles(false).size(), 2);
    EXPECT_EQ(selectedModelPaths(other), QStringList{multiMaterial()});
    EXPECT_FALSE(other.isModified());

    loaded.clear();
    ASSERT_TRUE(vxapptest::loadProjectFileAndWait(&other, empty));
    ASSERT_TRUE(!loaded.isEmpty() || loaded.wait(30000));
    EXPECT_TRUE(modelPaths(other).isEmpty());
    EXPECT_TRUE(selectedModelPaths(other).isEmpty());
}

TEST_F(ProjectWindowCommands, UnreadableProjectShowsACriticalErrorAndKeepsTheProjectShown)
{
    ASSERT_TRUE(vxapptest::addModelsAndWait(window.get(), {cube()}));
    const QSharedPointer<Project> shown = window->project();
    const QString broken = folder.filePath(QStringLiteral("broken.vx3d"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<not_a_project/>");
    file.close();

    QString title;
    SeenMessageBox seen;
    ModalScript script;
    script.then(okInBox(&title, &seen));
    EXPECT_FALSE(vxapptest::loadProjectFileAndWait(window.get(), broken));
    EXPECT_EQ(script.answered(), 1);
    EXPECT_EQ(seen.text, QStringLiteral("The project could not be opened."));
    EXPECT_TRUE(seen.informativeText.contains(broken)) << seen.informativeText.toStdString();
    EXPECT_EQ(window->project(), shown);
    EXPECT_EQ(modelPaths(*window), QStringList{cube()});
}

// A project of a stranger's making that would cost Qt's reader minutes and gigabytes (a model path of 21,000
// references to a 4,000-character entity; a root element of 40,000 attributes) is refused in a short box.
TEST_F(ProjectWindowCommands, HostileProjectsAreRefusedInAShortBox)
{
    const QByteArray root = "<vellumix3d_project version=\"1.0\" vx3d_version=\"1.1.0\"";
    const QByteArray models = "><model_files><model_file><filename>" + QByteArray("&a;").repeated(21000)
                              + "</filename></model_file></model_files></vellumix3d_project>\n";
    QByteArray attributes;
    for (int i = 0; i < 40000; ++i)
        attributes += " a" + QByteArray::number(i) + "=''";
    const struct
    {
        const char* name;
        QByteArray bytes;
        QString reason;
    } cases[] = {
        {"entities.vx3d", "<!DOCTYPE p [<!ENTITY a \"" + QByteArray(4000, 'a') + "\">]>\n" + root + models,
         QStringLiteral("a document type declaration")},
        {"attributes.vx3d", root + attributes + "/>\n", QStringLiteral("an element with more than 256 attributes")},
    };
    const QSharedPointer<Project> shown = window->project();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QString::fromLatin1(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        QString title;
        SeenMessageBox seen;
        ModalScript script;
        script.then(okInBox(&title, &seen));
        EXPECT_FALSE(vxapptest::loadProjectFileAndWait(window.get(), path));
        EXPECT_EQ(script.answered(), 1);
        EXPECT_EQ(seen.text, QStringLiteral("The project could not be opened."));
        EXPECT_TRUE(seen.informativeText.contains(path) && seen.informativeText.contains(c.reason))
            << seen.informativeText.left(2000).toStdString();
        EXPECT_LT(seen.informativeText.size(), 1000);
        EXPECT_EQ(window->project(), shown);
    }
}

TEST_F(ProjectWindowCommands, FailedSaveShowsACriticalErrorAndTheProjectStaysModified)
{
    ASSERT_TRUE(vxapptest::addModelsAndWait(window.get(), {cube()}));
    QString title;
    SeenMessageBox seen;
    ModalScript script;
    script.then(okInBox(&title, &seen));
    // A file where the folder would have to be.
    QFile(folder.filePath(QStringLiteral("blocker"))).open(QIODevice::WriteOnly);
    EXPECT_FALSE(window->saveFile(folder.filePath(QStringLiteral("blocker/project.vx3d"))));
    EXPECT_TRUE(script.ranThrough());
    EXPECT_EQ(seen.text, QStringLiteral("The project could not be saved."));
    EXPECT_FALSE(seen.informativeText.trimmed().isEmpty());
    EXPECT_TRUE(window->isModified());
}

TEST_F(ProjectWindowCommands, DeleteRemovesTheSelectedModelsOnlyWithTheFocusInTheModelPane)
{
    ASSERT_TRUE(vxapptest::addModelsAndWait(window.get(), {cube(), multiMaterial()}));
    ASSERT_EQ(selectedModelPaths(*window), QStringList{cube()});
    auto* tree = window->findChild<InputSidebar*>()->findChild<QTreeView*>();
    QWidget* centre = window->findChild<CenterView*>();
    QWidget* output = window->findChild<OutputSidebar*>();
    ASSERT_TRUE(tree && centre && output);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    for (QWidget* pane : {centre, output}) {
        pane->setFocusPolicy(Qt::StrongFocus);
        pane->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    }
    EXPECT_EQ(modelPaths(*window), (QStringList{cube(), multiMaterial()}));

    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Delete);
    EXPECT_EQ(modelPaths(*window), QStringList{multiMaterial()});
    EXPECT_FALSE(selectedModelPaths(*window).contains(cube()));
}
