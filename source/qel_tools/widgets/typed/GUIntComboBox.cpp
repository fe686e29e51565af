/*
 * Runs an editable combo box whose text is read as an unsigned number. setValue() brings a number
 * in from code, selects the matching item and shows the digits. Input goes the other way:
 * indexChanged() writes an item's data to the link, and emitValueChanged() writes the number in
 * the text and announces it.
 */
#include "qel_tools/widgets/typed/GUIntComboBox.h"

namespace vx {

GUIntComboBox::GUIntComboBox(QFrame* parent)
    : GNumberComboBox(parent)
{
    init();
}

GUIntComboBox::GUIntComboBox(QWidget* parent)
    : GNumberComboBox(parent)
{
    init();
}

GUIntComboBox::GUIntComboBox(QGroupBox* parent)
    : GNumberComboBox(parent)
{
    init();
}

void GUIntComboBox::init()
{
    setEditable(true);
    // Without this policy, a typed number confirmed with Return would be added to the list as a
    // new item.
    setInsertPolicy(QComboBox::NoInsert);
    mEmptyValue = 0;
    mLastShownValue = 0;
}

void GUIntComboBox::setAllowEmpty(bool allow, unsigned int emptyValue)
{
    GComboBox::setAllowEmpty(allow);
    mEmptyValue = emptyValue;
}

int GUIntComboBox::currentValue() const
{
    return currentText().toInt();
}

void GUIntComboBox::setValue(unsigned int value)
{
    if (currentText().toUInt() == value)
        return;
    int found = -1;
    for (int i = 0; i < count() && found < 0; ++i) {
        bool ok = false;
        // The ok flag matters for 0: an item whose data is no number also converts to 0 and would
        // otherwise match it.
        if (itemData(i).toUInt(&ok) == value && ok)
            found = i;
    }
    // Stays -1 when no item holds the number, which clears the selection. This comes before
    // setEditText(), because a change of index replaces the edit text: an item "Low" with data 5
    // would first show "Low", then "5".
    if (found != currentIndex())
        setCurrentIndex(found);
    if (value == mLastShownValue)
        return;
    mLastShownValue = value;
    setEditText(value == mEmptyValue && allowEmpty() ? QString() : QString::number(value));
    emit valueChanged(value);
}

void GUIntComboBox::indexChanged(int index)
{
    const QString data = itemData(index).toString();
    // Items without data write nothing, and neither does a disabled box.
    if (mLink.isBound() && !data.isEmpty() && isEnabled())
        mLink.write(data);
}

void GUIntComboBox::emitValueChanged()
{
    GComboBox::emitValueChanged();
    unsigned int value = currentText().toUInt();
    // A field of blanks counts as empty. With an empty value of 7 it yields 7; where empty is not
    // allowed, the conversion above has already given 0.
    if (currentText().trimmed().isEmpty() && allowEmpty())
        value = mEmptyValue;
    mLink.write(QVariant::fromValue(value));
    emit valueChanged(value);
}

} // namespace vx
