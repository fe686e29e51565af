/*
 * Keeps a number, its text and a slider in step. Typing, dragging and stepping update the value
 * and emit valueChanged, while setValue and setRange change it silently. The range clamps values
 * set by the program and also limits what the validator accepts.
 */
#include "qel_tools/widgets/numbers/GDoubleEdit.h"

#include <QLineEdit>

#include <cmath>

namespace vx {

GDoubleEdit::GDoubleEdit(QWidget* parent, bool percentage)
    : GNumberEdit(parent)
    , mValidator(percentage)
    , mSuffix(percentage ? QStringLiteral(" %") : QString())
{
    // The validator starts with the default range too, so that typing cannot leave it.
    mValidator.setRange(mRange.min(), mRange.max());
    lineEdit()->setValidator(&mValidator);
}

GDoubleEdit::~GDoubleEdit()
{
    // The validator is a member and is destroyed before the base class part, so the line edit has
    // to let go of it first.
    lineEdit()->setValidator(nullptr);
}

QString GDoubleEdit::formatValue(double value)
{
    // 99.96 is still below 100, becomes 100.0 with one decimal and ends up as 100.
    const int decimals = std::isnan(value) || !(value < 100) ? 0 : 1;
    QString text = QString::number(value, 'f', decimals);
    if (text.endsWith(QStringLiteral(".0")))
        text.chop(2);
    return text;
}

void GDoubleEdit::setLineEditString()
{
    lineEdit()->setText(formatValue(mValue) + mSuffix);
}

void GDoubleEdit::setValue(double value)
{
    mValue = mRange.bound(value);
    // Text that already stands for this value is left alone, so a value coming back while the user
    // types does not rewrite the field.
    if (lineEdit()->hasAcceptableInput() && mValidator.toDouble(lineEdit()->text()) == mValue)
        return;
    setLineEditString();
    setSliderPos(mRange.sliderPositionForValue(mValue));
}

void GDoubleEdit::setRange(GSliderRange<double> range)
{
    mRange = range;
    mValidator.setRange(mRange.min(), mRange.max());
    mValue = mRange.bound(mValue);
    setLineEditString();
    setSliderPos(mRange.sliderPositionForValue(mValue));
}

void GDoubleEdit::setPercentageFormat(bool on)
{
    mValidator.setPercentageFormat(on);
    mSuffix = on ? QStringLiteral(" %") : QString();
}

void GDoubleEdit::sliderMoved(int position)
{
    mValue = mRange.valueForSliderPosition(position);
    setLineEditString();
    emit valueChanged(mValue);
}

void GDoubleEdit::textEdited(const QString& text)
{
    if (!lineEdit()->hasAcceptableInput())
        return;
    mValue = mValidator.toDouble(text);
    setSliderPos(mRange.sliderPositionForValue(mValue));
    emit valueChanged(mValue);
}

void GDoubleEdit::lineEditFocusLost()
{
    setLineEditString();
}

void GDoubleEdit::step(double delta)
{
    // With the default range, 95 plus 10 ends at 100. The signal follows even if the value was
    // already at the limit.
    setValue(mValue + delta);
    emit valueChanged(mValue);
}

void GDoubleEdit::incrementValue()
{
    step(1.0);
}

void GDoubleEdit::decrementValue()
{
    step(-1.0);
}

void GDoubleEdit::incrementValueLargeStep()
{
    step(10.0);
}

void GDoubleEdit::decrementValueLargeStep()
{
    step(-10.0);
}

} // namespace vx
