/*
 * Thins the job's reports into timed terminal lines: stepOf tells whether a report opens a new
 * step, report prints or holds it, and tick or flush prints a held one later.
 */
#include "packing_program/ProgressLines.h"

#include "qel_tools/core/TerminalText.h"

#include <QRegularExpression>

namespace vx {

ProgressLines::ProgressLines(QTextStream& out)
    : mOut(out)
{
}

QString ProgressLines::stepOf(const QString& text)
{
    // "Packing shape 12/80...", "Exporting textures... (1/3 000-Albedo.png, 45%)".
    static const QRegularExpression counts(QStringLiteral("\\d+/\\d+|\\d+%"));
    // "Packing shape 12/80..." and "Packing shape 13/80..." both become "Packing shape ...", so
    // they count as one step.
    return QString(text).remove(counts);
}

void ProgressLines::report(qint64 elapsedMs, int percent, const QString& text)
{
    const QString line = QStringLiteral("%1 s %2% ")
                             .arg(QString::number(double(elapsedMs) / 1000.0, 'f', 2).rightJustified(7),
                                  QString::number(percent).rightJustified(3))
                         + text;
    const QString step = stepOf(text);
    if (step != mStep) {
        // The old step's held line goes out before the new step's first, which keeps the lines in
        // order.
        flush();
        mStep = step;
        print(line, elapsedMs);
    } else if (elapsedMs - mLastPrintedMs >= kIntervalMs) {
        // This report is newer than the held one, which tick would otherwise print after it.
        mHeld.clear();
        print(line, elapsedMs);
    } else {
        mHeld = line;
    }
}

void ProgressLines::tick(qint64 elapsedMs)
{
    if (!mHeld.isEmpty() && elapsedMs - mLastPrintedMs >= kIntervalMs)
        print(std::exchange(mHeld, QString()), elapsedMs);
}

void ProgressLines::flush()
{
    // Passing mLastPrintedMs back leaves the start of the interval where it was.
    if (!mHeld.isEmpty())
        print(std::exchange(mHeld, QString()), mLastPrintedMs);
}

void ProgressLines::print(const QString& line, qint64 elapsedMs)
{
    TerminalText::print(mOut, {line});
    mLastPrintedMs = elapsedMs;
}

} // namespace vx
