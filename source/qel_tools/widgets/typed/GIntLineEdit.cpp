/*
 * Checks and converts the text of a line edit for signed integers, and sends the number out after
 * each change the base class has handled.
 */
#include "qel_tools/widgets/typed/GIntLineEdit.h"

namespace {

int convert(const QString& text, bool* ok)
{
    return text.toInt(ok);
}

} // namespace

GIntLineEdit::GIntLineEdit(QWidget* parent)
    : GLineEdit(parent)
    , mExpression(QStringLiteral("^-?[0-9]+$"))
{
}

int GIntLineEdit::value() const
{
    bool ok = false;
    const int number = convert(text(), &ok);
    return ok ? number : 0;
}

void GIntLineEdit::setValue(int value)
{
    setText(QString::number(value));
}

GValidationStateList GIntLineEdit::validate(const QString& text)
{
    bool ok = false;
    // Both tests are needed: the pattern refuses +5, which toInt would take, and toInt refuses
    // 2147483648, which matches the pattern but does not fit an int.
    if (mExpression.match(text).hasMatch())
        convert(text, &ok);
    if (!ok)
        return GValidationStateList::error(tr("Not a valid integer value"));
    return GLineEdit::validate(text);
}

void GIntLineEdit::slotChanged(const QString& text)
{
    GLineEdit::slotChanged(text);
    emit intValueChanged(value());
}
