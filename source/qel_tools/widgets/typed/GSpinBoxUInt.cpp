#include "qel_tools/widgets/typed/GSpinBoxUInt.h"

#include "qel_tools/widgets/validation/PropertyBinding.h"

#include <limits>

GSpinBoxUInt::GSpinBoxUInt(QWidget* parent)
    : GSpinBox(parent)
{
    init();
}

GSpinBoxUInt::GSpinBoxUInt(QFrame* parent)
    : GSpinBox(parent)
{
    init();
}

void GSpinBoxUInt::init()
{
    setRange(0, std::numeric_limits<int>::max());
    connect(this, SIGNAL(valueChanged(int)), this, SLOT(updateProperty(int)), Qt::UniqueConnection);
}

void GSpinBoxUInt::connectToProperty(QObject* object, const char* name)
{
    mLink.bind(object, name);
    setValue(object->property(name).toInt());
    connectPropertyNotify(object, name, this, "setValue2(uint)");
}

void GSpinBoxUInt::setValue2(uint value)
{
    setValue(int(value));
}

void GSpinBoxUInt::updateProperty(int value)
{
    mLink.write(value);
}
