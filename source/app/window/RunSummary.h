#pragma once

#include "packing_report/PackingReport.h"

#include <QDialog>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace vx {

// The report of a packing run as the packing program prints it, in a window of its own beside the
// project window (not modal), with the output folder one click away.
class RunReportDialog : public QDialog
{
    Q_OBJECT

public:
    explicit RunReportDialog(QWidget* parent);

    void setReport(const PackingReport& report);
    QString headline() const;
    QString text() const;

private:
    QLabel* mHeadline = nullptr;
    QPlainTextEdit* mText = nullptr;
    QString mOutputDirectory;
};

// What the last packing run of a window did, in its status bar: one line with the atlases and models
// written, where, the pack ratio and how many warnings the run gave (its tool tip lists them); a button that shows the
// output folder in the file manager and one that opens the run's full report. A run that failed or was stopped says so
// instead, with neither button: the report of an earlier run is not this one's. Hidden until a run has ended; nothing
// here blocks the window.
class RunSummary : public QWidget
{
    Q_OBJECT

public:
    explicit RunSummary(QWidget* parent);

    void showReport(const PackingReport& report);
    // The last run failed with this text (its failure box has shown it whole), or was stopped.
    void showFailure(const QString& error, bool stopped);
    QString headline() const;
    RunReportDialog* reportDialog() const { return mDialog; }

private:
    QLabel* mHeadline = nullptr;
    QPushButton* mShowFolder = nullptr;
    QPushButton* mShowReport = nullptr;
    RunReportDialog* mDialog = nullptr;
    QString mOutputDirectory;
};

// The button that shows a folder in the desktop's file manager, "Show in File Manager".
QPushButton* showFolderButton(QWidget* parent, const QString* folder);

} // namespace vx
