#include "qel_tools/application/GMainWindow.h"

#include "platform/desktop/BlockedWindowClose.h"
#include "platform/desktop/MacHelper.h"
#include "qel_tools/application/GApplication.h"
#include "qel_tools/application/GFileType.h"
#include "qel_tools/application/GFileTypeRegistry.h"
#include "qel_tools/application/GMainWindowRegistry.h"
#include "qel_tools/application/GRecentFileProvider.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/core/GSettings.h"
#include "qel_tools/core/KernelPath.h"
#include "qel_tools/widgets/GAction.h"
#include "qel_tools/widgets/GFileDialog.h"
#include "qel_tools/widgets/GMessageBox.h"
#include "qel_tools/widgets/GNestedLoop.h"
#include "qel_tools/widgets/WidgetText.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace vx {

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

// "<name>[*] — <program>": the place of the modified mark, and the program's name after the dash. The name
// is shown as every message shows it, its own "[*]" kept as text, so the mark stays after the name.
QString titleFor(const QString& documentName)
{
    return WidgetText::nameInTitle(documentName) + QStringLiteral("[*] ") + QChar(0x2014) + QLatin1Char(' ')
           + QGuiApplication::applicationDisplayName();
}

} // namespace

GMainWindow::GMainWindow(QWidget* parent)
    : GMainWindow(parent, false)
{
}

GMainWindow::GMainWindow(QWidget* parent, bool withStatusWidget)
    : QMainWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    if (withStatusWidget)
        setStatusBar(new QStatusBar(this));
    setContextMenuPolicy(Qt::NoContextMenu);
    createBasicActions();
    connect(qApp, &QApplication::focusChanged, this, &GMainWindow::focusChanged);
    connect(GWindowHold::notifier(), &GNestedLoopSignals::returned, this, [this](const QWidget* window) {
        if (window != this)
            return;
        // Run from the event loop, which the returned loop's caller is not inside any more, and after the
        // answer that has just started to run.
        for (std::function<void()>& next : std::exchange(mWhenLoopsReturn, {}))
            QTimer::singleShot(0, this, std::move(next));
    });
    QTimer::singleShot(0, this, &GMainWindow::mainWindowPostInit);
    // The lowest number no other untitled window has.
    const QList<GMainWindow*> others = theMainWindowRegistry()->windows();
    for (mUntitledNumber = 1;; ++mUntitledNumber) {
        const bool taken = std::any_of(others.begin(), others.end(), [this](const GMainWindow* other) {
            return other->mFileName.isEmpty() && other->mUntitledNumber == mUntitledNumber;
        });
        if (!taken)
            break;
    }
    setWindowTitle(titleFor(documentName()));
    theMainWindowRegistry()->registerWindow(this);
}

GMainWindow::~GMainWindow()
{
    // QWidget's destructor still hides the window, which moves the focus and would call focusChanged on
    // the part of the object already destroyed.
    disconnect(qApp, &QApplication::focusChanged, this, &GMainWindow::focusChanged);
    // So does the end of a hold on the window: an answer still to come to one of its dialogs is dropped as
    // QWidget's destructor deletes the dialog.
    disconnect(GWindowHold::notifier(), nullptr, this, nullptr);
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
    mSaveAsAction->setShortcuts(
        GAction::standardKeys(QKeySequence::SaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)));
    mSaveAsAction->setStatusTip(tr("Save the project under a new name"));
    connect(mSaveAsAction, &QAction::triggered, this, &GMainWindow::saveAs);

    mCloseAction = new GAction(tr("Close"), this, nullptr);
    mCloseAction->setShortcuts(QKeySequence::Close);
    mCloseAction->setStatusTip(tr("Close project"));
    connect(mCloseAction, &QAction::triggered, this, &GMainWindow::closeWindow);
}

bool GMainWindow::isUsed() const
{
    return !mFileName.isEmpty() || isModified() || isLoadingFile();
}

void GMainWindow::startLoadingFile(const QString& path)
{
    if (isLoadingFile() || path.isEmpty())
        return;
    mLoadingFileName = path;
    // An answer asked about the document the window held goes nowhere else.
    ++mDocumentId;
    beginLoadingFile(path);
}

