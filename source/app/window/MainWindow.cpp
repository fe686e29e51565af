#include "app/window/MainWindow.h"

#include "app/centre/CenterView.h"
#include "app/controller/ItemSelectionModel.h"
#include "app/controller/ProjectController.h"
#include "app/sidebars/InputSidebar.h"
#include "app/sidebars/OutputSidebar.h"
#include "app/sidebars/PackerDialog.h"
#include "app/texturetypes/TextureTypesDialog.h"
#include "app/window/RunSummary.h"
#include "model/project/GlobalSettings.h"
#include "model/project/Project.h"
#include "model/scene/GraphicsModelFile.h"
#include "qel_tools/application/GApplication.h"
#include "qel_tools/application/GMainWindowRegistry.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/core/GDebug.h"
#include "qel_tools/core/KernelPath.h"
#include "qel_tools/core/TerminalText.h"
#include "qel_tools/property/GUndoStack.h"
#include "qel_tools/widgets/GAction.h"
#include "qel_tools/widgets/GFileDialog.h"
#include "qel_tools/widgets/GIcon.h"
#include "qel_tools/widgets/GMessageBox.h"
#include "qel_tools/widgets/GToolBar.h"
#include "qel_tools/widgets/style/GWidgetStyles.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUndoStack>

#include <utility>

namespace vx {

namespace {

GAction* windowAction(MainWindow* window, const QString& text, const QString& icon, const QString& statusTip)
{
    auto* action = new GAction(GIcon(icon), text, window, nullptr);
    action->setStatusTip(statusTip);
    return action;
}

} // namespace

MainWindow::MainWindow()
    : GMainWindow(nullptr, false)
    , mController(new ProjectController)
{
    mSplitter = new QSplitter(Qt::Horizontal, this);
    mSplitter->setChildrenCollapsible(false);
    mSplitter->setStyleSheet(GWidgetStyles::MainWindow_SplitterStyle);
    mSplitter->setObjectName(QStringLiteral("MainWindowSplitter"));
    setCentralWidget(mSplitter);
    // The panes hold a plain pointer; the controller keeps the model alive as long as the window.
    mSelection = mController->itemSelectionModel().data();

    createActions();
    createMenus();
    createToolbars();

    mInputSidebar = new InputSidebar(this, mSelection);
    mSplitter->addWidget(mInputSidebar);
    mSplitter->setStretchFactor(0, 0);
    // Delete removes model files only while the keyboard focus is in the model tree's pane (or in the
    // menu that shows the key).
    mInputSidebar->addAction(mRemoveModelAction);

    mCenterView = new CenterView(this, mSelection);
    mSplitter->addWidget(mCenterView);
    mSplitter->setStretchFactor(1, 100);

    mOutputSidebar = new OutputSidebar(this);
    mSplitter->addWidget(mOutputSidebar);
    mSplitter->setStretchFactor(2, 0);

    resize(1200, 700);
    restoreWindowState(QString());

    mProject = mController->newProject();
    updateProjectInAllWidgets();

    connect(mInputSidebar, &InputSidebar::filesDropped, this, &MainWindow::addDroppedFiles);
    mOutputSidebar->setModelsBeingAdded([this] { return mController->modelFilesBeingAdded(); });
    connect(mOutputSidebar, &OutputSidebar::runFinished, this, &MainWindow::showRunReport);
    connect(mOutputSidebar, &OutputSidebar::runFailed, this, &MainWindow::showRunFailure);
    connect(mCenterView, &CenterView::filesDropped, this, &MainWindow::addDroppedFiles);
    connect(mCenterView, &CenterView::statusText, this, &MainWindow::showStatusText);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &MainWindow::onApplicationStateChange);
    connect(mController.data(), &ProjectController::modelFilesAdded, this, &MainWindow::onModelFilesAdded);
    connect(mController.data(), &ProjectController::modelFileLoaded, this, &MainWindow::onModelFileLoaded);
    connect(mController.data(), &ProjectController::projectLoaded, this, &MainWindow::onProjectLoaded);
    connect(mController.data(), &ProjectController::projectFileRead, this, &MainWindow::onProjectFileRead);
    mShowWhileReading.setSingleShot(true);
    connect(&mShowWhileReading, &QTimer::timeout, this, [this] {
        restoreWindowState(QString());
        show();
    });
}

MainWindow::~MainWindow()
{
    // The panes let go of the project while the window is torn down, and its undo stack announces it.
    disconnect(mModifiedConnection);
}

