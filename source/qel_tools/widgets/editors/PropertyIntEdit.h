#pragma once

#include "qel_tools/widgets/editors/PropertyNumberEdit.h"
#include "qel_tools/widgets/numbers/GIntEdit.h"

class PropertyDescriptionInt;

class PropertyIntEdit : public PropertyNumberEdit<PropertyInt, int, GIntEdit>
{
public:
    PropertyIntEdit(QWidget* parent, PropertyDescriptionInt* description, GProject* project);
};
