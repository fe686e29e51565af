#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace vx {

// A loop of its own that cannot be avoided (one Qt runs inside a dialog of its own, as the file dialog's
// question before it replaces a file) is counted by every window it runs over, for as long as it runs. A
// window with one on the stack keeps its close until the loop has returned: its deferred deletion would
// otherwise run inside another window's loop and destroy what that frame still uses.
class GNestedLoop
{
public:
    // Counts the loop over `over`'s window and each window that window belongs to.
    explicit GNestedLoop(QWidget* over);
    ~GNestedLoop();
    GNestedLoop(const GNestedLoop&) = delete;
    GNestedLoop& operator=(const GNestedLoop&) = delete;

    // Whether a counted loop runs over the window now.
    static bool runsOver(const QWidget* window);
    // Says when the last loop over a window has returned.
    static class GNestedLoopSignals* notifier();

private:
    QList<QPointer<QWidget>> mWindows;
};

class GNestedLoopSignals : public QObject
{
    Q_OBJECT

signals:
    // No counted loop runs over the window any more.
    void returned(QWidget* window);
};

} // namespace vx