void MainWindow::createActions()
{
    mAddModelAction = windowAction(this, tr("Add &model..."),
                                   QStringLiteral(":/qel_tools/icons-mono-outline/addModel.svg"),
                                   tr("Add a new model"));
    mAddModelAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    connect(mAddModelAction, &QAction::triggered, this, &MainWindow::selectAndAddModels);
    mRemoveModelAction = windowAction(this, tr("&Remove model"),
                                      QStringLiteral(":/qel_tools/icons-mono-outline/removeModel.svg"),
                                      tr("Remove selected model"));
    mRemoveModelAction->setShortcut(QKeySequence(QKeySequence::Delete));
    mRemoveModelAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(mRemoveModelAction, &QAction::triggered, this, &MainWindow::removeModels);
    mTextureTypesAction = windowAction(this, tr("&Texture types"),
                                       QStringLiteral(":/qel_tools/icons-mono-outline/settings.svg"), QString());
    connect(mTextureTypesAction, &QAction::triggered, this, &MainWindow::configureTextureTypes);
    mSendFeedbackAction = windowAction(this, tr("Send feedback..."),
                                       QStringLiteral(":/qel_tools/icons-mono-outline/comments.svg"),
                                       tr("Send feedback"));
    if (GApplication* application = GApplication::instance())
        connect(mSendFeedbackAction, &QAction::triggered, application, &GApplication::showFeedbackDialog);

    const GIcon saveIcon(QStringLiteral(":/qel_tools/icons-mono-outline/save.svg"));
    saveAction()->setIcon(saveIcon);
    saveAsAction()->setIcon(saveIcon);
}

void MainWindow::createMenus()
{
    GApplication* application = GApplication::instance();
    QMenu* fileMenu = menuBar()->addMenu(tr("&File"));
    if (application)
        fileMenu->addActions(application->applicationLevelFileActions());
    createRecentFileMenu(fileMenu);
    fileMenu->addSeparator();
    fileMenu->addAction(saveAction());
    fileMenu->addAction(saveAsAction());
    fileMenu->addAction(closeAction());
    fileMenu->addSeparator();

    QMenu* edit = editMenu();
    edit->addAction(mAddModelAction);
    edit->addAction(mRemoveModelAction);

    if (application && application->windowMenu())
        menuBar()->addMenu(application->windowMenu());

    QMenu* helpMenu = menuBar()->addMenu(tr("&Help"));
    if (application)
        helpMenu->addActions(application->applicationLevelHelpActions());

    installApplicationMenuItems(fileMenu, helpMenu);
}

void MainWindow::createToolbars()
{
    mToolBar = std::make_unique<GToolBar>(QStringLiteral("Toolbar"), this);
    mToolBar->setIconSize(QSize(24, 24));
    GApplication* application = GApplication::instance();
    if (application) {
        const QList<QAction*> applicationActions = application->applicationLevelToolbarActions();
        for (QAction* action : applicationActions) {
            if (auto* gaction = qobject_cast<GAction*>(action))
                mToolBar->addAction(gaction);
        }
    }
    mToolBar->addAction(saveAction());
    mToolBar->addSeparator(false);
    mToolBar->addAction(mAddModelAction);
    mToolBar->addAction(mRemoveModelAction);
    mToolBar->addAction(mTextureTypesAction);
    mToolBar->addSeparator(true);
    if (application)
        mToolBar->addAction(application->showTutorialAction());
    mToolBar->addAction(mSendFeedbackAction);
}

void MainWindow::beginLoadingFile(const QString& fileName)
{
    // The project file is read on the pool while this window and every other one go on working; this
    // one says that it reads, and takes no edit meanwhile. Its models are read on the pool after it.
    mReadingFile = ProjectController::shownPath(fileName);
    statusBar()->show();
    statusBar()->showMessage(tr("Reading project file %1...").arg(mReadingFile));
    setEditingEnabled(false);
    mController->startLoadingProject(fileName);
    updateBusyCursor();
    // A window made for the file is shown once the read proves slow.
    if (!isVisible())
        mShowWhileReading.start(kShowReadAfterMs);
}

void MainWindow::onProjectFileRead(const QString& error, bool stopped)
{
    // A refusal is said once the events that came with the read's end are handled: a close among them
    // (the window still says that it reads) is carried out, and the refusal then asks nothing.
    if (!error.isEmpty() && keptClose() == KeptClose::None)
        QTimer::singleShot(0, this, [this, error] { endRead(error, false); });
    else
        endRead(error, stopped);
}

