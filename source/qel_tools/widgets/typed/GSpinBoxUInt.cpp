/*
 * Lets both constructors of the unsigned spin box run the init() taken over from GPropertySpinBox.
 */
#include "qel_tools/widgets/typed/GSpinBoxUInt.h"

namespace vx {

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

} // namespace vx
