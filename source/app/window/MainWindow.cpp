#include "app/window/MainWindow.h"

#include "project/GlobalSettings.h"
#include "qel_tools/application/GApplication.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/widgets/GAction.h"
#include "qel_tools/widgets/GFileDialog.h"
#include "qel_tools/widgets/GIcon.h"
#include "qel_tools/widgets/GToolBar.h"
#include "qel_tools/widgets/menus/ApplicationMenu.h"
#include "qel_tools/widgets/style/GWidgetStyles.h"

#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QShortcut>
#include <QSplitter>
#include <QToolBar>

namespace {

GAction* windowAction(MainWindow* window, const QString& text, const QString& icon, const QString& statusTip)
{
    auto* action = new GAction(GIcon(icon), text, window, nullptr);
    action->setStatusTip(statusTip);
    return action;
}

QWidget* placeholderPane(QWidget* parent, const QString& name)
{
    auto* pane = new QWidget(parent);
    pane->setObjectName(name);
    return pane;
}

} // namespace

MainWindow::MainWindow()
    : GMainWindow(nullptr)
{
    mSplitter = new QSplitter(Qt::Horizontal, this);
    mSplitter->setChildrenCollapsible(false);
    mSplitter->setStyleSheet(GWidgetStyles::MainWindow_SplitterStyle);
    mSplitter->setObjectName(QStringLiteral("MainWindowSplitter"));
    setCentralWidget(mSplitter);

    createActions();
    createMenus();
    createToolbars();

    mInputSidebar = placeholderPane(this, QStringLiteral("InputSidebar"));
    mSplitter->addWidget(mInputSidebar);
    mSplitter->setStretchFactor(0, 0);
    // Delete removes model files only while the keyboard focus is in the model tree's pane.
    auto* deleteShortcut = new QShortcut(QKeySequence(Qt::Key_Delete), mInputSidebar);
    deleteShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(deleteShortcut, &QShortcut::activated, this, &MainWindow::removeModels);

    mCenterView = placeholderPane(this, QStringLiteral("CenterView"));
    mSplitter->addWidget(mCenterView);
    mSplitter->setStretchFactor(1, 100);

    mOutputSidebar = placeholderPane(this, QStringLiteral("OutputSidebar"));
    mSplitter->addWidget(mOutputSidebar);
    mSplitter->setStretchFactor(2, 0);

    resize(1200, 700);
    restoreWindowState(QString());

    connect(qApp, &QGuiApplication::applicationStateChanged, this, &MainWindow::onApplicationStateChange);
}

MainWindow::~MainWindow() = default;

void MainWindow::createActions()
{
    mAddModelAction = windowAction(this, tr("Add &model..."), QStringLiteral(":/qel_tools/icons-mono-outline/addModel.svg"),
                                   tr("Add a new model"));
    connect(mAddModelAction, &QAction::triggered, this, &MainWindow::selectAndAddModels);
    mRemoveModelAction = windowAction(this, tr("&Remove model"),
                                      QStringLiteral(":/qel_tools/icons-mono-outline/removeModel.svg"),
                                      tr("Remove selected model"));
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
    // The desktop has no global application menu: each window's bar starts with one of its own.
    if (application) {
        const QList<QAction*> applicationActions = application->applicationMenuActions();
        for (QAction* action : applicationActions)
            ApplicationMenu::addMenuItem(this, action);
    }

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

    menuBar()->addMenu(tr("&View"));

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

bool MainWindow::loadFile(const QString& fileName)
{
    Q_UNUSED(fileName);
    return false;
}

bool MainWindow::saveFile(const QString& fileName)
{
    Q_UNUSED(fileName);
    return false;
}

bool MainWindow::isModified() const
{
    return false;
}

void MainWindow::updateProjectInAllWidgets()
{
}

void MainWindow::selectAndAddModels()
{
    const QStringList files = GFileDialog::getOpenFileNames(
        this, tr("Select one or more 3d model files"), GlobalSettings().lastModelFileImportPath(),
        QStringLiteral("3D Models (%1)").arg(QStringLiteral("*.fbx")), nullptr, QFileDialog::Options());
    if (files.isEmpty())
        return;
    GlobalSettings().setLastModelFileImportPath(QFileInfo(files.first()).absolutePath());
    addModels(files);
}

void MainWindow::addModels(const QStringList& filepaths)
{
    Q_UNUSED(filepaths);
}

void MainWindow::removeModels()
{
}

void MainWindow::configureTextureTypes()
{
}

void MainWindow::exportModels()
{
}

void MainWindow::onApplicationStateChange(Qt::ApplicationState state)
{
    Q_UNUSED(state);
}

void MainWindow::writeSettings(GSettings& /*settings*/)
{
}

void MainWindow::readSettings(GSettings& /*settings*/)
{
}
