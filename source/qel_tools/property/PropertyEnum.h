#pragma once

#include "qel_tools/property/PropertyDescription.h"
#include "qel_tools/property/PropertyEnumElement.h"
#include "qel_tools/property/PropertyT.h"

namespace vx {

// A leaf taking one element of its description. The undoable setValue refuses elements that are not
// the description's; the initial value and setValueWithoutUndoAndAnnounceChange are not tested.
class PropertyEnum : public PropertyT<PropertyEnumElement>
{
public:
    // Starts at the description's default element; the description must outlive the property.
    PropertyEnum(GProject* project, const QString& name, const PropertyDescriptionEnum* description);

    const PropertyDescriptionEnum* description() const { return mDescription; }

    // Throws ErrorTypeConflict for an element that is not among the description's elements.
    void setValue(const PropertyEnumElement& element, const QString& undoText) override;
    void acceptVisitor(PropertyVisitor* visitor) override;

private:
    const PropertyDescriptionEnum* mDescription;
};

} // namespace vx
