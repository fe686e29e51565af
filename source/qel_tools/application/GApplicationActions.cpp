// The application object's commands: the actions every window shares, the menu bar shown while no
// document window is active, the Window menu, the dock menu and the Help commands. As in other Linux
// programs there is no menu named after the program: Quit ends File, Preferences sits in Edit and About
// ends Help.
#include "qel_tools/application/GApplication.h"

#include "qel_tools/app/GUrlProvider.h"
#include "qel_tools/application/About.h"
#include "qel_tools/application/GMainWindow.h"
#include "qel_tools/application/GMainWindowRegistry.h"
#include "qel_tools/widgets/GAction.h"
#include "qel_tools/widgets/GIcon.h"
#include "qel_tools/widgets/GMessageBox.h"
#include "qel_tools/widgets/WidgetText.h"

#include <QMenu>
#include <QMenuBar>

#include <csignal>

namespace vx {

namespace {

// The application is the action's parent and deletes it, so menus only borrow these actions. The
// handlers are member pointers, and for a virtual slot such as showPreferences() the call lands in
// the derived program's override.
GAction* makeAction(GApplication* application, const QString& text, const QString& statusTip, const QString& icon,
                    void (GApplication::*handler)())
{
    auto* action = new GAction(application);
    action->setText(text);
    if (!icon.isEmpty())
        action->setIcon(GIcon(icon));
    action->setStatusTip(statusTip);
    // Qt's default role picks entries by their text on macOS and moves them to the application
    // menu. NoRole leaves an action where it was added; Preferences and About get their own roles
    // after this returns.
    action->setMenuRole(QAction::NoRole);
    QObject::connect(action, &QAction::triggered, application, handler);
    return action;
}

// Returns a reference to one flag for the whole process, so allowCrashSwitch() sets the same value
// that showAbout() reads. A build with VX_WITH_CRASH_SWITCH defined starts with it on.
bool& crashSwitchAllowed()
{
#if defined(VX_WITH_CRASH_SWITCH)
    static bool allowed = true;
#else
    static bool allowed = false;
#endif
    return allowed;
}

} // namespace

// Needs no application object, as the flag is static. It must run before the About command is used
// to have an effect on it.
void GApplication::allowCrashSwitch()
{
    crashSwitchAllowed() = true;
}

// The constructor calls this once, after setting the application name, which the About text takes
// in, and before recentFileListRefreshed() and the menu bar, which put these pointers into menus.
void GApplication::createApplicationLevelActions()
{
    mNewAction = makeAction(this, tr("&New project"), tr("Create a new project"),
                            QStringLiteral(":/qel_tools/icons/Icons_New.svg"), &GApplication::newDocument);
    mNewAction->setShortcut(QKeySequence::New);
    mOpenAction = makeAction(this, tr("&Open project..."), tr("Open an existing project"),
                             QStringLiteral(":/qel_tools/icons/Icons_Open.svg"), &GApplication::openDocument);
    mOpenAction->setShortcut(QKeySequence::Open);
    mPreferencesAction = makeAction(this, tr("Preferences..."), tr("Preferences"), QString(),
                                    &GApplication::showPreferences);
    mPreferencesAction->setMenuRole(QAction::PreferencesRole);
    mPreferencesAction->setShortcuts(
        GAction::standardKeys(QKeySequence::Preferences, QKeySequence(Qt::CTRL | Qt::Key_Comma)));
    mQuitAction = makeAction(this, tr("&Quit"), tr("Close every window and quit"), QString(),
                             &GApplication::quitProgram);
    mQuitAction->setObjectName(QStringLiteral("quitAction"));
    mQuitAction->setShortcuts(GAction::standardKeys(QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q)));
    mAboutAction = makeAction(this, tr("&About %1").arg(applicationName()), tr("Show the application's About box"),
                              QString(), &GApplication::showAbout);
    mAboutAction->setMenuRole(QAction::AboutRole);
    mDocumentationAction = makeAction(this, tr("Documentation..."), tr("Documentation"), QString(),
                                      &GApplication::showDocumentation);
    mDocumentationAction->setObjectName(QStringLiteral("documentation"));
    mTutorialsAction = makeAction(this, tr("Tutorials..."), tr("Tutorials"),
                                  QStringLiteral(":/qel_tools/icons/Icons_Tutorials.svg"),
                                  &GApplication::showTutorials);
    mLicenseAction = makeAction(this, tr("License Agreements..."), tr("License Agreements"), QString(),
                                &GApplication::showLicenseAgreements);
    mAcknowledgementsAction = makeAction(this, tr("Acknowledgements..."), tr("Acknowledgements"), QString(),
                                         &GApplication::showAcknowledgements);
    mFeedbackAction = makeAction(this, tr("Send feedback ..."), tr("Send feedback, feature requests, bug reports"),
                                 QString(), &GApplication::showFeedbackDialog);
    mFeedbackAction->setObjectName(QStringLiteral("feedback"));
    mUpdateAction = makeAction(this, tr("Check for updates ..."), tr("Check for updates"), QString(),
                               &GApplication::updateCheck);
}

QList<QAction*> GApplication::applicationMenuActions() const
{
    return {mAboutAction, mPreferencesAction};
}

// In a program without documents the New and Open actions still exist; they are just not offered
// here.
QList<QAction*> GApplication::applicationLevelFileActions() const
{
    if (mNoDocuments)
        return {};
    return {mNewAction, mOpenAction};
}

