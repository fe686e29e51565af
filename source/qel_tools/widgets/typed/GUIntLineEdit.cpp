/*
 * Reads, writes and checks an unsigned number in a line edit. validate() decides whether a text is
 * acceptable, while value() just converts and falls back to 0.
 */
#include "qel_tools/widgets/typed/GUIntLineEdit.h"

namespace {

unsigned int convert(const QString& text, bool* ok)
{
    return text.toUInt(ok);
}

} // namespace

GUIntLineEdit::GUIntLineEdit(QWidget* parent)
    : GLineEdit(parent)
    , mExpression(QStringLiteral("^[0-9]+$"))
{
}

unsigned int GUIntLineEdit::value() const
{
    bool ok = false;
    const unsigned int number = convert(text(), &ok);
    return ok ? number : 0;
}

void GUIntLineEdit::setValue(unsigned int value)
{
    setText(QString::number(value));
}

GValidationStateList GUIntLineEdit::validate(const QString& text)
{
    bool ok = false;
    // The expression is stricter than toUInt(), which also takes "+5" or surrounding blanks. The
    // conversion then catches the range: 4294967296 is all digits but does not fit into 32 bits,
    // so ok stays false.
    if (mExpression.match(text).hasMatch())
        convert(text, &ok);
    if (!ok)
        return GValidationStateList::error(tr("Not a valid unsigned integer value"));
    return GLineEdit::validate(text);
}

void GUIntLineEdit::slotChanged(const QString& text)
{
    GLineEdit::slotChanged(text);
    // Sent after the base class has handled the text, for invalid texts too; one that cannot be
    // converted sends 0.
    emit uintValueChanged(value());
}
