#pragma once

#include "packing_report/PackingReport.h"
#include "qel_tools/core/IAbortCheck.h"

#include <QFutureWatcher>
#include <QProgressDialog>
#include <QSharedPointer>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace vx {

class PackerJob;
class Project;

// Runs one packing job on the global thread pool under a modal progress dialog. Progress and the
// failure come back to the GUI thread as queued signals; the dialog closes when the task's future has
// finished. A finished run leaves its report, a failed one its failure box. One dialog serves one run.
class PackerDialog : public QProgressDialog
{
    Q_OBJECT

public:
    explicit PackerDialog(QWidget* parent);
    // Asks a still running job to stop and waits for it: the task emits through this object.
    ~PackerDialog() override;

    // Returns once the run has ended and the dialog has closed (after the failure box, if any). Models
    // that would be saved under one name are refused with the failure box before the run starts.
    void pack(const QSharedPointer<Project>& project);
    // The task's body, on a pool thread. Every exception ends in the failure box, not only Error.
    void packerTask(const QSharedPointer<Project>& project);

    bool isRunning() const;
    // The report of the run once it has finished without failing.
    const std::optional<PackingReport>& report() const { return mReport; }

signals:
    void progress(int value, const QString& currentTask);
    // The run failed with this text; the failure box follows.
    void error(const QString& errorMessage);

public slots:
    // Escape and the close control reach here; while the task runs they are ignored, since the task
    // still uses this dialog.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    // The job a run uses; tests hand in jobs that fail or wait.
    virtual std::unique_ptr<PackerJob> createJob();

private slots:
    void setProgress(int value, const QString& currentTask);
    void showError(const QString& errorMessage);

private:
    class StopFlag : public IAbortCheck
    {
    public:
        int shouldAbort() const override { return stop.load() ? 1 : 0; }
        std::atomic<bool> stop{false};
    };

    void waitForTask();

    QFutureWatcher<void> mWatcher;
    StopFlag mStop;
    // Written by the task before its future ends, read on the GUI thread after.
    std::optional<PackingReport> mReport;
};

} // namespace vx
