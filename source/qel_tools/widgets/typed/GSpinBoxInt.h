#pragma once

#include "qel_tools/widgets/typed/GPropertyLink.h"
#include "qel_tools/widgets/typed/GSpinBox.h"

// A kit spin box mirroring an integer property: the property moves it, and edits are written back.
class GSpinBoxInt : public GSpinBox
{
    Q_OBJECT

public:
    explicit GSpinBoxInt(QWidget* parent);
    explicit GSpinBoxInt(QFrame* parent);

    void init();
    void connectToProperty(QObject* object, const char* property) override;

protected slots:
    void updateProperty(int value);

private:
    GPropertyLink mLink;
};
