/*
 * Builds presets from a type description, keeps the named ones in one collection per type and lets
 * reference properties point at them. A reference starts out with an unnamed preset of its own; a
 * later value has to pass the checks in setValue before it reaches the undoable assignment of the
 * base class. Sharing rests on QSharedPointer: a reference holds the preset object itself, not a
 * copy of its values, so an edit of the preset's data shows through all references to it.
 */
#include "qel_tools/property/PropertyPreset.h"

#include "qel_tools/property/PropertyDescription.h"
#include "qel_tools/property/PropertyLeaves.h"
#include "qel_tools/property/PropertyVisitor.h"

#include <memory>

namespace vx {

namespace {

// Lets a preset be built without a type: PropertyReference passes on whatever targetType()
// returns, and its setValue allows for that being null as well.
QList<PropertyDescription*> memberDescriptions(const PropertyDescriptionPreset* description)
{
    return description ? description->orderedProperties() : QList<PropertyDescription*>();
}

} // namespace

PropertyPreset::PropertyPreset(GProject* project, const PropertyDescriptionPreset* description)
    : PropertyStruct(project, QStringLiteral("preset"))
    , mDescription(description)
{
    // Added before "data", so the name comes first in member order, which visitors follow. The
    // struct owns both members; mName and mData are plain pointers that stay valid as long as the
    // preset does.
    mName = addProperty(new PropertyString(project, QStringLiteral("name"), QString()));
    auto data = std::make_unique<PropertyStruct>(project, QStringLiteral("data"), memberDescriptions(description));
    mData = addProperty(data.release());
}

void PropertyPreset::acceptVisitor(PropertyVisitor* visitor)
{
    visitor->visit(this);
}

PropertyString* PropertyPreset::name() const
{
    return mName;
}

PropertyStruct* PropertyPreset::data() const
{
    return mData;
}

// Judged by the name alone; whether a collection holds the preset is not looked up.
bool PropertyPreset::isSharedGroup() const
{
    return !mName->value().isEmpty();
}

// The description must not be null: its type name is read here for the list name and later by
// typeName() for messages and undo texts. The parameter is used because mDescription is not yet
// set while the base is built.
PropertyPresetCollection::PropertyPresetCollection(GProject* project, const PropertyDescriptionPreset* description)
    : PropertyListT<PropertyPreset>(project, description->typeName() + QStringLiteral("_list"), false)
    , mDescription(description)
{
}

void PropertyPresetCollection::acceptVisitor(PropertyVisitor* visitor)
{
    visitor->visit(this);
}

QString PropertyPresetCollection::typeName() const
{
    return mDescription->typeName();
}

// All checks come before the base class's add, so a refused preset leaves the list and the undo
// stack as they were. A null property fails the cast and is reported as a wrong type with an empty
// name.
void PropertyPresetCollection::add(Property* property, const QString& undoText)
{
    auto* preset = dynamic_cast<PropertyPreset*>(property);
    if (!preset) {
        throw ErrorTypeConflict(QCoreApplication::translate("QObject", "cannot add '%1' to list '%2', wrong type")
                                    .arg(property ? property->propertyName() : QString(), propertyName()));
    }
    const QString name = preset->name()->value();
    if (name.isEmpty()) {
        throw Error(QCoreApplication::translate("PropertyPresetCollection",
                                                "cannot add unnamed property preset to collection '%1'")
                        .arg(typeName()));
    }
    if (contains(name)) {
        throw ErrorAlreadyExists(
            QCoreApplication::translate("PropertyPresetCollection", "property preset '%1' already exists in '%2'")
                .arg(name, typeName()));
    }
    // Both values go into a single arg() call, so a preset name that itself contains "%1" is
    // inserted literally.
    const QString text = undoText.isEmpty() ? QStringLiteral("Add %1 %2").arg(typeName(), name) : undoText;
    PropertyListT<PropertyPreset>::add(property, text);
}

QList<QString> PropertyPresetCollection::presetNames() const
{
    QList<QString> names;
    for (const QSharedPointer<Property>& item : value())
        names.append(static_cast<PropertyPreset*>(item.data())->name()->value());
    return names;
}

bool PropertyPresetCollection::contains(const QString& name) const
{
    return presetNames().contains(name);
}

// Returns the first match in list order. Names can occur twice, since uniqueness is checked just
// by the undoable add.
QSharedPointer<PropertyPreset> PropertyPresetCollection::preset(const QString& name) const
{
    for (const QSharedPointer<Property>& item : value()) {
        QSharedPointer<PropertyPreset> preset = item.dynamicCast<PropertyPreset>();
        if (preset && preset->name()->value() == name)
            return preset;
    }
    throw ErrorDoesNotExist(
        QCoreApplication::translate("PropertyPresetCollection", "property preset '%1' not found in '%2'")
            .arg(name, typeName()));
}

void PropertyPresetCollection::remove(const QString& name, const QString& undoText)
{
    bool removed = false;
    // Iterates over a copy, because PropertyList::remove changes the list during the loop. The
    // shared pointers in the copy also keep a removed preset alive until the loop is done with it.
    const Items items = value();
    for (const QSharedPointer<Property>& item : items) {
        auto* preset = dynamic_cast<PropertyPreset*>(item.data());
        if (!preset || preset->name()->value() != name)
            continue;
        const QString text = undoText.isEmpty() ? QStringLiteral("Remove %1 %2").arg(typeName(), name) : undoText;
        PropertyList::remove(preset, text);
        removed = true;
    }
    if (!removed) {
        throw ErrorDoesNotExist(
            QCoreApplication::translate("PropertyPresetCollection", "property preset '%1' not found in '%2'")
                .arg(name, typeName()));
    }
}

// Building the initial preset also builds its data, and a reference among those members creates a
// preset in the same way, so construction goes down the whole chain of target types.
PropertyReference::PropertyReference(GProject* project, const PropertyDescriptionReference* description)
    : PropertyT<QSharedPointer<PropertyPreset>>(
        project, description->propertyName(),
        QSharedPointer<PropertyPreset>::create(project, description->targetType()))
    , mDescription(description)
{
}

void PropertyReference::acceptVisitor(PropertyVisitor* visitor)
{
    visitor->visit(this);
}

void PropertyReference::setValue(const QSharedPointer<PropertyPreset>& preset, const QString& undoText)
{
    if (!preset) {
        throw Error(QCoreApplication::translate("PropertyReference", "reference property may not be set to NULL"));
    }
    const PropertyDescriptionPreset* target = mDescription->targetType();
    // Compares description pointers, so two descriptions with equal type names still count as
    // different types.
    if (preset->description() != target) {
        const QString offered = preset->description() ? preset->description()->typeName() : QString();
        throw ErrorTypeConflict(QCoreApplication::translate(
                                    "PropertyReference", "cannot assign type '%1' to reference property of type '%2'")
                                    .arg(offered, target ? target->typeName() : QString()));
    }
    PropertyT<QSharedPointer<PropertyPreset>>::setValue(preset, undoText);
}

} // namespace vx
