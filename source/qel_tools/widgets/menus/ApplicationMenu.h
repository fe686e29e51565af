#pragma once

#include <functional>

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;

namespace vx {

// The application menu of a window: the first menu of its menu bar, titled with the application's name.
// It ends with the desktop's own entries (a separator and "Quit", Ctrl+Q); the application's entries go
// above them, placed by their menu role: About first over a separator, Preferences (Ctrl+,) right below
// that separator, every other entry after those added before it. Each entry is a menu item of its own that
// triggers the given action, so one action can serve the menus of several windows.
class ApplicationMenu
{
public:
    // Made on first use for the window.
    static QMenu* menu(QMainWindow* window);
    // The same for a menu bar of no window (the application's own, shown while no window is active).
    static QMenu* menu(QMenuBar* bar);
    // Returns the new menu entry; its text is the action's without mnemonic markers and it follows the
    // action's later changes of text, enabled state and visibility. An action already in the menu keeps
    // its one entry, which is returned.
    static QAction* addMenuItem(QMainWindow* window, QAction* action);
    static QAction* addMenuItem(QMenuBar* bar, QAction* action);

    // What "Quit" runs. Without one, every window is asked to close and the application quits when none
    // refused.
    static void setQuitHandler(std::function<void()> handler);
};

} // namespace vx
