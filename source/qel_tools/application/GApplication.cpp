#include "qel_tools/application/GApplication.h"

#include "platform/desktop/BlockedWindowClose.h"
#include "platform/desktop/CrashHandler.h"
#include "platform/desktop/MacHelper.h"
#include "qel_tools/app/GFileAssociationHandler.h"
#include "qel_tools/app/GUrlProvider.h"
#include "qel_tools/application/GFileType.h"
#include "qel_tools/application/GFileTypeRegistry.h"
#include "qel_tools/application/GMainWindow.h"
#include "qel_tools/application/GMainWindowRegistry.h"
#include "qel_tools/core/DependencyRegistry.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/core/GCommandLine.h"
#include "qel_tools/core/GLogServer.h"
#include "qel_tools/core/GSettings.h"
#include "qel_tools/core/GTranslationLoader.h"
#include "qel_tools/core/KernelPath.h"
#include "qel_tools/core/TerminalText.h"
#include "qel_tools/widgets/GAction.h"
#include "qel_tools/widgets/GFileDialog.h"
#include "qel_tools/widgets/GIcon.h"
#include "qel_tools/widgets/menus/ApplicationMenu.h"
#include "qel_tools/widgets/style/QelMacStyle.h"

#include <QColorDialog>
#include <QDesktopServices>
#include <QDir>
#include <QFileOpenEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTimer>

#include <cstdlib>
#include <exception>

