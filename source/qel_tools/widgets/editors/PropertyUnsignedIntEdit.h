#pragma once

#include "qel_tools/widgets/editors/PropertyNumberEdit.h"
#include "qel_tools/widgets/numbers/GIntEdit.h"

namespace vx {

class PropertyDescriptionUnsignedInt;

// Shows the value in an int edit, so values above the largest int are out of its reach.
class PropertyUnsignedIntEdit : public PropertyNumberEdit<PropertyUnsignedInt, unsigned int, GIntEdit>
{
public:
    PropertyUnsignedIntEdit(QWidget* parent, PropertyDescriptionUnsignedInt* description, GProject* project);
};

} // namespace vx
