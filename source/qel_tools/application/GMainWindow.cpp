#include "qel_tools/application/GMainWindow.h"

#include "qel_tools/application/GApplication.h"
#include "qel_tools/application/GFileType.h"
#include "qel_tools/application/GFileTypeRegistry.h"
#include "qel_tools/application/GMainWindowRegistry.h"
#include "qel_tools/application/GRecentFileProvider.h"
#include "qel_tools/core/GSettings.h"
#include "qel_tools/widgets/GAction.h"
#include "qel_tools/widgets/GFileDialog.h"
#include "qel_tools/widgets/menus/ApplicationMenu.h"
#include "platform/desktop/MacHelper.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QTimer>

namespace {


QList<QSplitter*> namedSplitters(const QWidget* window)
{
    QList<QSplitter*> splitters;
    for (QSplitter* splitter : window->findChildren<QSplitter*>()) {
        if (!splitter->objectName().isEmpty())
            splitters.append(splitter);
    }
    return splitters;
}

} // namespace

GMainWindow::GMainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setContextMenuPolicy(Qt::NoContextMenu);
    createBasicActions();
    connect(qApp, &QApplication::focusChanged, this, &GMainWindow::focusChanged);
    QTimer::singleShot(0, this, &GMainWindow::mainWindowPostInit);
    theMainWindowRegistry()->registerWindow(this);
}

GMainWindow::~GMainWindow()
{
    // QWidget's destructor still hides the window, which moves the focus and would call focusChanged on
    // the part of the object already destroyed.
    disconnect(qApp, &QApplication::focusChanged, this, &GMainWindow::focusChanged);
    theMainWindowRegistry()->unregisterWindow(this);
    delete mSaveAction;
    delete mSaveAsAction;
    delete mCloseAction;
}

void GMainWindow::createBasicActions()
{
    const GIcon saveIcon(QStringLiteral(":/qel_tools/icons/Icons_Save.svg"));

    mSaveAction = new GAction(saveIcon, tr("&Save project"), this, nullptr);
    mSaveAction->setShortcuts(QKeySequence::Save);
    mSaveAction->setStatusTip(tr("Save the project to disk"));
    connect(mSaveAction, &QAction::triggered, this, &GMainWindow::save);

    mSaveAsAction = new GAction(saveIcon, tr("Save &As..."), this, nullptr);
    mSaveAsAction->setShortcuts(QKeySequence::SaveAs);
    mSaveAsAction->setStatusTip(tr("Save the project under a new name"));
    connect(mSaveAsAction, &QAction::triggered, this, &GMainWindow::saveAs);

    mCloseAction = new GAction(tr("Close"), this, nullptr);
    mCloseAction->setShortcuts(QKeySequence::Close);
    mCloseAction->setStatusTip(tr("Close project"));
    connect(mCloseAction, &QAction::triggered, this, &GMainWindow::closeWindow);
}

bool GMainWindow::isUsed() const
{
    return !mFileName.isEmpty() || isModified();
}

bool GMainWindow::canOpenFile(const QString& path)
{
    const GFileType* type = theFileTypeRegistry()->typeForFileName(path);
    return type && type->windowClassName() == QString::fromUtf8(metaObject()->className());
}

void GMainWindow::setCurrentFileName(const QString& path)
{
    setWindowFilePath(path);
    mFileName = path;
    GRecentFileProvider* recentFiles = theMainWindowRegistry()->recentFileProvider();
    if (recentFiles && theFileTypeRegistry()->typeForFileName(path))
        recentFiles->addToRecentFiles(path);
}

QString GMainWindow::currentDataFormat() const
{
    return QString();
}

QString GMainWindow::windowStateGroup(const QString& name) const
{
    if (!name.isEmpty())
        return name;
    static const QRegularExpression notAlphanumeric(QStringLiteral("[^a-zA-Z0-9]"));
    return QString(mFileName).remove(notAlphanumeric);
}

void GMainWindow::saveWindowState(const QString& name)
{
    if (!isVisible())
        return;
    GSettings settings;
    settings.beginGroup(QString::fromLatin1(SettingsKeys::WindowSettingsGroup));
    settings.beginGroup(windowStateGroup(name));
    settings.setValue(SettingsKeys::WindowGeometry, saveGeometry());
    settings.setValue(SettingsKeys::WindowState, saveState(0));
    for (QSplitter* splitter : namedSplitters(this))
        settings.setValue(SettingsKeys::SplitterState, splitter->objectName(), splitter->saveState());
    writeSettings(settings);
    settings.endGroup();
    settings.endGroup();
}

