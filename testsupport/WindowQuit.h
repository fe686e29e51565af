#pragma once

#include "qel_tools/application/GMainWindow.h"
#include "qel_tools/application/GMainWindowRegistry.h"
#include "qel_tools/application/GRecentFileProvider.h"

#include <QAction>
#include <QPointer>
#include <QSignalSpy>

#include <functional>
#include <optional>

namespace vxtest {

// A window's prompts run no loop of their own: these start a quit or a close and run the event loop, the
// prompts answered as they show (ModalScript), until it has ended.

// Starts a quit (the registry's, as File > Quit does, unless `start` is given) and waits until it has
// ended: whether every window agreed. Empty when it did not end in time.
inline std::optional<bool> quitAndWait(const std::function<void()>& start = {}, int timeoutMs = 30000)
{
    QSignalSpy ended(vx::theMainWindowRegistry(), &vx::GMainWindowRegistry::quitEnded);
    if (start)
        start();
    else
        vx::theMainWindowRegistry()->closeAllWindowsAndQuit();
    if (ended.isEmpty() && !ended.wait(timeoutMs))
        return std::nullopt;
    return ended.first().first().toBool();
}

// Starts a close of the window (closeWindow, as its Close command does, unless `start` is given) and
// waits for its prompt's answer, if one is asked: whether the window closed. Empty when the answer did
// not come in time.
inline std::optional<bool> closeAndWait(vx::GMainWindow* window, const std::function<void()>& start = {},
                                        int timeoutMs = 30000)
{
    const QPointer<vx::GMainWindow> watched = window;
    QSignalSpy answered(window, &vx::GMainWindow::closeAnswered);
    if (start)
        start();
    else
        window->closeWindow();
    if (answered.isEmpty() && watched && watched->isAskingToClose() && !answered.wait(timeoutMs))
        return std::nullopt;
    if (!answered.isEmpty())
        return answered.first().first().toBool();
    return !watched || watched->hasClosed();
}

// Triggers the window's Save or Save As (`action`) and waits until it has ended, its dialogs answered as
// they show: whether the document was saved. Empty when it did not end in time.
inline std::optional<bool> saveAndWait(vx::GMainWindow* window, QAction* action, int timeoutMs = 30000)
{
    QSignalSpy ended(window, &vx::GMainWindow::saveEnded);
    action->trigger();
    if (ended.isEmpty() && !ended.wait(timeoutMs))
        return std::nullopt;
    return ended.first().first().toBool();
}

} // namespace vxtest
