#pragma once

#include "qel_tools/app/GApplicationAddons.h"
#include "qel_tools/application/GRecentFileProvider.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QSharedPointer>
#include <QStringList>

class QAction;
class QMenu;
class QMenuBar;

namespace vx {

class GAction;
class GMainWindow;

// The framework's application object. A program derives its own from it, registers its document
// types, creates its first window from a zero-delay step and then calls finalizeStartup(). File-open
// requests made before that (command-line arguments, file-open events) wait in a queue; afterwards
// they go through the window registry. An exception escaping an event handler becomes a critical
// message box instead of ending the program.
class GApplication : public QApplication, public GApplicationAddons, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    GApplication(int& argc, char** argv, const char* applicationName, const char* organizationName,
                 const QString& shortName, bool noDocuments);
    ~GApplication() override;

    static GApplication* instance();

    GMainWindow* currentWindow() const;
    // The active window has a dialog up (raised) or an answer of one still to come: a command of the
    // application opens no dialog over it now (GMainWindow::raiseOpenModalDialog).
    bool currentWindowIsInUse() const;
    void registerMainWindow(GMainWindow* window);
    void unregisterMainWindow(GMainWindow* window);
    int mainWindowCount() const;
    bool isFirstStart() const { return mFirstStart; }
    bool isStartingUp() const { return mStartingUp; }
    GRecentFileProvider* recentFileProvider() { return &mRecentFileProvider; }
    QMenu* windowMenu() const { return mWindowMenu; }
    QMenuBar* menuBar() const { return mMenuBar; }
    QMenu* dockMenu() const { return mDockMenu; }
    GAction* newAction() const { return mNewAction; }
    GAction* openAction() const { return mOpenAction; }
    GAction* showTutorialAction() const { return mTutorialsAction; }
    GAction* aboutAction() const { return mAboutAction; }
    GAction* preferencesAction() const { return mPreferencesAction; }
    GAction* quitAction() const { return mQuitAction; }

    GMainWindow* newFile(const QString& fileName);
    void finalizeStartup();
    // What a click on the program's dock icon does: brings the document windows forward, or opens a new
    // document when there is none. Linux has no dock, so nothing calls it but tests.
    void onClickOnDock();
    // Installs the dock-click handler again; harmless to repeat (and nothing to install on Linux).
    void handleDockClick();

    virtual QList<QAction*> applicationMenuActions() const;
    virtual QList<QAction*> applicationLevelFileActions() const;
    virtual QList<QAction*> applicationLevelHelpActions() const;
    virtual QList<QAction*> applicationLevelToolbarActions() const;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    bool notify(QObject* receiver, QEvent* event) override;

    // Makes the user's home folder the process's current folder.
    static void setDefaultDirectory();
    // The version every program of the framework reports ("1.1.0").
    static QString versionNumber();
    // The support address named in the last-resort error texts.
    static QString supportEmailAddress();

    // Services of higher layers, reached through the dependency registry. Each role holds a
    // ConstructorP1<QObject, QObject*> (called with a null parent) or a ConcreteInstance<QObject>; an
    // empty role leaves the service out.
    // The updater, made by the constructor and kept for the application's life.
    static const QString di_Updater;
    // The crash-report offer for "--report-crash": its invokable presentDialogIfCrashed() runs modally.
    static const QString di_CrashReporter;
    QObject* updater() const { return mUpdater.data(); }
    // The About command's crash switch (qel_trigger_crash=true in the environment makes About crash the
    // program, for a tester to try out the crash report) works in a debug build and in a program that asks
    // for it here: a program that is installed never does, and ignores the variable.
    static void allowCrashSwitch();

public slots:
    virtual void newDocument();
    virtual void openDocument();
    virtual void showFeedbackDialog() = 0;
    virtual void showPreferences() = 0;
    virtual void updateCheck() = 0;
    virtual void showAbout();
    // Quit: closes every window through its prompt and ends the program once all are closed.
    void quitProgram();
    virtual void showDocumentation();
    virtual void showTutorials();
    virtual void showLicenseAgreements();
    virtual void showAcknowledgements();

    void openFile(const QString& fileName);
    // GMainWindowRegistry::closeAllWindowsAndQuit: the quit goes on as the windows' prompts are answered.
    void closeAllWindowsAndQuit();
    void displayCriticalError(const QString& message);
    void createApplicationLevelMenuBar();
    // Appends the application's action to the menu, behind a separator, unless the menu already has it.
    static void addApplicationEntry(QMenu* menu, QAction* action);
    void updateWindowMenu();
    void recentFileListRefreshed();

signals:
    void activate();
    void fileOpenRequest();
    void criticalError(const QString& error);

protected:
    bool event(QEvent* event) override;

private:
    void createApplicationLevelActions();
    bool currentWindowIsLoading() const;
    void quitWhenLastWindowCloses();

    QStringList mPendingOpenRequests;
    QSharedPointer<QObject> mUpdater;
    bool mNoDocuments;
    bool mStartingUp = true;
    GRecentFileProvider mRecentFileProvider;
    GAction* mNewAction = nullptr;
    GAction* mOpenAction = nullptr;
    GAction* mPreferencesAction = nullptr;
    GAction* mQuitAction = nullptr;
    GAction* mAboutAction = nullptr;
    GAction* mDocumentationAction = nullptr;
    GAction* mTutorialsAction = nullptr;
    GAction* mLicenseAction = nullptr;
    GAction* mAcknowledgementsAction = nullptr;
    GAction* mFeedbackAction = nullptr;
    GAction* mUpdateAction = nullptr;
    QList<GAction*> mWindowMenuActions;
    QMenu* mWindowMenu = nullptr;
    QMenuBar* mMenuBar = nullptr;
    QPointer<QMenu> mDockMenu;
    bool mFirstStart = false;
};

} // namespace vx