void MainWindow::endRead(const QString& error, bool stopped)
{
    mShowWhileReading.stop();
    mReadingFile.clear();
    const bool closing = keptClose() != KeptClose::None;
    const bool opened = error.isEmpty() && !stopped && !closing;
    if (opened) {
        mProject = mController->project();
        updateProjectInAllWidgets();
        onModelFileLoaded(0, int(mProject->graphicsModelFiles(true).size()));
    } else {
        hideStatus();
        setEditingEnabled(true);
    }
    updateBusyCursor();
    // A close heard during the read is carried out whatever the read's outcome, and asks nothing.
    if (closing) {
        if (!error.isEmpty())
            GDebug(WARN, "MainWindow") << "closed during its read:" << error;
        carryOutKeptClose();
    } else if (!error.isEmpty()) {
        // The load ends once the user has read why: a new window whose load failed closes then.
        GMessageBox::showError(tr("The project could not be opened."), Error(error), QString(), this,
                               [this, opened](int) { endLoadingFile(opened); });
        return;
    }
    endLoadingFile(opened);
}

void MainWindow::hideStatus()
{
    statusBar()->clearMessage();
    if (!mRunSummary)
        statusBar()->hide();
}

bool MainWindow::isLoadingProject() const
{
    return mController->isLoadingProject();
}

void MainWindow::onModelFileLoaded(int done, int total)
{
    statusBar()->show();
    statusBar()->showMessage(tr("Loading project: %1 of %2 models").arg(QString::number(done), QString::number(total)));
}

void MainWindow::onProjectLoaded(const QString& error)
{
    hideStatus();
    setEditingEnabled(true);
    updateProjectInAllWidgets();
    const QList<GraphicsModelFile*> files = mProject->graphicsModelFiles(true);
    if (!files.isEmpty())
        mSelection->setSelectedProperties({files.first()});
    updateBusyCursor();
    // The models that failed stay in the project, unloaded; the message lists each with its cause.
    if (!error.isEmpty())
        GMessageBox::showError(tr("Some models of the project could not be loaded."), Error(error), QString(), this);
    emit projectLoaded();
}

void MainWindow::setEditingEnabled(bool enabled)
{
    mSplitter->setEnabled(enabled);
    for (QAction* action : {static_cast<QAction*>(mAddModelAction), static_cast<QAction*>(mRemoveModelAction),
                            static_cast<QAction*>(mTextureTypesAction), static_cast<QAction*>(saveAction()),
                            static_cast<QAction*>(saveAsAction())})
        action->setEnabled(enabled);
}

void MainWindow::updateBusyCursor()
{
    if (mController->isReadingProjectFile() || mController->isLoadingProject() || mController->isAddingModelFiles())
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

bool MainWindow::saveFile(const QString& fileName)
{
    try {
        const QStringList notes = mController->saveProject(fileName);
        // Saved all the same: what the save could not keep, or a name not yet safe from a power loss.
        if (!notes.isEmpty())
            GMessageBox::warning(tr("The project was saved."), TerminalText::joinedLines(notes), this);
        return true;
    } catch (const Error& error) {
        GMessageBox::showError(tr("The project could not be saved."), error, QString(), this);
        return false;
    }
}

bool MainWindow::isModified() const
{
    return mController->isModified();
}

bool MainWindow::isUsed() const
{
    return GMainWindow::isUsed() || isAddingModels();
}

void MainWindow::updateProjectInAllWidgets()
{
    // The title's modified mark follows the project's undo stack.
    disconnect(mModifiedConnection);
    if (mProject)
        mModifiedConnection = connect(mProject->undoStack(), &QUndoStack::cleanChanged, this,
                                      &MainWindow::updateWindowTitle);
    updateWindowTitle();
    // A project whose models are still loading is shown once they are in.
    const QSharedPointer<Project> shown = mController->isLoadingProject() ? QSharedPointer<Project>() : mProject;
    mInputSidebar->setProject(shown);
    mOutputSidebar->setProject(shown);
    mCenterView->setProject(shown);
}

void MainWindow::selectAndAddModels()
{
    if (raiseOpenModalDialog())
        return;
    const auto add = bindAnswer<QStringList>(
        [this](const QStringList& files) { addModels(files); },
        tr("The models chosen were not added: the window holds another project now."));
    GFileDialog::openOpenFileNames(
        this, tr("Select one or more 3d model files"), GlobalSettings().lastModelFileImportPath(),
        QStringLiteral("3D Models (%1)").arg(QStringLiteral("*.fbx")), [add](const QStringList& files) {
            if (!files.isEmpty())
                add(files);
        });
}

void MainWindow::addModels(const QStringList& filepaths)
{
    // The files are read on a worker thread; the window stays usable and shows that it is busy until
    // they are in the project.
    try {
        mController->startAddingModelFiles(filepaths);
        updateBusyCursor();
    } catch (const Error& error) {
        showAddFailures(error.toString());
        emit modelsAdded();
    }
}

void MainWindow::addModelsNamingRefused(const QStringList& filepaths, const QList<FileError>& refused)
{
    mRefusedBesideAdd = refused;
    addModels(filepaths);
}

void MainWindow::addDroppedFiles(const QStringList& paths)
{
    QStringList models;
    QStringList projects;
    for (const QString& path : paths)
        (canOpenFile(path) && !QFileInfo(path).isDir() ? projects : models).append(path);
    if (!models.isEmpty())
        addModels(models);
    for (const QString& project : std::as_const(projects))
        theMainWindowRegistry()->openFileAskedIn(project, this);
}

void MainWindow::showAddFailures(const QString& error)
{
    const std::optional<QList<FileError>> refused = std::exchange(mRefusedBesideAdd, std::nullopt);
    if (!refused) {
        if (!error.isEmpty())
            GMessageBox::showError(tr("Some files could not be added."), Error(error), QString(), this);
        return;
    }
    // Boxes at start-up stack on each other, hiding all but the last: every file that failed is in one.
    QStringList lines;
    if (!error.isEmpty())
        lines.append(error);
    if (!refused->isEmpty())
        lines.append(FileErrorList(*refused).toString());
    if (!lines.isEmpty())
        GMessageBox::showError(tr("Some files could not be opened."), Error(lines.join(QLatin1Char('\n'))), QString(),
                               this);
}

bool MainWindow::isAddingModels() const
{
    return mController->isAddingModelFiles();
}

void MainWindow::onModelFilesAdded(const QList<GraphicsModelFile*>& added, const QString& error)
{
    updateBusyCursor();
    // The files that loaded stay in the project; the message lists the others with their causes.
    showAddFailures(error);
    if (error.isEmpty() && !added.isEmpty()) {
        // Whichever way models arrive (the dialog, a drop, the command line), the next Add dialog opens in
        // the folder of the last one.
        GlobalSettings().setLastModelFileImportPath(
            KernelPath::resolved(KernelPath::folderOf(added.last()->filename(false))));
        mInputSidebar->expandItem(added.first());
        mSelection->setSelectedProperties({added.first()});
    }
    emit modelsAdded();
}

void MainWindow::removeModels()
{
    mController->deleteSelectedModelFiles();
}

void MainWindow::configureTextureTypes()
{
    if (raiseOpenModalDialog())
        return;
    auto* dialog = new TextureTypesDialog(this, mProject);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->openDialog();
}

void MainWindow::exportModels()
{
    mController->publish();
}

RunSummary* MainWindow::runSummary()
{
    if (!mRunSummary) {
        mRunSummary = new RunSummary(this);
        statusBar()->addWidget(mRunSummary, 1);
    }
    statusBar()->show();
    return mRunSummary;
}

void MainWindow::showRunReport(const PackingReport& report)
{
    runSummary()->showReport(report);
}

void MainWindow::showRunFailure(const QString& error, bool stopped)
{
    runSummary()->showFailure(error, stopped);
}

void MainWindow::onApplicationStateChange(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive)
        mController->reloadModels();
}

