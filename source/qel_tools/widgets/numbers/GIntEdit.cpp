/*
 * Keeps one whole number in step with a slider, a text field and, if bound, a property of another
 * object. The range table turns a slider move into a value, the validator does so for typed text;
 * both paths then update the other control and emit valueChanged, which updateProperty passes on.
 * setValue is silent, so the key steps emit the signal themselves. A new range has to reach the
 * validator and the slider too, which setRange sees to.
 */
#include "qel_tools/widgets/numbers/GIntEdit.h"

#include "qel_tools/widgets/validation/PropertyBinding.h"

#include <QLineEdit>
#include <QSlider>
#include <QVariant>

#include <cstdlib>
#include <limits>

namespace vx {

namespace {

bool isPowerOfTwo(int value)
{
    // Subtracting one flips the lowest set bit and those below it: 64 & 63 is 0, but 96 & 95
    // leaves 64.
    return value > 0 && (value & (value - 1)) == 0;
}

} // namespace

GIntEdit::GIntEdit(QWidget* parent, bool percentage, bool potOnly)
    : GNumberEdit(parent)
    , mValidator(percentage, potOnly)
    , mSuffix(percentage ? QStringLiteral(" %") : QString())
{
    // The validator starts with the default range too, so that typing cannot leave it.
    mValidator.setRange(mRange.min(), mRange.max());
    lineEdit()->setValidator(&mValidator);
}

GIntEdit::~GIntEdit()
{
    // The base destructor deletes an installed validator, and this one is a member, so it is
    // detached first.
    lineEdit()->setValidator(nullptr);
}

void GIntEdit::setLineEditString()
{
    lineEdit()->setText(QString::number(mValue) + mSuffix);
}

void GIntEdit::setValue(int value)
{
    mValue = mRange.bound(value);
    // Text that already reads as the value stays as typed: "50" is not rewritten to "50 %".
    if (lineEdit()->hasAcceptableInput() && mValidator.toInt(lineEdit()->text()) == mValue)
        return;
    setLineEditString();
    setSliderPos(mRange.sliderPositionForValue(mValue));
}

void GIntEdit::setRange(GSliderRange<int> range)
{
    mRange = range;
    mValidator.setRange(mRange.min(), mRange.max());
    mValue = mRange.bound(mValue);
    // The new maximum goes in before the position, because the slider clamps a position to its
    // current maximum.
    setSliderResolution(mRange.sliderResolution());
    if (mValidator.isPowerOfTwoOnly()) {
        // A power-of-two table has a few positions: the slider's keys step one of them at a time.
        slider()->setSingleStep(std::max(1, slider()->singleStep()));
        slider()->setPageStep(std::max(1, slider()->pageStep()));
    }
    setLineEditString();
    setSliderPos(mRange.sliderPositionForValue(mValue));
}

void GIntEdit::moveSlider(int steps)
{
    // With 10000 positions a step is 100 of them, so 3 steps from position 250 lead to 550.
    const int resolution = mRange.sliderResolution();
    int position = mRange.sliderPositionForValue(mValue) + (resolution / 100) * steps;
    position = std::max(0, std::min(resolution - 1, position));
    setValue(mRange.valueForSliderPosition(position));
}

void GIntEdit::connectToProperty(QObject* object, const char* property)
{
    mObject = object;
    mProperty = property;
    const int current = object->property(property).toInt();
    if (current != mValue)
        setValue(current);
    connectPropertyNotify(object, property, this, "updateWidget(int)");
    connect(this, &GIntEdit::valueChanged, this, &GIntEdit::updateProperty, Qt::UniqueConnection);
}

void GIntEdit::updateProperty(int value)
{
    if (mObject)
        mObject->setProperty(mProperty.constData(), QVariant(value));
}

void GIntEdit::updateWidget(int value)
{
    // An equal value ends the round trip from valueChanged through the property back to here.
    if (value != mValue)
        setValue(value);
}

void GIntEdit::sliderMoved(int position)
{
    mValue = mRange.valueForSliderPosition(position);
    // A table that is not made of powers of two must not hand other numbers on in powers-of-two mode.
    if (mValidator.isPowerOfTwoOnly() && !isPowerOfTwo(mValue)) {
        const int nearest = nearestPowerOfTwoInRange(mValue);
        if (nearest == 0)
            return;
        mValue = nearest;
    }
    setLineEditString();
    emit valueChanged(mValue);
}

void GIntEdit::textEdited(const QString& text)
{
    if (!lineEdit()->hasAcceptableInput())
        return;
    mValue = mValidator.toInt(text);
    // setSliderPos does not call sliderMoved, whose table value could replace the typed number.
    setSliderPos(mRange.sliderPositionForValue(mValue));
    emit valueChanged(mValue);
}

void GIntEdit::lineEditFocusLost()
{
    // Puts the last accepted value back in place of unfinished text and adds the suffix.
    setLineEditString();
}

void GIntEdit::step(int delta)
{
    // 64 bits keep the sum from overflowing near the ends of int; setValue then clamps it to the
    // range.
    const long long target = (long long)mValue + delta;
    setValue(int(std::clamp<long long>(target, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
    emit valueChanged(mValue);
}

QList<int> GIntEdit::powersOfTwoInRange() const
{
    QList<int> powers;
    for (long long power = 1; power <= (1LL << 30); power *= 2) {
        if (power >= mRange.min() && power <= mRange.max())
            powers.append(int(power));
    }
    return powers;
}

int GIntEdit::nearestPowerOfTwoInRange(int value) const
{
    int nearest = 0;
    for (int power : powersOfTwoInRange()) {
        // A tie keeps the lower power: with both in range 96 gives 64, while
        // GIntValidator::nearestPowerOfTwo gives 128.
        if (nearest == 0 || std::llabs((long long)power - value) < std::llabs((long long)nearest - value))
            nearest = power;
    }
    return nearest;
}

void GIntEdit::stepPowerOfTwo(bool up)
{
    // The list ascends, so going up takes the first larger power and going down the last smaller
    // one: from 100 to 128 or 64.
    const QList<int> powers = powersOfTwoInRange();
    int chosen = 0;
    for (int power : powers) {
        if (up && power > mValue) {
            chosen = power;
            break;
        }
        if (!up && power < mValue)
            chosen = power;
    }
    // At an end of the range the value stays, made a power of two if the program had set another.
    if (chosen == 0)
        chosen = nearestPowerOfTwoInRange(mValue);
    if (chosen == 0)
        return;
    setValue(chosen);
    emit valueChanged(mValue);
}

void GIntEdit::incrementValue()
{
    if (mValidator.isPowerOfTwoOnly())
        stepPowerOfTwo(true);
    else
        step(1);
}

void GIntEdit::decrementValue()
{
    if (mValidator.isPowerOfTwoOnly())
        stepPowerOfTwo(false);
    else
        step(-1);
}

void GIntEdit::incrementValueLargeStep()
{
    if (mValidator.isPowerOfTwoOnly())
        stepPowerOfTwo(true);
    else
        step(10);
}

void GIntEdit::decrementValueLargeStep()
{
    if (mValidator.isPowerOfTwoOnly())
        stepPowerOfTwo(false);
    else
        step(-10);
}

} // namespace vx
