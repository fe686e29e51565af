/*
 * Edits string properties in a line edit, writing on each keystroke instead of at the end of the
 * input. The refresh caused by such a write comes back to displayValue, which finds the same text
 * and leaves it alone.
 */
#include "qel_tools/widgets/editors/PropertyStringEdit.h"

#include "qel_tools/property/PropertyDescription.h"
#include "qel_tools/widgets/WidgetHelper.h"

#include <QLineEdit>

namespace vx {

PropertyStringEdit::PropertyStringEdit(QWidget* parent, PropertyDescriptionString* description, GProject* project)
    : PropertyEditT(description, project)
    , mLineEdit(new QLineEdit(parent))
{
    // Application shortcuts keep working while the field has the focus.
    WidgetHelper::ignoreShortcutEvents(mLineEdit);
    // textEdited comes from the user only, so refreshing never writes back.
    connect(mLineEdit, &QLineEdit::textEdited, this, [this](const QString& text) { setValue(text); });
    mLineEdit->setObjectName(QStringLiteral("PropertyStringEdit(%1)").arg(description->propertyName()));
    setToolTip();
    disableWidget();
}

PropertyStringEdit::~PropertyStringEdit()
{
    delete mLineEdit;
}

QWidget* PropertyStringEdit::widget()
{
    return mLineEdit;
}

void PropertyStringEdit::disableWidget()
{
    if (!mLineEdit)
        return;
    mLineEdit->clear();
    mLineEdit->setPlaceholderText(QString());
    mLineEdit->setEnabled(false);
}

void PropertyStringEdit::setMultiState()
{
    if (!mLineEdit)
        return;
    // The first character typed into the emptied field replaces every differing value in the
    // selection.
    mLineEdit->clear();
    mLineEdit->setPlaceholderText(multipleValuesText());
    mLineEdit->setEnabled(true);
}

void PropertyStringEdit::displayValue()
{
    if (!mLineEdit)
        return;
    const QString text = value();
    // setText moves the cursor to the end, which would disturb a user typing in the middle of the
    // text.
    if (mLineEdit->text() != text)
        mLineEdit->setText(text);
    // A leftover multiple-values text would show through when the common value is an empty string.
    mLineEdit->setPlaceholderText(QString());
    mLineEdit->setEnabled(true);
}

} // namespace vx
