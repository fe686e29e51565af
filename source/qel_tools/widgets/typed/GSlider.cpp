/*
 * Keeps a slider and an integer property in step. A move of the slider runs through valueChanged
 * and updateProperty() into the link, and a property change comes back through setValue2().
 */
#include "qel_tools/widgets/typed/GSlider.h"

#include "qel_tools/widgets/validation/PropertyBinding.h"

#include <QWheelEvent>

namespace vx {

GSlider::GSlider(QWidget* parent)
    : QSlider(parent)
{
    init();
}

void GSlider::init()
{
    mLink.clear();
    connect(this, &QSlider::valueChanged, this, &GSlider::updateProperty, Qt::UniqueConnection);
}

void GSlider::connectToProperty(QObject* object, const char* name)
{
    // Bound before setValue(), whose valueChanged already writes through the link; in the other
    // order the new object's number would go to the previous target. The slider's range should be
    // set by then: with the default 0 to 99, a property of 150 puts a fresh slider at 99 and hands
    // 99 to the link.
    mLink.bind(object, name);
    setValue(object->property(name).toInt());
    connectPropertyNotify(object, name, this, "setValue2(int)");
}

void GSlider::setValue2(int value)
{
    // The echo of the slider's own write ends here.
    if (value != this->value())
        setValue(value);
}

void GSlider::updateProperty(int value)
{
    mLink.write(value);
}

void GSlider::wheelEvent(QWheelEvent* event)
{
    // An ignored wheel event passes on to the parent, so a scroll area around the slider keeps
    // scrolling.
    event->ignore();
}

} // namespace vx
