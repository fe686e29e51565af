/*
 * Guards the undoable change of an enum property with a membership test and hands visitors the
 * property under its own type.
 */
#include "qel_tools/property/PropertyEnum.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/property/PropertyVisitor.h"

namespace vx {

PropertyEnum::PropertyEnum(GProject* project, const QString& name, const PropertyDescriptionEnum* description)
    : PropertyT<PropertyEnumElement>(project, name, description->defaultValue())
    , mDescription(description)
{
}

void PropertyEnum::setValue(const PropertyEnumElement& element, const QString& undoText)
{
    // Tested before the base call, so a refused element changes neither the value nor the undo
    // history.
    if (!mDescription->elements().contains(element)) {
        throw ErrorTypeConflict(QStringLiteral("%1 (%2) is not an element of enum %3")
                                    .arg(element.elementName(), element.displayName(), propertyName()));
    }
    PropertyT<PropertyEnumElement>::setValue(element, undoText);
}

void PropertyEnum::acceptVisitor(PropertyVisitor* visitor)
{
    visitor->visit(this);
}

} // namespace vx