QList<QAction*> GApplication::applicationLevelHelpActions() const
{
    return {mDocumentationAction,    mTutorialsAction, mLicenseAction,
            mAcknowledgementsAction, mFeedbackAction,  mUpdateAction};
}

// Goes through the virtual call, so a program that overrides the file actions changes its toolbar
// actions with them.
QList<QAction*> GApplication::applicationLevelToolbarActions() const
{
    return applicationLevelFileActions();
}

// Runs from a zero-delay timer set in the constructor. By then the derived object is complete, so
// the virtual action lists come from its overrides; called inside the constructor they would come
// from this class. A second call changes nothing.
void GApplication::createApplicationLevelMenuBar()
{
    if (mMenuBar)
        return;
    // Has no parent widget, so the destructor deletes it.
    mMenuBar = new QMenuBar(nullptr);
    mMenuBar->setNativeMenuBar(true);

    QMenu* fileMenu = mMenuBar->addMenu(tr("&File"));
    fileMenu->addActions(applicationLevelFileActions());
    if (!mNoDocuments) {
        QMenu* recent = fileMenu->addMenu(tr("Open recent"));
        mRecentFileProvider.addRecentMenuActions(recent);
    }
    addApplicationEntry(fileMenu, mQuitAction);
    addApplicationEntry(mMenuBar->addMenu(tr("&Edit")), mPreferencesAction);
    // mWindowMenu is created only when the program has documents, hence the same test. The menu
    // bar does not take ownership of it, and the destructor deletes it separately.
    if (!mNoDocuments)
        mMenuBar->addMenu(mWindowMenu);
    QMenu* helpMenu = mMenuBar->addMenu(tr("&Help"));
    helpMenu->addActions(applicationLevelHelpActions());
    addApplicationEntry(helpMenu, mAboutAction);
}

// Compares action pointers, not texts. A File menu holding New, Open and Open recent gets a
// separator and then Quit; an empty Edit menu gets Preferences alone, and a menu already ending in
// a separator gets no second one.
void GApplication::addApplicationEntry(QMenu* menu, QAction* action)
{
    if (menu->actions().contains(action))
        return;
    if (!menu->isEmpty() && !menu->actions().constLast()->isSeparator())
        menu->addSeparator();
    menu->addAction(action);
}

// Rebuilds the list each time the menu is about to show and whenever the registry's window list
// changes. Without documents there is no menu to fill.
void GApplication::updateWindowMenu()
{
    if (!mWindowMenu)
        return;
    // Deleting an action also takes it out of the menu, so entries added by others stay. The list
    // must be cleared straight after, or the next rebuild would delete the same actions twice.
    qDeleteAll(mWindowMenuActions);
    mWindowMenuActions.clear();
    GMainWindow* active = currentWindow();
    const QList<GMainWindow*> windows = theMainWindowRegistry()->windows();
    for (GMainWindow* window : windows) {
        auto* action = new GAction(mWindowMenu);
        action->setText(WidgetText::nameInAction(window->documentName()));
        // With no active window no entry is checked. Choosing a checkable entry toggles its mark,
        // which the rebuild before the next showing sets right.
        if (window == active) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        // With the window as receiver, the connection ends when the window is destroyed, even if
        // its entry is still in the menu.
        connect(action, &QAction::triggered, window, &GMainWindow::showRaiseActivateWindow);
        mWindowMenu->addAction(action);
        mWindowMenuActions.append(action);
    }
}

// Builds a fresh menu and then swaps it in. With three recent actions of which one is hidden, it
// holds two files, a separator, New and Open; with none visible it starts at New.
void GApplication::recentFileListRefreshed()
{
    // No dock on this platform: the menu is kept so that its contents can still be asked for.
    auto* menu = new QMenu;
    bool any = false;
    const QList<GAction*> recent = mRecentFileProvider.recentFileActions();
    for (GAction* action : recent) {
        if (action->isVisible()) {
            menu->addAction(action);
            any = true;
        }
    }
    if (any)
        menu->addSeparator();
    menu->addAction(mNewAction);
    menu->addAction(mOpenAction);
    // Null on the first call, which delete accepts. The old menu goes without its New and Open
    // actions, as the application owns those.
    delete mDockMenu;
    mDockMenu = menu;
}

void GApplication::showAbout()
{
    // Lets a tester try out the crash report: the next start finds the crash log this leaves.
    if (crashSwitchAllowed() && qEnvironmentVariable("qel_trigger_crash") == QLatin1String("true"))
        std::raise(SIGSEGV);
    // Over the window it was asked from, like every other dialog; a window whose dialog is up, or whose
    // answer is still to come, raises that instead.
    if (currentWindowIsInUse())
        return;
    // open() returns at once while the box is still showing, so the box lives on the heap and
    // deletes itself when closed.
    auto* about = new About(currentWindow());
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->open();
}

// This and the next three slots ask the URL provider at each call, so nothing is cached here. They
// are virtual, and a program can replace any of them without touching the action.
void GApplication::showDocumentation()
{
    GMessageBox::openWebPage(urlProvider()->documentationUrl(), currentWindow());
}

void GApplication::showTutorials()
{
    GMessageBox::openWebPage(urlProvider()->tutorialsUrl(false, QString()), currentWindow());
}

void GApplication::showLicenseAgreements()
{
    GMessageBox::openWebPage(urlProvider()->licenseAgreementUrl(), currentWindow());
}

void GApplication::showAcknowledgements()
{
    GMessageBox::openWebPage(urlProvider()->acknowledgementsUrl(), currentWindow());
}

} // namespace vx