bool GMainWindow::loadFile(const QString& /*path*/)
{
    return false;
}

void GMainWindow::beginLoadingFile(const QString& path)
{
    endLoadingFile(loadFile(path));
}

void GMainWindow::endLoadingFile(bool loaded)
{
    const QString path = std::exchange(mLoadingFileName, QString());
    if (!path.isEmpty())
        emit fileLoadEnded(path, loaded);
}

bool GMainWindow::canOpenFile(const QString& path)
{
    const GFileType* type = theFileTypeRegistry()->typeForFileName(path);
    return type && type->windowClassName() == QString::fromUtf8(metaObject()->className());
}

QString GMainWindow::documentName() const
{
    if (!mFileName.isEmpty()) {
        // A file named only by its extension (".vx3d") is named so, not by nothing.
        const QFileInfo file(mFileName);
        const QString base = file.completeBaseName();
        return base.isEmpty() ? file.fileName() : base;
    }
    return mUntitledNumber > 1 ? tr("Untitled %1").arg(mUntitledNumber) : tr("Untitled");
}

void GMainWindow::updateWindowTitle()
{
    setWindowTitle(titleFor(documentName()));
    setWindowModified(isModified());
}

void GMainWindow::setCurrentFileName(const QString& path)
{
    setWindowFilePath(path);
    mFileName = path;
    if (!path.isEmpty())
        mUntitledNumber = 0;
    updateWindowTitle();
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

void GMainWindow::save()
{
    // The save dialog up, or its answer still to come: that save is the one under way.
    if (raiseOpenModalDialog())
        return;
    if (mFileName.isEmpty()) {
        saveAs();
        return;
    }
    saveWindowState(QString());
    if (saveUnlessShownElsewhere(mFileName)) {
        updateWindowTitle();
        emit saveEnded(true);
        return;
    }
    whenNoDialogIsUp([this] { askNameToSave(mFileName, [this](bool saved) { emit saveEnded(saved); }); });
}

QString GMainWindow::saveAsStartPath() const
{
    if (!mFileName.isEmpty())
        return mFileName;
    GRecentFileProvider* recentFiles = theMainWindowRegistry()->recentFileProvider();
    const QString last = recentFiles ? recentFiles->lastFileName() : QString();
    const QDir folder(last.isEmpty() ? QDir::currentPath() : KernelPath::resolved(KernelPath::folderOf(last)));
    // The dialog offers the document's name in the folder of the last document.
    return folder.filePath(documentName());
}

void GMainWindow::saveAs()
{
    if (raiseOpenModalDialog())
        return;
    askNameToSave(saveAsStartPath(), [this](bool saved) { emit saveEnded(saved); });
}

void GMainWindow::askNameToSave(const QString& startPath, std::function<void(bool)> ended)
{
    const KeyValueList<QString> extensions = theFileTypeRegistry()->getWriteExtensions(this);
    GFileDialog::openSaveFileName(
        this, tr("Save document"), GFileDialog::withListedExtension(startPath, extensions), extensions, false, false,
        false, [this, document = mDocumentId, ended = std::move(ended)](const QString& answer) {
            // A name chosen for the document the window held then is no name for another.
            if (answer.isEmpty()
                || !answerStillApplies(document, tr("The document was not saved: the window holds another "
                                                    "document now."))) {
                ended(false);
                return;
            }
            // The window takes the name only once the document is on disk under it: a failed
            // save must not leave the title, the recent files and the next Save pointing at a
            // file that is not there. It asks again from the name chosen, once the failure
            // has been read.
            if (!saveUnlessShownElsewhere(answer)) {
                whenNoDialogIsUp([this, answer, ended] { askNameToSave(answer, ended); });
                return;
            }
            setCurrentFileName(answer);
            saveWindowState(QString());
            ended(true);
        });
}

bool GMainWindow::saveUnlessShownElsewhere(const QString& path)
{
    // One file is shown by one window: saved here too, each window's next save would write over what the
    // other saved, and the other could close without asking while its document is in no file. A plain save
    // asks as well: the name this window holds may lead, since it was given, to the file another shows.
    if (theMainWindowRegistry()->windowShowing(path, this)) {
        GMessageBox::showError(
            tr("The document was not saved."),
            FileError(tr("another window shows this file; close it there, or choose another name"), path, -1),
            QString(), this);
        return false;
    }
    return saveFile(path);
}

void GMainWindow::whenNoDialogIsUp(std::function<void()> next)
{
    QWidget* dialog = openModalDialog();
    if (!dialog && GWindowHold::isFree(this)) {
        next();
        return;
    }
    // Looked at again from the event loop once the dialog has ended, or the loops have returned and the
    // answers have been carried out.
    auto again = [this, next = std::move(next)] {
        QTimer::singleShot(0, this, [this, next] { whenNoDialogIsUp(next); });
    };
    if (!dialog)
        mWhenLoopsReturn.append(std::move(again));
    else if (auto* modal = qobject_cast<QDialog*>(dialog))
        connect(modal, &QDialog::finished, this, std::move(again), Qt::SingleShotConnection);
    else
        connect(dialog, &QObject::destroyed, this, std::move(again), Qt::SingleShotConnection);
}

QWidget* GMainWindow::openModalDialog() const
{
    const QList<QWidget*> children = findChildren<QWidget*>();
    for (QWidget* child : children) {
        if (child->isWindow() && child->isVisible() && child->windowModality() != Qt::NonModal)
            return child;
    }
    return nullptr;
}

bool GMainWindow::hasDialogOnStack() const
{
    return openModalDialog() || !GWindowHold::isFree(this);
}

bool GMainWindow::raiseOpenModalDialog() const
{
    QWidget* dialog = openModalDialog();
    if (dialog) {
        dialog->raise();
        dialog->activateWindow();
    }
    return dialog || !GWindowHold::isFree(this);
}

bool GMainWindow::answerStillApplies(quint64 documentId, const QString& dropped)
{
    if (!mClosed && documentId == mDocumentId)
        return true;
    if (!mClosed)
        showStatusText(dropped);
    return false;
}

void GMainWindow::showStatusText(const QString& text)
{
    statusBar()->show();
    statusBar()->showMessage(text);
}

bool GMainWindow::raiseCloseDialog() const
{
    if (!mCloseDialog || !mCloseDialog->isVisible())
        return false;
    mCloseDialog->raise();
    mCloseDialog->activateWindow();
    return true;
}

bool GMainWindow::closeWindow()
{
    if (mClosed)
        return true;
    // A close asked for again while the prompt (or what its answer led to) is up brings that forward:
    // its answer is the answer to this close too.
    if (isAskingToClose()) {
        if (!raiseCloseDialog())
            raiseOpenModalDialog();
        return false;
    }
    // The close or quit kept for work that has ended waits for the window's boxes (carryOutKeptClose): this
    // close is that one, and a quit asking the window now is kept in its place, to start again from here.
    if (mKeptClose != KeptClose::None) {
        if (theMainWindowRegistry()->isAskingToQuit(this))
            keepCloseForWork(KeptClose::Quit);
        raiseOpenModalDialog();
        return false;
    }
    if (openModalDialog()) {
        raiseOpenModalDialog();
        // The window system's close of the window its dialog blocks: the user asked to close this window,
        // which is done once the dialog has been answered. Other closes are over (the Close command cannot
        // come from a blocked window; a quit ends here).
        if (mWindowSystemClose)
            keepCloseUntilFree();
        return false;
    }
    if (GNestedLoop::runsOver(this)) {
        // Nothing of the loop's shows to raise: the close is carried out once it has returned, unless it
        // was the quit's, which ends at this window.
        if (!theMainWindowRegistry()->isAskingToQuit(this))
            mWhenLoopsReturn.append([this] { closeWindow(); });
        return false;
    }
    // An answer still to come is carried out first: the close then asks about what is there after it.
    if (GPendingAnswer::isPendingOver(this)) {
        keepCloseUntilFree();
        return false;
    }
    if (!isModified() && workDroppedByClose().isEmpty())
        return closeConfirmed();
    askToClose();
    return false;
}

void GMainWindow::keepCloseForWork(KeptClose close)
{
    if (close == KeptClose::Quit || mKeptClose == KeptClose::None)
        mKeptClose = close;
}

void GMainWindow::carryOutKeptClose()
{
    if (mKeptClose == KeptClose::None)
        return;
    // A box of the window that came up while the work ran (an add's failures, a failure said as the work
    // ended) is answered first: the close or quit waits for every one, the window about to close meanwhile.
    QTimer::singleShot(0, this, [this] { whenNoDialogIsUp([this] { endKeptClose(); }); });
}

void GMainWindow::endKeptClose()
{
    const KeptClose kept = std::exchange(mKeptClose, KeptClose::None);
    if (kept == KeptClose::Quit) {
        if (GApplication* application = GApplication::instance())
            application->closeAllWindowsAndQuit();
        else
            theMainWindowRegistry()->closeAllWindowsAndQuit();
        return;
    }
    if (kept == KeptClose::Close && !closeWindow() && !isAboutToClose())
        emit closeAnswered(false);
}

void GMainWindow::keepCloseUntilFree()
{
    mCloseStep = CloseStep::Kept;
    mCloseDialog = nullptr;
    whenNoDialogIsUp([this] {
        mCloseStep = CloseStep::None;
        if (close())
            emit closeAnswered(true);
        else if (!isAskingToClose())
            emit closeAnswered(false);
    });
}

bool GMainWindow::event(QEvent* event)
{
    // The window system's close of the window while its dialog blocks it (Qt drops it), closed as the Close
    // command closes, but kept until the dialog has been answered (closeWindow).
    if (event->type() == BlockedWindowClose::requestType()) {
        mWindowSystemClose = true;
        closeWindow();
        mWindowSystemClose = false;
        return true;
    }
    return QMainWindow::event(event);
}

QStringList GMainWindow::workDroppedByClose() const
{
    return {};
}

bool GMainWindow::closeConfirmed()
{
    mCloseConfirmed = true;
    const bool closed = close();
    mCloseConfirmed = false;
    return closed;
}

void GMainWindow::askToClose()
{
    // Over its window, whose document it names in its title.
    auto* box = new QMessageBox(this);
    box->setWindowModality(Qt::WindowModal);
    box->setWindowTitle(WidgetText::nameInTitle(documentName()));
    box->setIcon(QMessageBox::NoIcon);
    // Without unsaved changes the prompt asks only about the work a close would drop: nothing to save.
    const bool modified = isModified();
    box->setTextFormat(Qt::PlainText);
    box->setText(modified ? tr("The document has been modified.") : tr("Models are still being added."));
    QString question = modified ? tr("Do you want to save your changes?")
                                : tr("Do you want to close the window all the same?");
    const QStringList dropped = workDroppedByClose();
    if (!dropped.isEmpty()) {
        // Named before the answer; a long list is whole behind the details button.
        constexpr int kNamed = 10;
        QStringList named = dropped.mid(0, kNamed);
        if (dropped.size() > kNamed) {
            named.append(tr("and %1 more").arg(dropped.size() - kNamed));
            box->setDetailedText(dropped.join(QLatin1Char('\n')));
        }
        question = tr("These are still being added and will not be in the project if the window closes now:\n%1\n\n%2")
                       .arg(named.join(QLatin1Char('\n')), question);
    }
    box->setInformativeText(question);
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    box->setStandardButtons(modified ? QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel
                                     : QMessageBox::Discard | QMessageBox::Cancel);
    box->setDefaultButton(modified ? QMessageBox::Save : QMessageBox::Cancel);
    connect(box, &QDialog::finished, this, [this, box] {
        box->deleteLater();
        onClosePromptAnswered(box->standardButton(box->clickedButton()));
    });
    mCloseStep = CloseStep::Prompt;
    mCloseDialog = box;
    box->open();
}

void GMainWindow::onClosePromptAnswered(int button)
{
    switch (button) {
    case QMessageBox::Save:
        // The changes must not be lost: a save that fails or is cancelled keeps the window open.
        saveToClose();
        break;
    case QMessageBox::Discard:
        endCloseAnswer(true);
        break;
    default:
        endCloseAnswer(false);
        break;
    }
}

void GMainWindow::saveToClose()
{
    mCloseDialog = nullptr;
    const auto saveAsToClose = [this](const QString& startPath) {
        mCloseStep = CloseStep::SaveAs;
        askNameToSave(startPath, [this](bool saved) { endCloseAnswer(saved); });
    };
    if (mFileName.isEmpty()) {
        saveAsToClose(saveAsStartPath());
        return;
    }
    mCloseStep = CloseStep::Saving;
    saveWindowState(QString());
    if (saveUnlessShownElsewhere(mFileName)) {
        updateWindowTitle();
        endCloseAnswer(true);
        return;
    }
    whenNoDialogIsUp([this, saveAsToClose] { saveAsToClose(mFileName); });
}

void GMainWindow::endCloseAnswer(bool agreed)
{
    // A box of the window's own that came up meanwhile (a failure said as work under way ended) is read
    // first: the window goes once it has been answered.
    if (agreed && !mClosed && hasDialogOnStack()) {
        mCloseStep = CloseStep::Saving;
        mCloseDialog = nullptr;
        whenNoDialogIsUp([this] { endCloseAnswer(true); });
        return;
    }
    mCloseStep = CloseStep::None;
    mCloseDialog = nullptr;
    const bool closed = agreed && closeConfirmed();
    emit closeAnswered(closed);
}

void GMainWindow::closeEvent(QCloseEvent* event)
{
    // The window system's close and QWidget::close ask as the Close command does; the answer closes the
    // window later. An answer still to come is carried out first.
    if (!mCloseConfirmed
        && (isAskingToClose() || isModified() || !workDroppedByClose().isEmpty()
            || GPendingAnswer::isPendingOver(this))) {
        event->ignore();
        closeWindow();
        return;
    }
    // A dialog of the window is up, or a loop over it has not returned: its caller still runs.
    if (openModalDialog()) {
        raiseOpenModalDialog();
        event->ignore();
        return;
    }
    if (GNestedLoop::runsOver(this)) {
        event->ignore();
        closeWindow();
        return;
    }
    mClosed = true;
    delete menuWidget();
    saveWindowState(QString());
    shutdownWindow();
}

void GMainWindow::shutdownWindow() { }

void GMainWindow::createRecentFileMenu(QMenu* fileMenu)
{
    QMenu* recent = fileMenu->addMenu(tr("Open recent"));
    if (GRecentFileProvider* recentFiles = theMainWindowRegistry()->recentFileProvider())
        recentFiles->addRecentMenuActions(recent);
}

void GMainWindow::focusChanged(QWidget* /*old*/, QWidget* /*now*/) { }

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
    updateWindowTitle();
}

