/*
 * Judges typed whole numbers by two patterns, one for finished and one for unfinished text, and
 * compares the converted value with the range. The sign part of the patterns depends on the
 * minimum, so setRange rebuilds them.
 */
#include "qel_tools/widgets/numbers/GIntValidator.h"

namespace vx {

GIntValidator::GIntValidator(bool percentage, bool powerOfTwoOnly)
    : QValidator(nullptr)
    , mPercentage(percentage)
    , mPowerOfTwoOnly(powerOfTwoOnly)
{
    initRegex();
}

void GIntValidator::initRegex()
{
    const QString sign = mMinimum < 0 ? QStringLiteral("-?") : QString();
    const QString percent = mPercentage ? QStringLiteral(" ?%?") : QString();
    mIntermediate.setPattern(QStringLiteral("^%1[0-9]*%2$").arg(sign, percent));
    mAcceptable.setPattern(QStringLiteral("^%1[0-9]+%2$").arg(sign, percent));
}

void GIntValidator::setRange(int minimum, int maximum)
{
    mMinimum = minimum;
    mMaximum = maximum;
    initRegex();
}

int GIntValidator::toInt(const QString& text) const
{
    if (mPercentage) {
        QString digits = text;
        digits.remove(QLatin1Char('%'));
        return digits.trimmed().toInt();
    }
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!mPowerOfTwoOnly)
        return value;
    // Unreadable text and 0 stay 0; the rounding below would make them 1.
    if (!ok || value == 0)
        return 0;
    return nearestPowerOfTwo(value);
}

int GIntValidator::nearestPowerOfTwo(int value)
{
    if (value < 2)
        return 1;
    // In 64 bits, so that the power above a value from 2^30 on can be formed; the result is clamped to
    // the largest power of two an int holds.
    const long long v = value;
    // For 100 this leads to 64 and 128; 128 is 28 away and 64 is 36, so 128 wins.
    long long lower = 1;
    while (lower * 2 <= v)
        lower *= 2;
    const long long upper = lower == v ? v : lower * 2;
    const long long nearest = v - lower < upper - v ? lower : upper;
    return int(std::min(nearest, 1LL << 30));
}

QValidator::State GIntValidator::validate(QString& input, int&) const
{
    if (mAcceptable.match(input).hasMatch()) {
        // The converted value is what counts: with powers of two and a maximum of 1000, 800 reads
        // as 1024 and stays intermediate.
        const int value = toInt(input);
        return value < mMinimum || value > mMaximum ? Intermediate : Acceptable;
    }
    return mIntermediate.match(input).hasMatch() ? Intermediate : Invalid;
}

} // namespace vx
