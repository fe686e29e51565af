/*
 * Turns property descriptions into struct members by double dispatch: a description calls the
 * visit overload for its kind, which creates the matching property and hands it to addToContainer.
 * The PropertyStruct constructor runs this over its description list, so the members end up in the
 * order of that list.
 */
#include "qel_tools/property/PropertyStructFactory.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/property/PropertyEnum.h"
#include "qel_tools/property/PropertyLeaves.h"
#include "qel_tools/property/PropertyPreset.h"
#include "qel_tools/property/PropertyStruct.h"

#include <memory>

namespace vx {

// The container may still be under construction, as it is when PropertyStruct passes itself:
// adding needs its name and its two member containers, which exist by the time the constructor
// body runs.
PropertyStructFactory::PropertyStructFactory(GProject* project, PropertyStruct* container)
    : mContainer(container)
    , mProject(project)
{
}

namespace {

// The leaf class is named by the caller and the description class is deduced. It fits kinds whose
// constructor takes project, name and default value; enums and references are created directly
// because they need the description itself.
template <class Leaf, class Description>
Property* makeLeaf(GProject* project, const Description* description)
{
    return new Leaf(project, description->propertyName(), description->defaultValue());
}

} // namespace

// Takes ownership at once. If the name is taken, addProperty throws while the guard still holds
// the property and deletes it.
void PropertyStructFactory::addToContainer(Property* property)
{
    std::unique_ptr<Property> guard(property);
    mContainer->addProperty(property);
    static_cast<void>(guard.release()); // the container owns the property now
}

void PropertyStructFactory::visit(const PropertyDescriptionInt* d)
{
    addToContainer(makeLeaf<PropertyInt>(mProject, d));
}

void PropertyStructFactory::visit(const PropertyDescriptionUnsignedInt* d)
{
    addToContainer(makeLeaf<PropertyUnsignedInt>(mProject, d));
}

void PropertyStructFactory::visit(const PropertyDescriptionDouble* d)
{
    addToContainer(makeLeaf<PropertyDouble>(mProject, d));
}

void PropertyStructFactory::visit(const PropertyDescriptionString* d)
{
    addToContainer(makeLeaf<PropertyString>(mProject, d));
}

void PropertyStructFactory::visit(const PropertyDescriptionBool* d)
{
    addToContainer(makeLeaf<PropertyBool>(mProject, d));
}

void PropertyStructFactory::visit(const PropertyDescriptionEnum* d)
{
    addToContainer(new PropertyEnum(mProject, d->propertyName(), d));
}

// The new reference brings its own unnamed preset, whose data struct is filled by another factory
// run.
void PropertyStructFactory::visit(const PropertyDescriptionReference* d)
{
    addToContainer(new PropertyReference(mProject, d));
}

void PropertyStructFactory::visit(const PropertyDescriptionFilename* d)
{
    addToContainer(makeLeaf<PropertyFilename>(mProject, d));
}

// A struct can hold a reference to a preset but no preset described in place. Thrown during a
// PropertyStruct constructor, this also discards the members already created.
void PropertyStructFactory::visit(const PropertyDescriptionPreset*)
{
    throw Error(QStringLiteral("PropertyStruct may not contain a preset property"));
}

void PropertyStructFactory::visit(const PropertyDescriptionPointF* d)
{
    addToContainer(makeLeaf<PropertyPointF>(mProject, d));
}

void PropertyStructFactory::visit(const PropertyDescriptionSizeF* d)
{
    addToContainer(makeLeaf<PropertySizeF>(mProject, d));
}

void PropertyStructFactory::visit(const PropertyDescriptionVector3D* d)
{
    addToContainer(makeLeaf<PropertyVector3D>(mProject, d));
}

void PropertyStructFactory::visit(const PropertyDescriptionColor* d)
{
    addToContainer(makeLeaf<PropertyColor>(mProject, d));
}

} // namespace vx
