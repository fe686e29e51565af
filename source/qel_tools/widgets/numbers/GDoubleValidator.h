#pragma once

#include <QRegularExpression>
#include <QValidator>

namespace vx {

// Accepts decimal numbers in a range, keystroke by keystroke, with a point as the one decimal
// separator: a typed comma is turned into a point. Optionally followed by a percent sign.
class GDoubleValidator : public QValidator
{
public:
    explicit GDoubleValidator(bool percentage);

    void setPercentageFormat(bool percentage);
    // The expressions always allow a sign: a number below the minimum is intermediate, not refused.
    void setRange(double minimum, double maximum);
    double minimum() const { return mMinimum; }
    double maximum() const { return mMaximum; }

    double toDouble(const QString& text) const;
    State validate(QString& input, int& pos) const override;

private:
    double mMinimum = 0.0;
    double mMaximum = 1000.0;
    QRegularExpression mIntermediate;
    QRegularExpression mAcceptable;
    QString mDecimalPoint;
    QString mAlternativeSeparator;
    bool mPercentage = false;
};

} // namespace vx
