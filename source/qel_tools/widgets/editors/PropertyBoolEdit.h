#pragma once

#include "qel_tools/widgets/editors/PropertyEditT.h"

#include <QPointer>

class QCheckBox;

namespace vx {

class PropertyDescriptionBool;

// A check box without text; differing values show it partially checked, and a click there makes
// every selected value true.
class PropertyBoolEdit : public PropertyEditT<PropertyBool, bool>
{
public:
    PropertyBoolEdit(QWidget* parent, PropertyDescriptionBool* description, GProject* project);
    ~PropertyBoolEdit() override;

    QWidget* widget() override;
    void disableWidget() override;
    void setMultiState() override;
    void displayValue() override;

private:
    QPointer<QCheckBox> mCheckBox;
};

} // namespace vx
