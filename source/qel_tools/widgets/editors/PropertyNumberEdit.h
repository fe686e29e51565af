#pragma once

#include "qel_tools/property/PropertyDescription.h"
#include "qel_tools/widgets/editors/PropertyEditT.h"
#include "qel_tools/widgets/numbers/GSliderRange.h"

#include <QLineEdit>
#include <QPointer>

#include <limits>
#include <type_traits>

namespace vx {

// The slider range of an int or unsigned editor from its description's bounds: powers of two when
// the description asks for them; a range whose bounds straddle 100 in percentage mode puts 100 in
// the slider's middle; otherwise linear for short ranges and fine-then-coarse for long ones.
// Unsigned bounds compare as unsigned (a maximum below the minimum wraps to a long range); the
// maximum is capped at the largest int first.
template <class T>
GSliderRange<int> propertySliderRange(T min, T max, bool percentage, bool potOnly)
{
    static_assert(std::is_same_v<T, int> || std::is_same_v<T, unsigned int>, "int or unsigned bounds only");
    if constexpr (std::is_same_v<T, unsigned int>)
        max = std::min<unsigned int>(max, unsigned(std::numeric_limits<int>::max()));
    if (potOnly)
        return GSliderRangePOT(int(min), int(max));
    if (max < T(121) || min > T(79) || !percentage) {
        bool narrow;
        if constexpr (std::is_same_v<T, unsigned int>)
            narrow = max - min < 256u;
        else
            narrow = (long long)max - min < 256;
        if (narrow)
            return GSliderRange<int>(int(min), int(max));
        return GSliderRange<int>(int(min), int(max), 1, 2, 40, 20, 100);
    }
    return GSliderRange<int>(int(min), 100, int(max));
}

// The common part of the number editors: a number edit with slider that is emptied for differing
// values and disabled with nothing bound. The editor owns the edit and deletes it unless its Qt
// parent did so first.
template <class P, class V, class Edit>
class PropertyNumberEdit : public PropertyEditT<P, V>
{
public:
    ~PropertyNumberEdit() override { delete mEdit; }

    QWidget* widget() override { return mEdit; }
    Edit* edit() const { return mEdit; }

    void disableWidget() override
    {
        if (!mEdit)
            return;
        mEdit->clear();
        mEdit->setEnabled(false);
    }

    // The slider keeps its last position.
    void setMultiState() override
    {
        if (!mEdit)
            return;
        mEdit->clear();
        mEdit->setEnabled(true);
    }

    void displayValue() override
    {
        if (!mEdit)
            return;
        mEdit->setValue(this->value());
        mEdit->setEnabled(true);
    }

protected:
    // namePrefix names the inner line edit "<namePrefix>(<property name>)", which tests and style
    // sheets find it by.
    PropertyNumberEdit(Edit* edit, PropertyDescription* description, GProject* project, const QString& namePrefix)
        : PropertyEditT<P, V>(description, project)
        , mEdit(edit)
    {
        if (auto* line = edit->template findChild<QLineEdit*>())
            line->setObjectName(QStringLiteral("%1(%2)").arg(namePrefix, description->propertyName()));
    }

    // Tool tip and the unbound state; the subclass calls it at the end of its constructor.
    void finishConstruction()
    {
        this->setToolTip();
        disableWidget();
    }

private:
    QPointer<Edit> mEdit;
};

} // namespace vx
