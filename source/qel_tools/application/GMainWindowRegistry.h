#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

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
    // or first unused window that can open it, or into a new one. Once the load has ended (at once, or
    // later for a window that reads in the background) the window takes the file's name and is shown; a
    // new window whose load failed is closed again.
    void openFile(const QString& fileName);

    // Asks the open windows to close one after the other, in registration order, and stops at the first
    // that refuses (false). The list is taken again after each window, as QApplication::closeAllWindows
    // does: a prompt runs a loop of its own, in which windows go (a read that fails closes the window
    // made for it; the window system or Ctrl+W closes one) or come, and each window still open is asked
    // once. When all agreed, the event loop ends once the last window has unregistered.
    bool closeAllWindowsAndQuit();
    bool isQuitRequested() const { return mQuitRequested; }
    // True while closeAllWindowsAndQuit asks this window, so that a window that must wait (a run going
    // on, a read) can keep the quit for later. A close of any other window meanwhile (while this one's
    // prompt is up) is a close of that window alone.
    bool isAskingToQuit(const GMainWindow* window) const { return window && mAsking == window; }

signals:
    void windowListChanged();
    // A window was chosen for a file-open request and is about to load the file.
    void fileOpenRequest();

private:
    QList<GMainWindow*> mWindows;
    QPointer<GRecentFileProvider> mRecentFileProvider;
    bool mQuitRequested = false;
    // The window closeAllWindowsAndQuit asks now.
    QPointer<GMainWindow> mAsking;
};

// The process-wide registry, created on first use and never destroyed.
GMainWindowRegistry* theMainWindowRegistry();

} // namespace vx
