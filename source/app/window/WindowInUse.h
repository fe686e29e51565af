#pragma once

#include "qel_tools/application/GMainWindow.h"

#include <QWidget>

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

} // namespace vx