void MainWindow::writeSettings(GSettings& /*settings*/) { }

void MainWindow::readSettings(GSettings& /*settings*/) { }

PackerDialog* MainWindow::runningPacker() const
{
    for (PackerDialog* dialog : findChildren<PackerDialog*>(Qt::FindDirectChildrenOnly)) {
        if (dialog->isRunning())
            return dialog;
    }
    return nullptr;
}

void MainWindow::stopReadThenClose(bool quit)
{
    mController->stopReadingProjectFile();
    if (!isVisible())
        mShowWhileReading.stop();
    statusBar()->showMessage(tr("Stopping the read of %1...").arg(mReadingFile));
    keepCloseForWork(quit ? KeptClose::Quit : KeptClose::Close);
}

bool MainWindow::closeWindow()
{
    if (!mReadingFile.isEmpty()) {
        stopReadThenClose(theMainWindowRegistry()->isAskingToQuit(this));
        return false;
    }
    // Quit from another window asks every window in turn; this one quits the program after its run.
    if (PackerDialog* run = runningPacker()) {
        run->closeAfterRun(theMainWindowRegistry()->isAskingToQuit(this) ? PackerDialog::AfterRun::Quit
                                                                         : PackerDialog::AfterRun::CloseWindow);
        return false;
    }
    return GMainWindow::closeWindow();
}

QStringList MainWindow::workDroppedByClose() const
{
    QStringList names;
    const QStringList paths = mController->modelFilesBeingAdded();
    for (const QString& path : paths)
        names.append(ProjectController::shownPath(path));
    return names;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Heard while the window says that it reads; once the read's end is heard (a refusal's box may be
    // up), a close is one as any other.
    if (!mReadingFile.isEmpty()) {
        stopReadThenClose(false);
        event->ignore();
        return;
    }
    if (PackerDialog* run = runningPacker()) {
        run->closeAfterRun(PackerDialog::AfterRun::CloseWindow);
        event->ignore();
        return;
    }
    GMainWindow::closeEvent(event);
}

} // namespace vx
