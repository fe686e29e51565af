#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace vx {

// What a window's own code still waits on once its dialog has gone from the screen, counted by every window
// it concerns (the window it is over and each window that one belongs to): a loop Qt runs of its own, or
// the answer of a dialog that has ended and is yet to be carried out. A window with either on the stack is
// in use as with its dialog up: it keeps its close until they have returned (its deferred deletion would
// otherwise run inside another window's loop, or drop the answer), takes no other document, and a command
// of its opens no second dialog.
class GWindowHold
{
public:
    GWindowHold(const GWindowHold&) = delete;
    GWindowHold& operator=(const GWindowHold&) = delete;

    // Nothing holds the window any more: no counted loop runs over it and no answer is pending.
    static bool isFree(const QWidget* window);
    // Says when the last hold of a window has gone.
    static class GNestedLoopSignals* notifier();

protected:
    GWindowHold(QWidget* over, const char* counter);
    ~GWindowHold();

private:
    const char* mCounter;
    QList<QPointer<QWidget>> mWindows;
};

// A loop of its own that cannot be avoided (one Qt runs inside a dialog of its own, as the file dialog's
// question before it replaces a file), counted for as long as it runs.
class GNestedLoop : public GWindowHold
{
public:
    explicit GNestedLoop(QWidget* over);

    // Whether a counted loop runs over the window now.
    static bool runsOver(const QWidget* window);
};

// The answer of a dialog that has ended, waiting in the event loop to be carried out (a dialog answers
// from the event loop so that the rest of the key that ended it goes nowhere else). The code that posts the
// answer makes one over the dialog's parent as the dialog ends and lets it go as the answer starts to run
// (or is dropped): a close waits until then, so that it is carried out after the answer, and a window
// the answer has not reached yet is given no other project meanwhile.
class GPendingAnswer : public GWindowHold
{
public:
    explicit GPendingAnswer(QWidget* over);

    // Whether an answer to a dialog over the window is pending now.
    static bool isPendingOver(const QWidget* window);
};

class GNestedLoopSignals : public QObject
{
    Q_OBJECT

signals:
    // Nothing holds the window any more (GWindowHold::isFree).
    void returned(QWidget* window);
};

} // namespace vx
