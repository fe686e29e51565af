#pragma once

#include "qel_tools/widgets/typed/GPropertyLink.h"
#include "qel_tools/widgets/typed/GSpinBox.h"
#include "qel_tools/widgets/validation/PropertyBinding.h"

#include <limits>
#include <type_traits>

namespace vx {

// The shared part of the kit spin boxes that mirror an integer property of type T (int or unsigned
// int): the property moves the box, and edits are written back. A spin box holds signed numbers, so
// an unsigned box stops at the largest signed 32-bit value. The subclass names the slot, taking T,
// that the property's notify signal calls.
template <class T>
class GPropertySpinBox : public GSpinBox
{
public:
    using GSpinBox::GSpinBox;

    void connectToProperty(QObject* object, const char* name) override
    {
        mLink.bind(object, name);
        setValue(object->property(name).toInt());
        connectPropertyNotify(object, name, this, notifySlot());
    }

protected:
    virtual const char* notifySlot() const = 0;

    void init()
    {
        setRange(std::is_signed_v<T> ? std::numeric_limits<int>::min() : 0, std::numeric_limits<int>::max());
        connect(this, &QSpinBox::valueChanged, this, &GPropertySpinBox::updateProperty, Qt::UniqueConnection);
    }

    void updateProperty(int value) { mLink.write(value); }

private:
    GPropertyLink mLink;
};

} // namespace vx
