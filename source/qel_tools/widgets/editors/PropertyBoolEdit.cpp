/*
 * Ties a bool property to a check box: clicks write through setValue(), and the display methods
 * show the box as disabled, mixed or holding one value.
 */
#include "qel_tools/widgets/editors/PropertyBoolEdit.h"

#include "qel_tools/property/PropertyDescription.h"

#include <QCheckBox>

namespace vx {

PropertyBoolEdit::PropertyBoolEdit(QWidget* parent, PropertyDescriptionBool* description, GProject* project)
    : PropertyEditT(description, project)
    , mCheckBox(new QCheckBox(parent))
{
    // setChecked() and setCheckState() do not emit clicked, so displaying a value never writes it
    // back.
    connect(mCheckBox, &QCheckBox::clicked, this, [this](bool checked) { setValue(checked); });
    mCheckBox->setObjectName(QStringLiteral("PropertyBoolEdit(%1)").arg(description->propertyName()));
    setToolTip();
    disableWidget();
}

PropertyBoolEdit::~PropertyBoolEdit()
{
    // The parent may have deleted the box already; the QPointer is then null and delete does
    // nothing.
    delete mCheckBox;
}

QWidget* PropertyBoolEdit::widget()
{
    return mCheckBox;
}

void PropertyBoolEdit::disableWidget()
{
    if (!mCheckBox)
        return;
    mCheckBox->setChecked(false);
    mCheckBox->setEnabled(false);
}

void PropertyBoolEdit::setMultiState()
{
    if (!mCheckBox)
        return;
    mCheckBox->setTristate(true);
    mCheckBox->setCheckState(Qt::PartiallyChecked);
    mCheckBox->setEnabled(true);
}

void PropertyBoolEdit::displayValue()
{
    if (!mCheckBox)
        return;
    mCheckBox->setCheckState(value() ? Qt::Checked : Qt::Unchecked);
    // Without this, clicks would still pass through the partial state after a mixed selection was
    // shown.
    mCheckBox->setTristate(false);
    mCheckBox->setEnabled(true);
}

} // namespace vx
