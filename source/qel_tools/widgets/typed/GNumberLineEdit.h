#pragma once

#include "qel_tools/widgets/typed/NumberText.h"
#include "qel_tools/widgets/validation/GLineEdit.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <type_traits>

namespace vx {

// The shared part of the line edits for one number type (int, unsigned int, double): the text must
// match the type's pattern and convert to it. The subclass turns each change into its signal.
template <class T>
class GNumberLineEdit : public GLineEdit
{
public:
    explicit GNumberLineEdit(QWidget* parent)
        : GLineEdit(parent)
        , mExpression(pattern())
    {
    }

    // 0 when the text is not a number of the type.
    T value() const
    {
        bool ok = false;
        const T number = numberFromText<T>(text(), &ok);
        return ok ? number : T(0);
    }

    void setValue(T value) { setText(format(value)); }

    GValidationStateList validate(const QString& text) override
    {
        bool ok = false;
        if (mExpression.match(text).hasMatch())
            numberFromText<T>(text, &ok);
        if (!ok)
            return GValidationStateList::error(invalidText());
        return GLineEdit::validate(text);
    }

private:
    static QString pattern()
    {
        if constexpr (std::is_same_v<T, int>)
            return QStringLiteral("^-?[0-9]+$");
        else if constexpr (std::is_same_v<T, unsigned int>)
            return QStringLiteral("^[0-9]+$");
        else
            return QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"); // a point and no exponent
    }

    static QString format(T value)
    {
        if constexpr (std::is_floating_point_v<T>)
            return QString::number(value, 'f', 4);
        else
            return QString::number(value);
    }

    static QString invalidText()
    {
        if constexpr (std::is_same_v<T, int>)
            return QCoreApplication::translate("GIntLineEdit", "Not a valid integer value");
        else if constexpr (std::is_same_v<T, unsigned int>)
            return QCoreApplication::translate("GUIntLineEdit", "Not a valid unsigned integer value");
        else
            return QCoreApplication::translate("GDoubleLineEdit", "Not a valid float value");
    }

    QRegularExpression mExpression;
};

} // namespace vx
