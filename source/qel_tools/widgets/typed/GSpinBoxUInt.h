#pragma once

#include "qel_tools/widgets/typed/GPropertySpinBox.h"

namespace vx {

// A kit spin box mirroring an unsigned property. A spin box holds signed numbers, so it stops at the
// largest signed 32-bit value.
class GSpinBoxUInt : public GPropertySpinBox<unsigned int>
{
    Q_OBJECT

public:
    explicit GSpinBoxUInt(QWidget* parent);
    explicit GSpinBoxUInt(QFrame* parent);

    using GPropertySpinBox::init;

public slots:
    void setValue2(uint value) { setValue(int(value)); }

protected:
    const char* notifySlot() const override { return "setValue2(uint)"; }
};

} // namespace vx
