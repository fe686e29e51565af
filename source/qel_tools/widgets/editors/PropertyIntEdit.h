/*
 * Binds an integer edit with a slider to int properties; display states and grouped writes come
 * from the base templates.
 */
#pragma once

#include "qel_tools/widgets/editors/PropertyNumberEdit.h"
#include "qel_tools/widgets/numbers/GIntEdit.h"

namespace vx {

class PropertyDescriptionInt;

class PropertyIntEdit : public PropertyNumberEdit<PropertyInt, int, GIntEdit>
{
public:
    PropertyIntEdit(QWidget* parent, PropertyDescriptionInt* description, GProject* project);
};

} // namespace vx
