#pragma once

#include "qel_tools/property/PropertyVisitor.h"

#include <QString>

namespace vx {

class Property;

// Deep copy of a property tree for the same project. Each copied value is set through the copy's
// undoable setValue ("copy '<name>'"), so values that differ from a fresh property's are undo steps;
// wrap the copy in a macro to make it one. Structs and lists become plain PropertyStruct and
// PropertyList; leaves, enums, references, presets and byte arrays keep their classes. Shared presets
// are referred to, not copied; string lists are copied like the other leaves.
class ClonePropertyVisitor : public PropertyVisitor
{
public:
    ClonePropertyVisitor() = default;

    // The copy, owned by the caller. Throws Error for projects and preset collections.
    static Property* clone(Property* source);

    void addProperty(Property* copy);
    void cloneStructElements(PropertyStruct* source, PropertyStruct* destination);
    void cloneListElements(PropertyList* source, PropertyList* destination);

    VX_PROPERTY_VISITOR_OVERRIDES

private:
    template <class T>
    void visitT(T* source);

    static QString undoText(const Property* source);

    Property* mContainer = nullptr;
};

} // namespace vx
