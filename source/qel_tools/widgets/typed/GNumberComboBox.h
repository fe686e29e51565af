#pragma once

#include "qel_tools/widgets/typed/GComboBox.h"
#include "qel_tools/widgets/typed/GPropertyLink.h"
#include "qel_tools/widgets/typed/NumberText.h"
#include "qel_tools/widgets/validation/GPluggableValidator.h"
#include "qel_tools/widgets/validation/PropertyBinding.h"

#include <QCoreApplication>

#include <type_traits>

namespace vx {

// The shared part of the combo boxes for one number type T (int, unsigned int, double) that mirror a
// property: binding, enabling and the check that the text is a number of the type. Derived shows a
// value with its slot setValue(T), which the property's notify signal calls.
template <class Derived, class T>
class GNumberComboBox : public GComboBox, public GPluggableValidator<T>
{
public:
    using GComboBox::GComboBox;

    void connectToProperty(QObject* object, const char* name)
    {
        mLink.bind(object, name);
        derived()->setValue(propertyValue());
        connectPropertyNotify(object, name, this, notifySlot());
    }

    void setEnabled(bool enabled)
    {
        QWidget::setEnabled(enabled);
        if (enabled && mLink.isBound())
            derived()->setValue(propertyValue());
    }

    GValidationStateList validate(const QString& text) override
    {
        const GValidationStateList base = GComboBox::validate(text);
        if (!base.isEmpty() || text.trimmed().isEmpty())
            return base;
        bool ok = false;
        const T value = numberFromText<T>(text, &ok);
        if (!ok)
            return GValidationStateList::error(invalidText());
        return this->runValidation(this, value);
    }

protected:
    GPropertyLink mLink;

private:
    Derived* derived() { return static_cast<Derived*>(this); }

    T propertyValue() const
    {
        if constexpr (std::is_same_v<T, int>)
            return mLink.read().toInt();
        else if constexpr (std::is_same_v<T, unsigned int>)
            return mLink.read().toUInt();
        else
            return mLink.read().toDouble();
    }

    static const char* notifySlot()
    {
        if constexpr (std::is_same_v<T, int>)
            return "setValue(int)";
        else if constexpr (std::is_same_v<T, unsigned int>)
            return "setValue(uint)";
        else
            return "setValue(double)";
    }

    static QString invalidText()
    {
        if constexpr (std::is_same_v<T, int>)
            return QCoreApplication::translate("GIntComboBox", "Value must be an integer number");
        else if constexpr (std::is_same_v<T, unsigned int>)
            return QCoreApplication::translate("GUIntComboBox", "Value must be a positive integer number");
        else
            return QCoreApplication::translate("GDoubleComboBox", "Value must be an floating point number");
    }
};

} // namespace vx
