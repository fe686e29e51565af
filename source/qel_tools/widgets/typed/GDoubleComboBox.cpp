#include "qel_tools/widgets/typed/GDoubleComboBox.h"

#include "qel_tools/widgets/validation/PropertyBinding.h"

namespace {

QString generalText(double value)
{
    return QString::number(value, 'g', 6);
}

} // namespace

GDoubleComboBox::GDoubleComboBox(QFrame* parent)
    : GComboBox(parent)
{
}

GDoubleComboBox::GDoubleComboBox(QWidget* parent)
    : GComboBox(parent)
{
}

GDoubleComboBox::GDoubleComboBox(QGroupBox* parent)
    : GComboBox(parent)
{
}

void GDoubleComboBox::connectToProperty(QObject* object, const char* name)
{
    mLink.bind(object, name);
    setValue(mLink.read().toDouble());
    connectPropertyNotify(object, name, this, "setValue(double)");
}

void GDoubleComboBox::setEnabled(bool enabled)
{
    QWidget::setEnabled(enabled);
    if (enabled && mLink.isBound())
        setValue(mLink.read().toDouble());
}

void GDoubleComboBox::setValue(double value)
{
    bool ok = false;
    if (currentText().toDouble(&ok) == value && ok)
        return;
    int found = -1;
    for (int i = 0; i < count() && found < 0; ++i) {
        if (itemData(i).toDouble(&ok) == value && ok)
            found = i;
    }
    if (found < 0) {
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

GValidationStateList GDoubleComboBox::validate(const QString& text)
{
    const GValidationStateList base = GComboBox::validate(text);
    if (!base.isEmpty() || text.trimmed().isEmpty())
        return base;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok)
        return GValidationStateList::error(tr("Value must be an floating point number"));
    return runValidation(this, value);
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
