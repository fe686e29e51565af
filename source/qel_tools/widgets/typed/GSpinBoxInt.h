#pragma once

#include "qel_tools/widgets/typed/GPropertySpinBox.h"

namespace vx {

// A kit spin box mirroring an integer property: the property moves it, and edits are written back.
class GSpinBoxInt : public GPropertySpinBox<int>
{
    Q_OBJECT

public:
    explicit GSpinBoxInt(QWidget* parent);
    explicit GSpinBoxInt(QFrame* parent);

    void init();

protected:
    const char* notifySlot() const override { return "setValue(int)"; }
};

} // namespace vx
