/*
 * Judges typed decimal text by two patterns, one for a finished number and one for text that may
 * still become one, then holds a finished number against the range.
 */
#include "qel_tools/widgets/numbers/GDoubleValidator.h"

#include <QLocale>

namespace vx {

GDoubleValidator::GDoubleValidator(bool percentage)
    : QValidator(nullptr)
    , mDecimalPoint(QLocale(QLocale::C).decimalPoint())
{
    mAlternativeSeparator = mDecimalPoint == QStringLiteral(".") ? QStringLiteral(",") : QStringLiteral(".");
    setPercentageFormat(percentage);
}

void GDoubleValidator::setPercentageFormat(bool percentage)
{
    mPercentage = percentage;
    const QString percent = percentage ? QStringLiteral(" ?%?") : QString();
    // The brackets make the point literal; bare, it would match other characters too. "12." passes
    // here but not below, where a digit must follow.
    mIntermediate.setPattern(QStringLiteral("^-?[0-9]*([%1][0-9]*)?%2$").arg(mDecimalPoint, percent));
    mAcceptable.setPattern(QStringLiteral("^-?[0-9]+([%1][0-9]+)?%2$").arg(mDecimalPoint, percent));
}

void GDoubleValidator::setRange(double minimum, double maximum)
{
    mMinimum = minimum;
    mMaximum = maximum;
}

double GDoubleValidator::toDouble(const QString& text) const
{
    if (!mPercentage)
        return text.toDouble();
    QString number = text;
    number.remove(QLatin1Char('%'));
    return number.trimmed().toDouble();
}

QValidator::State GDoubleValidator::validate(QString& input, int&) const
{
    input.replace(mAlternativeSeparator, mDecimalPoint);
    if (mAcceptable.match(input).hasMatch()) {
        const double value = toDouble(input);
        // Out of range is only intermediate, so with a minimum of 10 the 5 of 50 can be typed.
        return value < mMinimum || value > mMaximum ? Intermediate : Acceptable;
    }
    return mIntermediate.match(input).hasMatch() ? Intermediate : Invalid;
}

} // namespace vx
