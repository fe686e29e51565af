#include "qel_tools/widgets/typed/GSpinBoxUInt.h"

GSpinBoxUInt::GSpinBoxUInt(QWidget* parent)
    : GPropertySpinBox(parent)
{
    init();
}

GSpinBoxUInt::GSpinBoxUInt(QFrame* parent)
    : GPropertySpinBox(parent)
{
    init();
}
