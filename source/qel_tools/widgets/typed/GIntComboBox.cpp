#include "qel_tools/widgets/typed/GIntComboBox.h"

#include "qel_tools/widgets/validation/PropertyBinding.h"

GIntComboBox::GIntComboBox(QFrame* parent)
    : GComboBox(parent)
{
    init();
}

GIntComboBox::GIntComboBox(QWidget* parent)
    : GComboBox(parent)
{
    init();
}

GIntComboBox::GIntComboBox(QGroupBox* parent)
    : GComboBox(parent)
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

void GIntComboBox::connectToProperty(QObject* object, const char* name)
{
    mLink.bind(object, name);
    setValue(mLink.read().toInt());
    connectPropertyNotify(object, name, this, "setValue(int)");
}

void GIntComboBox::setEnabled(bool enabled)
{
    QWidget::setEnabled(enabled);
    if (enabled && mLink.isBound())
        setValue(mLink.read().toInt());
}

void GIntComboBox::setAllowEmpty(bool allow, int emptyValue)
{
    GComboBox::setAllowEmpty(allow);
    mEmptyValue = emptyValue;
    const int value = currentValue();
    setValue(value);
    if (value == mEmptyValue)
        setEditText(QString());
}

int GIntComboBox::currentValue() const
{
    if (currentText().trimmed().isEmpty())
        return mEmptyValue;
    return currentText().toInt();
}

void GIntComboBox::setValue(int value)
{
    const QString text = currentText();
    bool ok = false;
    const int shown = text.toInt(&ok);
    const bool alreadyShown =
        (text.isEmpty() && allowEmpty() && value == mEmptyValue) || (!text.isEmpty() && ok && shown == value);
    if (alreadyShown)
        return;
    setEditText(value == mEmptyValue && allowEmpty() ? QString() : QString::number(value));
    emit valueChanged(value);
}

void GIntComboBox::indexChanged(int index)
{
    const QString data = itemData(index).toString();
    if (mLink.isBound() && !data.isEmpty() && isEnabled())
        mLink.write(data);
}

GValidationStateList GIntComboBox::validate(const QString& text)
{
    const GValidationStateList base = GComboBox::validate(text);
    if (!base.isEmpty() || text.trimmed().isEmpty())
        return base;
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok)
        return GValidationStateList::error(tr("Value must be an integer number"));
    return runValidation(this, value);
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
