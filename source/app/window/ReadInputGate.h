#pragma once

#include <QObject>

namespace vx {

// While it lives, the user's input to the program goes nowhere but to what ends a window or the
// program: a window's close (its close button, the window manager's close), the Close and Quit keys,
// and the dialogs these may show (the question whether to save another window's changes). A window
// waits so for its project file to be read: it may go meanwhile, but nothing may start in it.
class ReadInputGate : public QObject
{
public:
    ReadInputGate();
    ~ReadInputGate() override;

    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace vx
