#pragma once

#include "qel_tools/widgets/editors/PropertyNumberEdit.h"
#include "qel_tools/widgets/numbers/GDoubleEdit.h"

namespace vx {

class PropertyDescriptionDouble;

// The edit's own number format applies; the description's decimal count is not used.
class PropertyDoubleEdit : public PropertyNumberEdit<PropertyDouble, double, GDoubleEdit>
{
public:
    PropertyDoubleEdit(QWidget* parent, PropertyDescriptionDouble* description, GProject* project);
};

} // namespace vx
