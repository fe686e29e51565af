/*
 * Stores the project and name of a property and reaches the undo stack through the project, giving
 * null without one.
 */
#include "qel_tools/property/Property.h"

#include "qel_tools/property/GProject.h"

namespace vx {

Property::Property(GProject* project, const QString& name)
    : mProject(project)
    , mName(name)
{
}

Property::~Property() = default;

GUndoStack* Property::undoStack() const
{
    return mProject ? mProject->undoStack() : nullptr;
}

bool operator<(const Property&, const Property&)
{
    return false;
}

} // namespace vx
