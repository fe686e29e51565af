/*
 * Checks and converts the text of a line edit for decimal numbers, and sends the number out after
 * each change the base class has handled.
 */
#include "qel_tools/widgets/typed/GDoubleLineEdit.h"

namespace {

double convert(const QString& text, bool* ok)
{
    return text.toDouble(ok);
}

} // namespace

GDoubleLineEdit::GDoubleLineEdit(QWidget* parent)
    : GLineEdit(parent)
    , mExpression(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"))
{
}

double GDoubleLineEdit::value() const
{
    bool ok = false;
    const double number = convert(text(), &ok);
    return ok ? number : 0;
}

void GDoubleLineEdit::setValue(double value)
{
    // Writes four decimals: 1.5 shows as 1.5000, and 0.00001 as 0.0000.
    setText(QString::number(value, 'f', 4));
}

GValidationStateList GDoubleLineEdit::validate(const QString& text)
{
    bool ok = false;
    if (mExpression.match(text).hasMatch())
        convert(text, &ok);
    if (!ok)
        return GValidationStateList::error(tr("Not a valid float value"));
    return GLineEdit::validate(text);
}

void GDoubleLineEdit::slotChanged(const QString& text)
{
    GLineEdit::slotChanged(text);
    emit doubleValueChanged(value());
}
