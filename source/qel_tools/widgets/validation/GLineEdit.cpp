/*
 * Connects a validated text field with a property of another object. Typed text passes through
 * slotChanged(), which writes it on only when it is valid, and property changes return through
 * updateText().
 */
#include "qel_tools/widgets/validation/GLineEdit.h"

#include "qel_tools/widgets/validation/PropertyBinding.h"

#include <QFontMetrics>
#include <QVariant>

namespace vx {

GLineEdit::GLineEdit(QWidget* parent)
    : GPluggableValidatingLineEdit(parent)
{
    setMaximumWidth(160000);
}

void GLineEdit::connectToProperty(QObject* object, const char* propertyName)
{
    // Stored first, since updateText() below already ends in slotChanged(), which writes to the
    // stored target.
    mObject = object;
    mPropertyName = propertyName;
    updateText(object->property(propertyName).toString());
    connectPropertyNotify(object, propertyName, this, "updateText(QString)");
}

void GLineEdit::setNumChars(int count)
{
    setMinMaxValue(QStringLiteral("MM"), QString(count, QLatin1Char('M')));
}

void GLineEdit::setMinMaxValue(const QString& minText, const QString& maxText)
{
    setMaxLength(maxText.length());
    // Measured with the font in use at the time of the call, so a font set later needs a new call.
    const QFontMetrics metrics(font());
    setMinimumWidth(metrics.horizontalAdvance(minText) + 6);
    setMaximumWidth(metrics.horizontalAdvance(maxText) + 6);
}

GValidationStateList GLineEdit::validate(const QString& text)
{
    return GPluggableValidatingLineEdit::validate(text);
}

void GLineEdit::revalidate()
{
    slotChanged(text());
}

void GLineEdit::updateText(QString newText)
{
    if (newText != text())
        setText(newText);
    // Called directly because an equal text emits no textChanged. As this writes a valid text to
    // the property again, the property should notify only on real changes, or the two would keep
    // calling each other.
    slotChanged(text());
}

void GLineEdit::slotChanged(const QString& text)
{
    GValidatingLineEdit::slotChanged(text);
    if (!isValid())
        return;
    if (mObject)
        mObject->setProperty(mPropertyName.constData(), QVariant(text));
    // Reads the field again, because the property may have changed the text in response to the
    // write.
    emit stringValueChanged(this->text());
}

} // namespace vx
