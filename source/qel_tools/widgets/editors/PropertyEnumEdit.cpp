/*
 * Offers an enum property's elements as combo box rows and writes the picked one to the bound
 * properties. Rows, mElements and mElementNames share one index: a picked row finds its element in
 * mElements, a stored element finds its row through mElementNames.
 */
#include "qel_tools/widgets/editors/PropertyEnumEdit.h"

#include "qel_tools/widgets/WidgetHelper.h"

#include <QComboBox>

namespace vx {

PropertyEnumEdit::PropertyEnumEdit(QWidget* parent, PropertyDescriptionEnum* description, GProject* project)
    : PropertyEditT(description, project)
    , mComboBox(new QComboBox(parent))
    , mElements(description->elements())
{
    WidgetHelper::ignoreWheelEvents(mComboBox);
    mComboBox->setObjectName(QStringLiteral("PropertyEnumEdit(%1)").arg(description->propertyName()));
    connect(mComboBox, &QComboBox::currentIndexChanged, this, &PropertyEnumEdit::valueChanged);
    for (const PropertyEnumElement& element : std::as_const(mElements)) {
        mElementNames.append(element.elementName());
        // The first item added to an empty box becomes current and calls valueChanged(0); with
        // nothing bound yet, no property is written.
        mComboBox->addItem(element.displayName());
    }
    setToolTip();
    disableWidget();
}

PropertyEnumEdit::~PropertyEnumEdit()
{
    delete mComboBox;
}

QWidget* PropertyEnumEdit::widget()
{
    return mComboBox;
}

void PropertyEnumEdit::valueChanged(int index)
{
    // Index -1 arrives when the editor itself clears the current row and is not a choice.
    if (index < 0 || index >= mElements.size())
        return;
    setValue(mElements.at(index));
}

void PropertyEnumEdit::disableWidget()
{
    if (!mComboBox)
        return;
    mComboBox->setCurrentIndex(-1);
    mComboBox->setEnabled(false);
}

void PropertyEnumEdit::setMultiState()
{
    if (!mComboBox)
        return;
    mComboBox->setEnabled(true);
    // Without a current row, picking any element counts as a change and reaches the whole
    // selection.
    mComboBox->setCurrentIndex(-1);
}

void PropertyEnumEdit::displayValue()
{
    if (!mComboBox)
        return;
    mComboBox->setEnabled(true);
    // An element the description does not list leaves the box without a current row.
    const int row = int(mElementNames.indexOf(value().elementName()));
    if (mComboBox->currentIndex() != row)
        mComboBox->setCurrentIndex(row);
}

} // namespace vx
