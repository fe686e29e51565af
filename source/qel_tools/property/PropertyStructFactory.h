#pragma once

#include "qel_tools/property/PropertyDescription.h"

namespace vx {

class GProject;
class Property;
class PropertyStruct;

// Creates one struct member per description, of the described kind, holding the description's
// default value at that moment, and appends it to the container.
class PropertyStructFactory : public PropertyDescriptionVisitor
{
public:
    PropertyStructFactory(GProject* project, PropertyStruct* container);

    void visit(const PropertyDescriptionInt* description) override;
    void visit(const PropertyDescriptionUnsignedInt* description) override;
    void visit(const PropertyDescriptionDouble* description) override;
    void visit(const PropertyDescriptionString* description) override;
    void visit(const PropertyDescriptionBool* description) override;
    void visit(const PropertyDescriptionEnum* description) override;
    void visit(const PropertyDescriptionReference* description) override;
    void visit(const PropertyDescriptionFilename* description) override;
    void visit(const PropertyDescriptionPreset* description) override;
    void visit(const PropertyDescriptionPointF* description) override;
    void visit(const PropertyDescriptionSizeF* description) override;
    void visit(const PropertyDescriptionVector3D* description) override;
    void visit(const PropertyDescriptionColor* description) override;

    // Adds through the struct's addProperty; a refused property is deleted.
    void addToContainer(Property* property);

private:
    PropertyStruct* mContainer;
    GProject* mProject;
};

} // namespace vx
