/*
 * Keeps an integer in an editable text, where an empty text can stand for mEmptyValue.
 * currentValue() and setValue() translate between the two in opposite directions. Typed text is
 * written by emitValueChanged(), a chosen item's data by indexChanged().
 */
#include "qel_tools/widgets/typed/GIntComboBox.h"

namespace vx {

GIntComboBox::GIntComboBox(QFrame* parent)
    : GNumberComboBox(parent)
{
    init();
}

GIntComboBox::GIntComboBox(QWidget* parent)
    : GNumberComboBox(parent)
{
    init();
}

GIntComboBox::GIntComboBox(QGroupBox* parent)
    : GNumberComboBox(parent)
{
    init();
}

void GIntComboBox::init()
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setAllowEmpty(false, 0);
}

void GIntComboBox::setAllowEmpty(bool allow, int emptyValue)
{
    GComboBox::setAllowEmpty(allow);
    mEmptyValue = emptyValue;
    // Read after mEmptyValue has changed, so an empty text already means the new value: with
    // (true, -1) an empty box gives -1 and stays empty, while a box showing 5 keeps it.
    const int value = currentValue();
    setValue(value);
    if (value == mEmptyValue)
        setEditText(QString());
}

int GIntComboBox::currentValue() const
{
    if (currentText().trimmed().isEmpty())
        return mEmptyValue;
    // Text that is not an integer gives 0, so isValid() is needed to tell it from a real 0.
    return currentText().toInt();
}

void GIntComboBox::setValue(int value)
{
    const QString text = currentText();
    bool ok = false;
    const int shown = text.toInt(&ok);
    // A text that already means the value is left as typed, such as 007 for 7, and no signal is
    // sent.
    const bool alreadyShown = (text.isEmpty() && allowEmpty() && value == mEmptyValue)
                              || (!text.isEmpty() && ok && shown == value);
    if (alreadyShown)
        return;
    setEditText(value == mEmptyValue && allowEmpty() ? QString() : QString::number(value));
    emit valueChanged(value);
}

void GIntComboBox::indexChanged(int index)
{
    const QString data = itemData(index).toString();
    // No selection, or an item without data, gives an empty string and writes nothing.
    if (mLink.isBound() && !data.isEmpty() && isEnabled())
        mLink.write(data);
}

void GIntComboBox::emitValueChanged()
{
    GComboBox::emitValueChanged();
    int value = currentText().toInt();
    if (currentText().trimmed().isEmpty() && allowEmpty())
        value = mEmptyValue;
    mLink.write(value);
    emit valueChanged(value);
}

} // namespace vx
