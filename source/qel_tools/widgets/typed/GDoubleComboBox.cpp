/*
 * Mirrors a floating-point property in the edit text. A chosen item takes the same way as typed
 * text: indexChanged() writes its number into the edit, and emitValueChanged() parses the edit,
 * writes the property and emits the typed signal.
 */
#include "qel_tools/widgets/typed/GDoubleComboBox.h"

namespace vx {

namespace {

// Keeps six significant digits: 0.1234567 becomes 0.123457 and 1234567 becomes 1.23457e+06.
QString generalText(double value)
{
    return QString::number(value, 'g', 6);
}

} // namespace

GDoubleComboBox::GDoubleComboBox(QFrame* parent)
    : GNumberComboBox(parent)
{
}

GDoubleComboBox::GDoubleComboBox(QWidget* parent)
    : GNumberComboBox(parent)
{
}

GDoubleComboBox::GDoubleComboBox(QGroupBox* parent)
    : GNumberComboBox(parent)
{
}

void GDoubleComboBox::setValue(double value)
{
    bool ok = false;
    // Empty text converts to 0 with ok false; without the ok test, setValue(0) would leave an
    // empty box empty.
    if (currentText().toDouble(&ok) == value && ok)
        return;
    int found = -1;
    for (int i = 0; i < count() && found < 0; ++i) {
        if (itemData(i).toDouble(&ok) == value && ok)
            found = i;
    }
    if (found < 0) {
        // Selecting no item empties the edit text, so the number has to be written afterwards.
        setCurrentIndex(-1);
        setEditText(generalText(value));
    } else if (found != currentIndex()) {
        setCurrentIndex(found);
    }
}

void GDoubleComboBox::indexChanged(int index)
{
    // Leaving every item has no number to show; writing one would put a passing 0 into the property.
    if (index < 0)
        return;
    setEditText(generalText(itemData(index).toDouble()));
}

void GDoubleComboBox::emitValueChanged()
{
    GComboBox::emitValueChanged();
    bool ok = false;
    const double value = currentText().toDouble(&ok);
    if (!ok)
        return;
    if (isEnabled())
        mLink.write(value);
    emit valueChanged(value);
}

} // namespace vx