namespace vx {

namespace {

QSharedPointer<QObject> objectForRole(const QString& role)
{
    const ConstructorBase* entry = theDependencyRegistry()->constructorForRole(role);
    if (const auto* constructor = dynamic_cast<const ConstructorP1<QObject, QObject*>*>(entry))
        return constructor->newObject(nullptr);
    if (const auto* instance = dynamic_cast<const ConcreteInstance<QObject>*>(entry))
        return instance->instance();
    return {};
}

QString supportLine()
{
    const QString address = GApplication::supportEmailAddress();
    return GApplication::tr("Please report to ")
           + QStringLiteral("<a href=\"mailto:%1\">%1</a>").arg(address.toHtmlEscaped());
}

} // namespace

const QString GApplication::di_Updater = QStringLiteral("GApplication::Updater");
const QString GApplication::di_CrashReporter = QStringLiteral("GApplication::CrashReporter");

GApplication::GApplication(int& argc, char** argv, const char* applicationName, const char* organizationName,
                           const QString& shortName, bool noDocuments)
    : QApplication(argc, argv)
    , GApplicationAddons(QString::fromUtf8(applicationName), shortName)
    , mNoDocuments(noDocuments)
{
    // The program's entry point parses the command line before the application object exists; a program
    // that did not gets it parsed here, before the current folder changes, so that files come out absolute.
    GCommandLine* commandLine = GCommandLine::instance();
    if (!commandLine->isParsed())
        commandLine->parse(arguments());
    const QStringList filesToOpen = commandLine->files();

    setApplicationName(QString::fromUtf8(applicationName));
    setApplicationVersion(versionNumber());
    setApplicationDisplayName(QString::fromUtf8(applicationName));
    setOrganizationName(QString::fromUtf8(organizationName));
    // The crash log the handler leaves is what the crash report of the next start offers.
    if (!CrashHandler::install(QCoreApplication::applicationName()))
        qWarning("Crash handler not installed: no crash logs will be written");

    GTranslationLoader::instance()->setTranslations(this);
    installNativeEventFilter(this);
    // A window that a dialog blocks still hears its close button (the run's window says why it waits).
    BlockedWindowClose::installOnX11();
    setStyle(new QelMacStyle(this));
    MacHelper::disableAutomaticWindowTabbing();
    connect(this, &GApplication::criticalError, this, &GApplication::displayCriticalError);

    if (commandLine->isSet(GCommandLine::ReportCrashOption)) {
        // Done, status 0, once a crash log not offered before has been offered (the answer is the user's) or
        // there is none, which is said: else nothing would show what happened. A program that registered no
        // crash reporter cannot do it.
        const QSharedPointer<QObject> reporter = objectForRole(di_CrashReporter);
        bool offered = false;
        if (!reporter
            || !QMetaObject::invokeMethod(reporter.data(), "presentDialogIfCrashed", Qt::DirectConnection,
                                          Q_RETURN_ARG(bool, offered))) {
            TerminalText::print(stderr, {tr("This program offers no crash reports")});
            std::exit(1);
        }
        if (!offered)
            TerminalText::print(stdout, {tr("No new crash log to report")});
        std::exit(0);
    }

    mUpdater = objectForRole(di_Updater);
    MacHelper::registerDockClick();
    setDefaultDirectory();
    setQuitOnLastWindowClosed(false);
    // "Quit" in every window's application menu goes through the close prompts of all documents.
    ApplicationMenu::setQuitHandler([this] { closeAllWindowsAndQuit(); });
    createApplicationLevelActions();

    GMainWindowRegistry* registry = theMainWindowRegistry();
    registry->setRecentFileProvider(&mRecentFileProvider);
    connect(registry, &GMainWindowRegistry::fileOpenRequest, this, &GApplication::fileOpenRequest);
    connect(registry, &GMainWindowRegistry::windowListChanged, this, &GApplication::quitWhenLastWindowCloses);
    connect(registry, &GMainWindowRegistry::requestCarriedOut, this, &GApplication::quitWhenLastWindowCloses);
    if (!mNoDocuments) {
        connect(&mRecentFileProvider, &GRecentFileProvider::loadFile, this, &GApplication::openFile);
        connect(&mRecentFileProvider, &GRecentFileProvider::fileListRefreshed, this,
                &GApplication::recentFileListRefreshed);
        mRecentFileProvider.updateRecentFileActions({});
        recentFileListRefreshed();
        mWindowMenu = new QMenu(tr("&Window"));
        connect(mWindowMenu, &QMenu::aboutToShow, this, &GApplication::updateWindowMenu);
        connect(registry, &GMainWindowRegistry::windowListChanged, this, &GApplication::updateWindowMenu);
    }

    GSettings settings;
    mFirstStart = settings.getAndSetFirstStart();

    QTimer::singleShot(0, this, &GApplication::createApplicationLevelMenuBar);

    for (const QString& file : filesToOpen)
        openFile(file);
}

GApplication::~GApplication()
{
    removeNativeEventFilter(this);
    ApplicationMenu::setQuitHandler(nullptr);
    theMainWindowRegistry()->setRecentFileProvider(nullptr);
    delete mMenuBar;
    delete mWindowMenu;
    delete mDockMenu;
}

GApplication* GApplication::instance()
{
    return qobject_cast<GApplication*>(QCoreApplication::instance());
}

GMainWindow* GApplication::currentWindow() const
{
    return GMainWindowRegistry::currentWindow();
}

void GApplication::registerMainWindow(GMainWindow* window)
{
    theMainWindowRegistry()->registerWindow(window);
}

void GApplication::unregisterMainWindow(GMainWindow* window)
{
    theMainWindowRegistry()->unregisterWindow(window);
}

int GApplication::mainWindowCount() const
{
    return theMainWindowRegistry()->count();
}

GMainWindow* GApplication::newFile(const QString& fileName)
{
    return theMainWindowRegistry()->newFile(fileName);
}

void GApplication::openFile(const QString& fileName)
{
    if (mStartingUp) {
        mPendingOpenRequests.append(fileName);
        return;
    }
    // A request that arrives while the user answers an application-modal dialog is dropped; a dialog
    // modal to one window leaves the others, and opening a new one, free.
    if (QWidget* modal = activeModalWidget(); modal && modal->windowModality() == Qt::ApplicationModal)
        return;
    theMainWindowRegistry()->openFile(fileName);
}

void GApplication::finalizeStartup()
{
    processEvents();
    mStartingUp = false;
    const QStringList pending = std::exchange(mPendingOpenRequests, {});
    for (const QString& fileName : pending)
        openFile(fileName);
}

void GApplication::closeAllWindowsAndQuit()
{
    {
        // Creating and dropping a colour dialog keeps its shared panel from outliving the windows.
        QColorDialog dialog;
        dialog.setOption(QColorDialog::NoButtons);
        dialog.setCurrentColor(Qt::white);
    }
    theMainWindowRegistry()->closeAllWindowsAndQuit();
}

void GApplication::quitProgram()
{
    closeAllWindowsAndQuit();
}

void GApplication::quitWhenLastWindowCloses()
{
    // There is no dock to bring a window back, so the program ends with its last document window, once no
    // request waits to open a file in a window of its own.
    const GMainWindowRegistry* registry = theMainWindowRegistry();
    if (!mStartingUp && registry->count() == 0 && !registry->hasWaitingRequests())
        QCoreApplication::quit();
}

void GApplication::onClickOnDock()
{
    if (mStartingUp)
        return;
    bool found = false;
    for (QWidget* widget : topLevelWidgets()) {
        if (auto* window = qobject_cast<GMainWindow*>(widget)) {
            window->showRaiseActivateWindow();
            found = true;
        }
    }
    if (!found)
        newDocument();
}

void GApplication::handleDockClick()
{
    MacHelper::registerDockClick();
}

bool GApplication::currentWindowIsLoading() const
{
    const GMainWindow* current = currentWindow();
    return current && current->isLoadingFile();
}

bool GApplication::currentWindowIsInUse() const
{
    const GMainWindow* current = currentWindow();
    return current && current->raiseOpenModalDialog();
}

void GApplication::newDocument()
{
    // The commands of a window that is loading a document start nothing meanwhile.
    if (currentWindowIsLoading())
        return;
    // A new window opens down and right of the active one (or of the last one shown), not over it.
    QWidget* from = currentWindow();
    const QList<GMainWindow*> windows = theMainWindowRegistry()->windows();
    for (auto it = windows.rbegin(); !from && it != windows.rend(); ++it) {
        if ((*it)->isVisible())
            from = *it;
    }
    if (GMainWindow* window = newFile(QString())) {
        if (from)
            window->cascadeFrom(from);
        window->show();
    }
}

void GApplication::openDocument()
{
    if (currentWindowIsLoading() || currentWindowIsInUse())
        return;
    const QString last = mRecentFileProvider.lastFileName();
    const QString start = last.isEmpty() ? QString() : KernelPath::resolved(KernelPath::absolute(last));
    GFileDialog::openOpenFileName(currentWindow(), tr("Open file"), start, theFileTypeRegistry()->getReadExtensions(),
                                  false, true, [this](const QString& fileName) {
                                      if (!fileName.isEmpty())
                                          openFile(fileName);
                                  });
}

void GApplication::displayCriticalError(const QString& message)
{
    // The last resort keeps its own box: its text is rich, with the support address as a link.
    auto* box = new QMessageBox(QMessageBox::Critical, tr("Critical Exception"), message, QMessageBox::Ok,
                                currentWindow());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::RichText);
    box->open();
}

