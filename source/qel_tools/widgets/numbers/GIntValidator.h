#pragma once

#include <QRegularExpression>
#include <QValidator>

namespace vx {

// Accepts whole numbers in a range, keystroke by keystroke; optionally followed by a percent sign, or
// read as the nearest power of two.
class GIntValidator : public QValidator
{
public:
    GIntValidator(bool percentage, bool powerOfTwoOnly);

    void initRegex();
    // The minus sign is allowed only while the minimum is negative.
    void setRange(int minimum, int maximum);
    int minimum() const { return mMinimum; }
    int maximum() const { return mMaximum; }
    bool isPowerOfTwoOnly() const { return mPowerOfTwoOnly; }

    int toInt(const QString& text) const;
    State validate(QString& input, int& pos) const override;

    // The power of two nearest to value (a tie goes up); 1 below 2, and at most 2^30, the largest in int.
    static int nearestPowerOfTwo(int value);

private:
    int mMinimum = 0;
    int mMaximum = 1000;
    QRegularExpression mIntermediate;
    QRegularExpression mAcceptable;
    bool mPercentage;
    bool mPowerOfTwoOnly;
};

} // namespace vx