QMenu* GMainWindow::editMenu()
{
    if (!mEditMenu) {
        mEditMenu = menuBar()->addMenu(tr("&Edit"));
        connect(mEditMenu, &QMenu::aboutToShow, this, &GMainWindow::editMenuAboutToShow);
    }
    return mEditMenu;
}

void GMainWindow::editMenuAboutToShow() { }

void GMainWindow::installApplicationMenuItems(QMenu* fileMenu, QMenu* helpMenu)
{
    const auto* application = GApplication::instance();
    if (!application)
        return;
    if (fileMenu)
        GApplication::addApplicationEntry(fileMenu, application->quitAction());
    GApplication::addApplicationEntry(editMenu(), application->preferencesAction());
    if (!helpMenu) {
        const QList<QAction*> menus = menuBar()->actions();
        for (const QAction* action : menus) {
            if (action->menu() && action->text() == tr("&Help"))
                helpMenu = action->menu();
        }
    }
    if (!helpMenu)
        helpMenu = menuBar()->addMenu(tr("&Help"));
    GApplication::addApplicationEntry(helpMenu, application->aboutAction());
}

void GMainWindow::cascadeFrom(const QWidget* other)
{
    // About the height of a title bar, as window managers cascade.
    constexpr int step = 32;
    const QScreen* screen = other->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    QPoint place = other->pos() + QPoint(step, step);
    const QRect wanted(place, frameGeometry().size());
    if (available.isValid() && !available.contains(wanted))
        place = available.topLeft();
    move(place);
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

} // namespace vx
