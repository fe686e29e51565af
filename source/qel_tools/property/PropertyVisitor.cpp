/*
 * Supplies the default walk over a property tree: leaves are ignored, while containers pass the
 * visitor on to their children through visitStruct or visitList. A derived visitor overrides the
 * kinds it handles and inherits the descent for the rest; if it overrides a container's visit, it
 * must descend itself.
 */
#include "qel_tools/property/PropertyVisitor.h"

#include "qel_tools/property/GProject.h"
#include "qel_tools/property/PropertyList.h"
#include "qel_tools/property/PropertyPreset.h"
#include "qel_tools/property/PropertyStruct.h"

namespace vx {

PropertyVisitor::~PropertyVisitor() = default;

void PropertyVisitor::visit(PropertyBool*) { }
void PropertyVisitor::visit(PropertyString*) { }
void PropertyVisitor::visit(PropertyInt*) { }
void PropertyVisitor::visit(PropertyUnsignedInt*) { }
void PropertyVisitor::visit(PropertyDouble*) { }
void PropertyVisitor::visit(PropertyPointF*) { }
void PropertyVisitor::visit(PropertySizeF*) { }
void PropertyVisitor::visit(PropertyVector3D*) { }
void PropertyVisitor::visit(PropertyColor*) { }
void PropertyVisitor::visit(PropertyEnum*) { }
void PropertyVisitor::visit(PropertyFilename*) { }
void PropertyVisitor::visit(PropertyCircle*) { }
void PropertyVisitor::visit(PropertyPolygon*) { }
void PropertyVisitor::visit(PropertyRect*) { }
void PropertyVisitor::visit(PropertyByteArray*) { }
// The referenced preset is not entered, so a shared preset is not walked again for each reference
// to it. A visitor that needs its values must follow the reference itself.
void PropertyVisitor::visit(PropertyReference*) { }
void PropertyVisitor::visit(PropertyStringList*) { }

void PropertyVisitor::visit(PropertyList* property)
{
    visitList(property);
}

void PropertyVisitor::visit(PropertyStruct* property)
{
    visitStruct(property);
}

void PropertyVisitor::visit(PropertyPresetCollection* property)
{
    visitList(property);
}

void PropertyVisitor::visit(PropertyPreset* property)
{
    visitStruct(property);
}

void PropertyVisitor::visit(GProject* property)
{
    visitStruct(property);
}

void PropertyVisitor::visitStruct(PropertyStruct* property)
{
    const QList<QString> names = property->propertyNames();
    for (const QString& name : names)
        property->property(name)->acceptVisitor(this);
}

void PropertyVisitor::visitList(PropertyList* property)
{
    const int count = property->count();
    // Both bounds matter: with 5 items at the start and 3 left after a visit, the walk stops at
    // index 3; with 7 by then, it still stops at 5.
    for (int i = 0; i < count && i < property->count(); ++i)
        property->at(i)->acceptVisitor(this);
}

} // namespace vx
