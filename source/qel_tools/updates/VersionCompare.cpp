/*
 * Cuts each version string into its runs of digits and compares those as numbers from the left.
 * The first unequal pair decides, so "1.10" is newer than "1.9" because 10 is greater than 9.
 */
#include "qel_tools/updates/VersionCompare.h"

#include <QList>
#include <QStringView>

namespace vx {

namespace {

// The runs of ASCII digits; anything else, other scripts' digits included, separates them.
QList<QStringView> numberParts(const QString& version)
{
    QList<QStringView> parts;
    qsizetype start = -1;
    // Goes one step past the end, so that a run reaching the last character is closed and kept
    // too.
    for (qsizetype i = 0; i <= version.size(); ++i) {
        const bool digit = i < version.size() && version.at(i) >= QLatin1Char('0') && version.at(i) <= QLatin1Char('9');
        if (digit && start < 0)
            start = i;
        else if (!digit && start >= 0) {
            parts.append(QStringView(version).mid(start, i - start));
            start = -1;
        }
    }
    return parts;
}

// A run too large for an int counts as 0.
int partValue(QStringView part)
{
    bool ok = false;
    const int value = part.toInt(&ok, 10);
    return ok ? value : 0;
}

} // namespace

int VersionCompare::compare(const QString& a, const QString& b)
{
    const QList<QStringView> partsA = numberParts(a);
    const QList<QStringView> partsB = numberParts(b);
    for (qsizetype i = 0;; ++i) {
        // Two strings without any digit are equal.
        if (i >= partsA.size())
            return i < partsB.size() ? 1 : 0;
        if (i >= partsB.size())
            return -1;
        const int valueA = partValue(partsA.at(i));
        const int valueB = partValue(partsB.at(i));
        if (valueA != valueB)
            return valueA > valueB ? 1 : -1;
    }
}

} // namespace vx
