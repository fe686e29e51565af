/*
 * Checks hexadecimal text and hands valid text on to a property and a signal in normalized form. A
 * change enters through slotChanged(), which lets the base class handle it first and then asks
 * isValid(). The property's notify signal comes back through setValue(), which mUpdating blocks
 * while the change is being handed on.
 */
#include "qel_tools/widgets/typed/GHexLineEdit.h"

#include "qel_tools/widgets/validation/PropertyBinding.h"

namespace vx {

GHexLineEdit::GHexLineEdit(QWidget* parent)
    : GPluggableValidatingLineEdit(parent)
{
    setMinimumWidth(200);
}

void GHexLineEdit::connectToProperty(QObject* object, const char* name)
{
    mLink.bind(object, name);
    // The object is used directly here, so it must not be null.
    setValue(object->property(name).toString());
    connectPropertyNotify(object, name, this, "setValue(QString)");
}

QString GHexLineEdit::value() const
{
    // The edit keeps the user's spelling; only the value handed on is normalized, so AB12 is
    // written as ab12.
    return text().trimmed().toLower();
}

void GHexLineEdit::setValue(QString text)
{
    // Without this test, typing AB would write ab, and the notify signal would replace the text
    // under the user's cursor.
    if (!mUpdating)
        setText(text);
}

GValidationStateList GHexLineEdit::validate(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return GValidationStateList();
    GValidationStateList states;
    // No return here, so one text can collect two messages: xyz with a fixed length of 4 has both
    // a wrong character and a wrong length.
    if (!mExpression.match(text).hasMatch())
        states.append(
            GValidationStateList::error(tr("Not a valid hexadecimal value. Allowed characters are 0-9 a-f.")));
    const int length = int(trimmed.length());
    // Equal limits mean a fixed length, which gets a message of its own. Added validators run only
    // in the last branch, when the length fits.
    if (length != mMinLength && mMinLength == mMaxLength)
        states.append(GValidationStateList::error(tr("The value must consist of %1 hex characters (currently: %2)")
                                                      .arg(QString::number(mMinLength), QString::number(length))));
    else if (length < mMinLength)
        states.append(GValidationStateList::error(tr("Minimum length: %1 hex characters (currently: %2)")
                                                      .arg(QString::number(mMinLength), QString::number(length))));
    else if (length > mMaxLength)
        states.append(GValidationStateList::error(tr("Maximum length: %1 hex characters (currently: %2")
                                                      .arg(QString::number(mMaxLength), QString::number(length))));
    else
        states.append(GPluggableValidatingLineEdit::validate(text));
    return states;
}

void GHexLineEdit::slotChanged(const QString& text)
{
    mUpdating = true;
    GValidatingLineEdit::slotChanged(text);
    if (isValid()) {
        // A blank text passes validate(), so clearing the edit can write an empty string.
        mLink.write(value());
        emit stringValueChanged(value());
    }
    // Reset only after the signal, so that a receiver calling setValue() cannot rewrite the text
    // either.
    mUpdating = false;
}

} // namespace vx
