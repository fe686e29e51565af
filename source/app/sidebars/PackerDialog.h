#pragma once

#include "packing_report/PackingReport.h"
#include "qel_tools/core/IAbortCheck.h"

#include <QFutureWatcher>
#include <QHash>
#include <QPointer>
#include <QProgressDialog>
#include <QSharedPointer>
#include <QString>
#include <QVariant>

#include <atomic>
#include <memory>
#include <optional>

class QProgressBar;
class QStatusBar;

namespace vx {

class PackerJob;
class Project;

// Runs one packing job on the global thread pool under a progress dialog modal to its window. Progress
// comes back to the GUI thread as queued signals; the dialog closes when the task's future has finished.
// A finished run leaves its report, a failed one its failure box. One dialog serves one run. No loop of
// its own runs: pack() returns at once and runEnded() says when the run is over, so another window's
// dialogs and closes go on meanwhile and none of them waits below this one.
//
// The run cannot be stopped from the window. Escape, the dialog's close button, the window's close
// button and keys (Ctrl+W, Ctrl+Q) say so in the window's status bar while it runs; a close or quit
// asked for then happens once the run has ended. The end of the program's event loop (a stop signal)
// stops it.
class PackerDialog : public QProgressDialog
{
    Q_OBJECT

public:
    explicit PackerDialog(QWidget* parent);
    // Asks a still running job to stop and waits for it: the task emits through this object.
    ~PackerDialog() override;

    // Opens the dialog and starts the run on a copy of the project made now (Project::copyForRun): it packs
    // the models the project holds now, whatever the window changes meanwhile. runEnded() follows once the
    // run has ended and the dialog has closed (after the failure box, if any). Models that would be saved
    // under one name are refused with the failure box before the run starts.
    void pack(const QSharedPointer<Project>& project);
    // The task's body, on a pool thread. Every exception ends in the failure box, not only Error.
    void packerTask(const QSharedPointer<Project>& project);

    bool isRunning() const;

    // What the user asked for while the run could not be stopped.
    enum class AfterRun
    {
        Nothing,
        CloseWindow,
        Quit
    };
    // Keeps a request to close the window or to quit for the end of the run (GMainWindow::keepCloseForWork),
    // and says so; a quit outweighs a close. Without a run going on nothing is kept.
    void closeAfterRun(AfterRun request);
    // The report of the run once it has finished without failing.
    const std::optional<PackingReport>& report() const { return mReport; }
    // The failure's text once the run (or the check before it) has failed or was stopped; empty
    // otherwise.
    const std::optional<QString>& failure() const { return mFailure; }
    // Whether the run ended because it was asked to stop rather than by a failure of its own.
    bool wasStopped() const { return mStopped; }

signals:
    void progress(int value, const QString& currentTask);
    // The run is over: its report or failure is there, the failure box answered, and a close or quit
    // asked for meanwhile is on its way.
    void runEnded();

public slots:
    // Escape and the close control reach here; while the task runs they are ignored, since the task
    // still uses this dialog.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    // The window's close and quit keys reach the dialog, which has the focus during the run.
    void keyPressEvent(QKeyEvent* event) override;
    // The job a run uses; tests hand in jobs that fail or wait.
    virtual std::unique_ptr<PackerJob> createJob();

private slots:
    void setProgress(int value, const QString& currentTask);
    // The task's future has finished: the dialog closes and the run ends, through the failure box if
    // it failed.
    void taskFinished();

private:
    class StopFlag : public IAbortCheck
    {
    public:
        int shouldAbort() const override { return stop.load() ? 1 : 0; }
        std::atomic<bool> stop{false};
    };

    void waitForTask();
    // Shows the failure in a box over the window and ends the run once it is answered.
    void showFailure();
    void endRun();
    // Says in the status bar of the window the run belongs to why nothing closes.
    void tellUser(const QString& text);
    // Takes the word back and does the close or quit asked for during the run.
    void finishAfterRun();

    QProgressBar* mBar;
    QFutureWatcher<void> mWatcher;
    StopFlag mStop;
    // Written by the task before its future ends, read on the GUI thread after.
    std::optional<PackingReport> mReport;
    std::optional<QString> mFailure;
    bool mStopped = false;
    // The run's copy of the project, and the start event read from the project it copies.
    QSharedPointer<Project> mProject;
    std::optional<QHash<QString, QVariant>> mStartEvent;
    QPointer<QStatusBar> mToldIn;
    bool mStatusBarWasHidden = false;
};

} // namespace vx
