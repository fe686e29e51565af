#pragma once

#include "qel_tools/application/GMainWindow.h"
#include "qel_tools/widgets/DragDropHelper.h"

#include <QCoreApplication>
#include <QWidget>

#include <utility>

namespace vx {

// What a command of a pane calls before it opens a dialog: true when the pane's project window is in use
// by a dialog (up, which is then raised, or ended with its answer still to come). The command then opens
// nothing: a click that came in the same pass as another, or as a dialog's last key, opens no second
// dialog beside the first, and no second run after its answer.
inline bool windowInUse(const QWidget* pane)
{
    const auto* window = qobject_cast<const GMainWindow*>(pane->window());
    return window && window->raiseOpenModalDialog();
}

// Binds each drop the pane takes, as it is made, to the document its project window holds then, as a
// dialog's answer is bound: files handed on once that window holds another project are not added, and its
// status bar says so. A window that is closing takes no drop; a drop refused on its release (the window
// closing, or a dialog of it up since the drag entered) is said in its status bar while it is open.
inline void bindDropsToWindow(DragDropHelper& drops, const QWidget* pane)
{
    drops.setDropBinding([pane](DragDropHelper::HandOff handOff) {
        auto* window = qobject_cast<GMainWindow*>(pane->window());
        if (!window)
            return handOff;
        return DragDropHelper::HandOff(window->bindAnswer<QStringList>(
            std::move(handOff), QCoreApplication::translate("MainWindow", "The files dropped were not added: the "
                                                                          "window holds another project now.")));
    });
    drops.setDropCheck([pane] {
        const auto* window = qobject_cast<const GMainWindow*>(pane->window());
        return !window || !window->isClosing();
    });
    QObject::connect(&drops, &DragDropHelper::dropRefused, &drops, [pane] {
        auto* window = qobject_cast<GMainWindow*>(pane->window());
        if (!window || window->hasClosed())
            return;
        window->showStatusText(
            window->isAboutToClose()
                ? QCoreApplication::translate("MainWindow", "The files dropped were not added: the window is closing.")
                : QCoreApplication::translate("MainWindow",
                                              "The files dropped were not added: a dialog of the window is up."));
    });
}

} // namespace vx
