/*
 * Edits a 32-bit number as hexadecimal text and passes valid input to a bound property. Typing
 * runs slotChanged(), which validates, writes the property and emits the number. A property change
 * comes in through setValue(), which formats it with eight digits, or as an empty field for 0.
 */
#include "qel_tools/widgets/validation/GHexLineEdit32.h"

#include "qel_tools/widgets/validation/PropertyBinding.h"

#include <QCoreApplication>
#include <QDebug>
#include <QVariant>

#include <limits>
#include <optional>

namespace vx {

namespace {

// The number of hexadecimal digits, or nothing when the text is not one that fits into 32 bits.
std::optional<uint> parseHex(const QString& text)
{
    bool ok = false;
    // Read as 64 bits so that numbers just too large can be recognised: "1FFFFFFFF" gives
    // 8589934591, above the limit of 4294967295, and is refused instead of losing its top digit.
    const qulonglong number = text.trimmed().toULongLong(&ok, 16);
    if (!ok || number > std::numeric_limits<uint>::max())
        return std::nullopt;
    return uint(number);
}

} // namespace

GHexLineEdit32::GHexLineEdit32(QWidget* parent)
    : GPluggableValidatingLineEdit(parent)
{
    setMinimumWidth(200);
}

void GHexLineEdit32::connectToProperty(QObject* object, const char* propertyName)
{
    // Target and name are stored before setValue(), because a changed text runs slotChanged(),
    // which writes to whatever mObject points at.
    mObject = object;
    mPropertyName = propertyName;
    setValue(object->property(propertyName).toUInt());
    connectPropertyNotify(object, propertyName, this, "setValue(uint)");
}

void GHexLineEdit32::setValue(uint value)
{
    // Without this, typing "f" would write 15, and the property's notification would turn the text
    // into "0000000F" under the cursor.
    if (mHandlingChange)
        return;
    qDebug() << "setvalue" << value;
    // Zero is shown as an empty field, and value() turns an empty field back into 0. Other numbers
    // are padded, so 255 becomes "000000FF".
    if (value == 0)
        setText(QString());
    else
        setText(QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper());
}

uint GHexLineEdit32::value() const
{
    if (text().trimmed().isEmpty())
        return 0;
    const std::optional<uint> number = parseHex(text());
    qDebug() << text() << number.value_or(0);
    return number.value_or(0);
}

GValidationStateList GHexLineEdit32::validate(const QString& text)
{
    const QString notHex = QCoreApplication::translate(
        "GHexLineEdit32", "Not a valid hexadecimal value. Allowed characters are 0-9 a-f.");
    if (text.trimmed().isEmpty())
        return GValidationStateList();
    // Matches the untrimmed text, so " FF" is refused, and so is "0xFF", whose prefix the base 16
    // conversion alone would accept.
    if (!mHexDigits.match(text).hasMatch())
        return GValidationStateList::error(notHex);
    // Counts characters, not size: "000000001" is refused although its value is 1.
    if (text.trimmed().length() >= 9)
        return GValidationStateList::error(
            QCoreApplication::translate("GHexLineEdit32", "Maximum length: 8 hex characters"));
    if (!parseHex(this->text()))
        return GValidationStateList::error(notHex);
    return GPluggableValidatingLineEdit::validate(text);
}

void GHexLineEdit32::slotChanged(const QString& text)
{
    // Raised before the base class runs, so it also covers slots that react to the state signals
    // by calling setValue().
    mHandlingChange = true;
    GValidatingLineEdit::slotChanged(text);
    if (isValid()) {
        // The guarded pointer turns null when the bound object is destroyed; the edit then goes on
        // without it.
        if (mObject)
            mObject->setProperty(mPropertyName.constData(), QVariant(value()));
        emit uintValueChanged(value());
    }
    mHandlingChange = false;
}

} // namespace vx
