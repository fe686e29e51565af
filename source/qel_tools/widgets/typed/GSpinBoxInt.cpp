#include "qel_tools/widgets/typed/GSpinBoxInt.h"

#include "qel_tools/widgets/validation/PropertyBinding.h"

#include <limits>

GSpinBoxInt::GSpinBoxInt(QWidget* parent)
    : GSpinBox(parent)
{
    init();
}

GSpinBoxInt::GSpinBoxInt(QFrame* parent)
    : GSpinBox(parent)
{
    init();
}

void GSpinBoxInt::init()
{
    setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    connect(this, SIGNAL(valueChanged(int)), this, SLOT(updateProperty(int)), Qt::UniqueConnection);
    updateMargins();
}

void GSpinBoxInt::connectToProperty(QObject* object, const char* property)
{
    mLink.bind(object, property);
    setValue(object->property(property).toInt());
    connectPropertyNotify(object, property, this, "setValue(int)");
}

void GSpinBoxInt::updateProperty(int value)
{
    mLink.write(value);
}
