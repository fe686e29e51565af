#pragma once

#include <QString>
#include <QTextStream>

namespace vx {

// The progress lines of a run on the command line. The job reports every step of its work (each model
// loaded, each texture set merged, each shape packed, each percent of each atlas), often hundreds of
// times a second; printed, they would bury the rest. Each step's first and last report are printed,
// and in between at most one line every kIntervalMs: a report that comes sooner is held back, and is
// printed when the interval is up (tick) unless a newer one has taken its place by then. Each line
// gives the time of its report, the percent of the run and the job's text.
class ProgressLines
{
public:
    static constexpr qint64 kIntervalMs = 250;

    explicit ProgressLines(QTextStream& out);

    // A report of the job, `elapsedMs` into the run.
    void report(qint64 elapsedMs, int percent, const QString& text);
    // Prints the report held back once the interval since the last line is up.
    void tick(qint64 elapsedMs);
    // Prints the report held back, if any: the last of its step.
    void flush();

private:
    // What a report is about: its text without the counts and the percent that move within the step.
    static QString stepOf(const QString& text);
    void print(const QString& line, qint64 elapsedMs);

    QTextStream& mOut;
    QString mStep;
    QString mHeld;
    qint64 mLastPrintedMs = 0;
};

} // namespace vx
