#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace vx {

class GMainWindow;
class GRecentFileProvider;

// The open document windows in registration order, and what the application object does with them:
// routing a request to open a file to the right window, closing them all before quitting, and the
// recent-file provider the windows record their documents in. Windows register from the GMainWindow
// constructor and unregister from its destructor; the registry never deletes one.
//
// The application object owns the recent-file provider and installs it here, connects its own
// file-open handling (start-up queue, modal check) in front of openFile, and rebuilds its Window menu
// on windowListChanged.
class GMainWindowRegistry : public QObject
{
    Q_OBJECT

public:
    GMainWindowRegistry();

    void registerWindow(GMainWindow* window);
    // Removes every occurrence; after a successful closeAllWindowsAndQuit the last one quits the
    // event loop.
    void unregisterWindow(GMainWindow* window);
    QList<GMainWindow*> windows() const { return mWindows; }
    int count() const { return int(mWindows.size()); }

    // The active window when it is a document window, else null.
    static GMainWindow* currentWindow();

    void setRecentFileProvider(GRecentFileProvider* provider) { mRecentFileProvider = provider; }
    // Null until the application installs one; windows then record no recent files.
    GRecentFileProvider* recentFileProvider() const { return mRecentFileProvider; }

    // A new, hidden window of the type registered for the name, or of the default type.
    GMainWindow* newFile(const QString& fileName);
    // Raises the window that already shows the file (or loads it), or starts loading it into the active
    // or first unused window that can open it, or into a new one. A window is unused when it holds no
    // document, has no dialog up nor an answer of one to come, and is not closing. A window that is to
    // close (GMainWindow::isAboutToClose) shows nothing a request may be given to: a file it shows opens
    // once its close has been decided (it is raised, with what it waits on, meanwhile): in it when it
    // stays open, else as any file, so that no two windows show one file. Once the load has ended (at
    // once, or later for a window that reads in the background) the window takes the file's name and is
    // shown; a new window whose load failed is closed again. An unused window the request was made in
    // gives way to the window that shows the file, once the file is open there.
    void openFile(const QString& fileName) { openFileAskedIn(fileName, currentWindow()); }
    // openFile for a request made in `askedIn` (a file dropped on it), which takes the file in place of the
    // active window when it is unused. The request is carried out even when `askedIn` goes meanwhile: a
    // request that waits on a window's close keeps the program up (hasWaitingRequests) until it has run.
    // Nothing opens while the program ends (isEnding).
    void openFileAskedIn(const QString& fileName, GMainWindow* askedIn);
    // Whether `window` shows the file `fileName` names, or is reading it: the one question every road that
    // opens or names a document asks, so that one file is shown by one window whatever name asked for it.
    // The file is known by its device and inode (KernelPath::sameFileOrPlace), whatever links lead to it; a
    // file not there (not yet saved, or removed since) by the folder its name leads to, device and inode,
    // and its name there, whatever mount names that folder. Every save asks it, Save As or not.
    static bool showsFile(const GMainWindow* window, const QString& fileName);
    // The window, other than `except` and not closed, that shows or reads the file, else null.
    GMainWindow* windowShowing(const QString& fileName, const GMainWindow* except = nullptr) const;
    // A file request waits for a window's close to be decided: the program does not end for the last
    // window going meanwhile (requestCarriedOut follows once it has run).
    bool hasWaitingRequests() const { return mWaitingRequests > 0; }

    // Asks the open windows to close one after the other, in registration order, and ends the program
    // once all have agreed and gone. The quit is state that goes from window to window as each answers:
    // a window's prompt is modal to it alone and runs no loop of its own, so this returns while the quit
    // waits on an answer; quitEnded follows. The window it asks next is taken from the list as it is
    // then (windows go and come meanwhile), skipping those asked and those that closed: each window
    // still open is asked once. A window whose prompt is up already (its own close) is not asked again:
    // its answer counts for the quit (Cancel in it ends the quit), which waits on it when it comes to
    // that window in the list. A window whose dialog's answer is still to be carried out keeps its close
    // until then (GMainWindow::closeWindow): the quit waits for that close. A quit asked for while one is
    // under way brings forward the prompt it waits on. The quit ends without quitting at the first window that stays
    // open (Cancel, a dialog of its up, or work of its that keeps the quit for later and starts it again itself).
    void closeAllWindowsAndQuit();
    // Every window agreed: the event loop ends once the last one has unregistered.
    bool isQuitRequested() const { return mQuitRequested; }
    // Every window agreed to the quit and no window is open: the program ends as the last of them goes.
    bool isEnding() const;
    // A quit waits on a window's answer.
    bool isQuitting() const { return mQuit.has_value(); }
    // True while the quit asks this window (or waits on its prompt), so that a window that must wait (a run
    // going on, a read, models being added) can keep the quit for later. A close of any other window
    // meanwhile is a close of that window alone.
    bool isAskingToQuit(const GMainWindow* window) const { return window && mQuit && mQuit->asking == window; }

signals:
    void windowListChanged();
    // A window was chosen for a file-open request and is about to load the file.
    void fileOpenRequest();
    // A request that waited for a window's close has been carried out (or dropped for a quit).
    void requestCarriedOut();
    // The quit under way has ended: every window agreed (quitting; the program ends once the last has
    // gone), or one stays open.
    void quitEnded(bool quitting);

private:
    struct Quit
    {
        // Those asked so far; a deleted one turns null and matches no later window.
        QList<QPointer<GMainWindow>> asked;
        // The window asked now.
        QPointer<GMainWindow> asking;
    };

    // openFileAskedIn once the window `closing` has closed or stays open.
    void openWhenCloseDecided(const QString& fileName, GMainWindow* askedIn, GMainWindow* closing);
    // Asks the windows not asked yet until one's answer is to come, or the quit ends.
    void askNextToQuit();
    void onCloseAnswered(GMainWindow* window, bool closed);
    void endQuit(bool quitting);

    QList<GMainWindow*> mWindows;
    QPointer<GRecentFileProvider> mRecentFileProvider;
    bool mQuitRequested = false;
    int mWaitingRequests = 0;
    std::optional<Quit> mQuit;
};

// The process-wide registry, created on first use and never destroyed.
GMainWindowRegistry* theMainWindowRegistry();

} // namespace vx
