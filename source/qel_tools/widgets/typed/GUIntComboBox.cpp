#include "qel_tools/widgets/typed/GUIntComboBox.h"

#include "qel_tools/widgets/validation/PropertyBinding.h"

GUIntComboBox::GUIntComboBox(QFrame* parent)
    : GComboBox(parent)
{
    init();
}

GUIntComboBox::GUIntComboBox(QWidget* parent)
    : GComboBox(parent)
{
    init();
}

GUIntComboBox::GUIntComboBox(QGroupBox* parent)
    : GComboBox(parent)
{
    init();
}

void GUIntComboBox::init()
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    mEmptyValue = 0;
    mLastShownValue = 0;
}

void GUIntComboBox::connectToProperty(QObject* object, const char* name)
{
    mLink.bind(object, name);
    setValue(mLink.read().toUInt());
    connectPropertyNotify(object, name, this, "setValue(uint)");
}

void GUIntComboBox::setEnabled(bool enabled)
{
    QWidget::setEnabled(enabled);
    if (enabled && mLink.isBound())
        setValue(mLink.read().toUInt());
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
        if (itemData(i).toUInt(&ok) == value && ok)
            found = i;
    }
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
    if (mLink.isBound() && !data.isEmpty() && isEnabled())
        mLink.write(data);
}

GValidationStateList GUIntComboBox::validate(const QString& text)
{
    const GValidationStateList base = GComboBox::validate(text);
    if (!base.isEmpty() || text.trimmed().isEmpty())
        return base;
    bool ok = false;
    const unsigned int value = text.toUInt(&ok);
    if (!ok)
        return GValidationStateList::error(tr("Value must be a positive integer number"));
    return runValidation(this, value);
}

void GUIntComboBox::emitValueChanged()
{
    GComboBox::emitValueChanged();
    unsigned int value = currentText().toUInt();
    if (currentText().trimmed().isEmpty() && allowEmpty())
        value = mEmptyValue;
    mLink.write(QVariant::fromValue(value));
    emit valueChanged(value);
}
