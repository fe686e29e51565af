/*
 * Lets the user pick an enumeration key by its readable text. Each item holds the text as its
 * label and the key as its data; setFromEnum() fills the items, setValue() finds one by key, and
 * emitValueChanged() writes the current key to the bound property. Fill the box before
 * connectToProperty(), since a key without an item selects nothing.
 */
#include "qel_tools/widgets/typed/GEnumComboBox.h"

#include "qel_tools/widgets/typed/GEnumInfoBase.h"
#include "qel_tools/widgets/validation/PropertyBinding.h"

#include <QDebug>
#include <QStandardItemModel>

namespace vx {

GEnumComboBox::GEnumComboBox(QFrame* parent)
    : GComboBox(parent)
{
}

GEnumComboBox::GEnumComboBox(QWidget* parent)
    : GComboBox(parent)
{
}

GEnumComboBox::GEnumComboBox(QGroupBox* parent)
    : GComboBox(parent)
{
}

void GEnumComboBox::connectToProperty(QObject* object, const char* name)
{
    mLink.bind(object, name);
    const QVariant value = mLink.read();
    setValue(value.toString());
    // This only reports the wrong type; the box stays bound and is still connected below.
    if (value.metaType().id() != QMetaType::QString) {
        qCritical().noquote().nospace() << "void GEnumComboBox::connectToProperty(QObject *, const char *) "
                                        << "Can't connect to property " << name << ": string value of enum required";
    }
    connectPropertyNotify(object, name, this, "setValue(QString)");
}

void GEnumComboBox::setEnabled(bool enabled)
{
    QWidget::setEnabled(enabled);
    // A disabled box does not write its key, so on enabling it takes the property's present value
    // again.
    if (enabled && mLink.isBound())
        setValue(mLink.read().toString());
}

void GEnumComboBox::setValue(QString key)
{
    // An unknown key gives -1, which clears the selection.
    const int index = findData(key);
    if (index != currentIndex())
        setCurrentIndex(index);
}

void GEnumComboBox::setFromEnum(const GEnumInfoBase* info)
{
    const GEnumRecord& record = info->record();
    // Items are appended, so a second call adds the keys again. A key without a text gets an empty
    // label.
    for (const QString& key : record.keys)
        addItem(record.texts.value(key), key);
}

void GEnumComboBox::setItemEnabled(const QString& key, bool enabled)
{
    auto* standardModel = qobject_cast<QStandardItemModel*>(model());
    const int index = findData(key);
    // Single items can be switched off only in a QStandardItemModel, which is QComboBox's default;
    // with another model or an unknown key nothing happens.
    if (!standardModel || index < 0)
        return;
    if (QStandardItem* item = standardModel->item(index))
        item->setEnabled(enabled);
}

void GEnumComboBox::setItemEnabled(const char* key, bool enabled)
{
    setItemEnabled(QString::fromUtf8(key), enabled);
}

void GEnumComboBox::emitValueChanged()
{
    GComboBox::emitValueChanged();
    const QString key = currentData().toString();
    // With no selection the key is empty: it is not written, but the signal below still carries
    // it.
    if (!key.isEmpty() && isEnabled())
        mLink.write(key);
    emit valueChanged(key);
}

} // namespace vx
