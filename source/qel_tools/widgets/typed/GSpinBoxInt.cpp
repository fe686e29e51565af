/*
 * Sets up the integer spin box the same way from either constructor, with the margins refreshed
 * last.
 */
#include "qel_tools/widgets/typed/GSpinBoxInt.h"

namespace vx {

GSpinBoxInt::GSpinBoxInt(QWidget* parent)
    : GPropertySpinBox(parent)
{
    init();
}

GSpinBoxInt::GSpinBoxInt(QFrame* parent)
    : GPropertySpinBox(parent)
{
    init();
}

void GSpinBoxInt::init()
{
    // The qualified name is required: a plain init() would call this method again without end.
    GPropertySpinBox::init();
    updateMargins();
}

} // namespace vx