bool GApplication::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Close:
        closeAllWindowsAndQuit();
        event->ignore();
        return true;
    case QEvent::ApplicationActivate:
        emit activate();
        break;
    case QEvent::FileOpen:
        openFile(static_cast<QFileOpenEvent*>(event)->file());
        return true;
    default:
        break;
    }
    return QApplication::event(event);
}

bool GApplication::notify(QObject* receiver, QEvent* event)
{
    // File names and model names can carry markup, so every text from an error is escaped before it
    // reaches the rich-text box.
    try {
        return QApplication::notify(receiver, event);
    } catch (const Error& error) {
        emit criticalError(tr("Caught unhandled error:<br/>%1<br/>").arg(error.toString().toHtmlEscaped())
                           + supportLine());
    } catch (const std::exception& exception) {
        emit criticalError(
            tr("Caught unhandled exception:<br/>%1<br/>").arg(QString::fromUtf8(exception.what()).toHtmlEscaped())
            + supportLine());
    } catch (...) {
        theLogServer()->logMessage("GApplication", CRIT,
                                   tr("Caught unhandled exception of unknown type. Please report to ")
                                       + supportEmailAddress());
    }
    return false;
}

bool GApplication::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result)
{
    GFileAssociationHandler* handler = fileAssocHandler();
    return handler ? handler->nativeEventFilter(eventType, message, result) : false;
}

void GApplication::setDefaultDirectory()
{
    const QStringList homes = QStandardPaths::standardLocations(QStandardPaths::HomeLocation);
    if (!homes.isEmpty())
        QDir::setCurrent(homes.first());
}

QString GApplication::versionNumber()
{
    return QStringLiteral("1.1.0");
}

QString GApplication::supportEmailAddress()
{
    return QStringLiteral("support@vellumix3d.com");
}

} // namespace vx
