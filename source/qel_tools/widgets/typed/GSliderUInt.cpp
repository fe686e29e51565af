/*
 * Keeps a slider and an unsigned property in step, although QSlider itself counts in int. User
 * moves go out through updateProperty(), and property changes come in as uint through setValue2(),
 * which converts them.
 */
#include "qel_tools/widgets/typed/GSliderUInt.h"

#include "qel_tools/widgets/validation/PropertyBinding.h"

#include <QWheelEvent>

namespace vx {

GSliderUInt::GSliderUInt(QWidget* parent)
    : QSlider(parent)
{
    init();
}

void GSliderUInt::init()
{
    mLink.clear();
    // The unique connection lets init() run again without updateProperty() being called twice for
    // one move.
    connect(this, &QSlider::valueChanged, this, &GSliderUInt::updateProperty, Qt::UniqueConnection);
}

void GSliderUInt::connectToProperty(QObject* object, const char* property)
{
    // The link has to point at the new object before setValue(), because the resulting
    // valueChanged writes through it at once.
    mLink.bind(object, property);
    setValue(object->property(property).toInt());
    connectPropertyNotify(object, property, this, "setValue2(uint)");
}

void GSliderUInt::updateProperty(int value)
{
    mLink.write(value);
}

void GSliderUInt::setValue2(uint value)
{
    // Both sides are compared as uint, which avoids a mixed-sign comparison and stops the echo of
    // the slider's own write.
    if (value != uint(this->value()))
        setValue(int(value));
}

void GSliderUInt::wheelEvent(QWheelEvent* event)
{
    event->ignore();
}

} // namespace vx
