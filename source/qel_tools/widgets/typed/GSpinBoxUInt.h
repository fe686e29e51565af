#pragma once

#include "qel_tools/widgets/typed/GPropertyLink.h"
#include "qel_tools/widgets/typed/GSpinBox.h"

// A kit spin box mirroring an unsigned property. A spin box holds signed numbers, so it stops at the
// largest signed 32-bit value.
class GSpinBoxUInt : public GSpinBox
{
    Q_OBJECT

public:
    explicit GSpinBoxUInt(QWidget* parent);
    explicit GSpinBoxUInt(QFrame* parent);

    void init();
    void connectToProperty(QObject* object, const char* name) override;

public slots:
    void setValue2(uint value);

protected slots:
    void updateProperty(int value);

private:
    GPropertyLink mLink;
};