void GMainWindow::restoreWindowState(const QString& name)
{
    GSettings settings;
    settings.beginGroup(QString::fromLatin1(SettingsKeys::WindowSettingsGroup));
    settings.beginGroup(windowStateGroup(name));
    restoreGeometry(settings.value(SettingsKeys::WindowGeometry));
    fitIntoScreen();
    restoreState(settings.value(SettingsKeys::WindowState), 0);
    readSettings(settings);
    for (QSplitter* splitter : namedSplitters(this)) {
        if (settings.contains(SettingsKeys::SplitterState.name(splitter->objectName())))
            splitter->restoreState(settings.value(SettingsKeys::SplitterState, splitter->objectName()));
    }
    settings.endGroup();
    settings.endGroup();
    if (!isVisible()) {
        // Showing once lets the restored layout take effect before the window is first shown.
        setVisible(true);
        setVisible(false);
    }
}

bool GMainWindow::save()
{
    if (mFileName.isEmpty())
        return saveAs();
    saveWindowState(QString());
    if (saveFile(mFileName))
        return true;
    return saveAs();
}

bool GMainWindow::saveAs()
{
    QString startPath = mFileName;
    if (startPath.isEmpty()) {
        GRecentFileProvider* recentFiles = theMainWindowRegistry()->recentFileProvider();
        const QString last = recentFiles ? recentFiles->lastFileName() : QString();
        startPath = last.isEmpty() ? QDir::currentPath() : QFileInfo(last).absolutePath();
    }
    for (;;) {
        const QString answer = GFileDialog::getSaveFileName(this, tr("Save document"), startPath,
                                                            theFileTypeRegistry()->getWriteExtensions(this),
                                                            false, false, false);
        if (answer.isEmpty())
            return false;
        // The window takes the name only once the document is on disk under it: a failed save must
        // not leave the title, the recent files and the next Save pointing at a file that is not there.
        if (saveFile(answer)) {
            setCurrentFileName(answer);
            saveWindowState(QString());
            return true;
        }
        startPath = answer;
    }
}

bool GMainWindow::closeWindow()
{
    mCloseConfirmed = confirmCloseWindowIfModified();
    if (!mCloseConfirmed)
        return false;
    close();
    return mCloseConfirmed;
}

bool GMainWindow::confirmCloseWindowIfModified()
{
    if (!isModified())
        return true;
    QMessageBox box;
    box.setIcon(QMessageBox::NoIcon);
    box.setText(tr("The document has been modified."));
    box.setInformativeText(tr("Do you want to save your changes?"));
    box.setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Save);
    switch (box.exec()) {
    case QMessageBox::Save:
        // The changes must not be lost: a save that fails or is cancelled keeps the window open.
        return save();
    case QMessageBox::Discard:
        return true;
    default:
        return false;
    }
}

void GMainWindow::closeEvent(QCloseEvent* event)
{
    if (!mCloseConfirmed && !confirmCloseWindowIfModified()) {
        event->ignore();
        return;
    }
    delete menuWidget();
    saveWindowState(QString());
    shutdownWindow();
}

void GMainWindow::shutdownWindow()
{
}

void GMainWindow::createRecentFileMenu(QMenu* fileMenu)
{
    QMenu* recent = fileMenu->addMenu(tr("Open recent"));
    if (GRecentFileProvider* recentFiles = theMainWindowRegistry()->recentFileProvider())
        recentFiles->addRecentMenuActions(recent);
}

void GMainWindow::focusChanged(QWidget* /*old*/, QWidget* /*now*/)
{
}

void GMainWindow::showRaiseActivateWindow()
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void GMainWindow::mainWindowPostInit()
{
    MacHelper::makeLionWindowFullScreen(this);
}

QMenu* GMainWindow::editMenu()
{
    if (!mEditMenu) {
        mEditMenu = menuBar()->addMenu(tr("&Edit"));
        connect(mEditMenu, &QMenu::aboutToShow, this, &GMainWindow::editMenuAboutToShow);
    }
    return mEditMenu;
}

void GMainWindow::editMenuAboutToShow()
{
}

void GMainWindow::installApplicationMenuItems(QMenu* /*fileMenu*/, QMenu* /*helpMenu*/)
{
    // The desktop has no menu shared by all windows, so each window carries the application menu.
    const auto* application = GApplication::instance();
    if (!application)
        return;
    const QList<QAction*> actions = application->applicationMenuActions();
    for (QAction* action : actions)
        ApplicationMenu::addMenuItem(this, action);
}

void GMainWindow::fitIntoScreen()
{
    // A state saved on a larger monitor would otherwise reopen the window beyond the screen's edges.
    const QScreen* screen = this->screen();
    if (!screen || isMaximized() || isFullScreen())
        return;
    if (!screen->availableGeometry().contains(frameGeometry()))
        resizeHonoringScreenDimensions(width(), height());
}

void GMainWindow::resizeHonoringScreenDimensions(int width, int height)
{
    QScreen* screen = this->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const int newWidth = qMin(width, available.width() - 20);
    const int newHeight = qMin(height, available.height() - 20);
    const int centreX = (available.left() + available.left() + available.width() - 1) / 2;
    const int centreY = (available.top() + available.top() + available.height() - 1) / 2;
    setGeometry(centreX - (newWidth - 1) / 2, centreY - (newHeight - 1) / 2, newWidth, newHeight);
}
