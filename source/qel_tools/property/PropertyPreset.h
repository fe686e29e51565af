#pragma once

#include "qel_tools/property/PropertyList.h"
#include "qel_tools/property/PropertyStruct.h"
#include "qel_tools/property/PropertyT.h"

#include <QSharedPointer>

namespace vx {

class PropertyDescriptionPreset;
class PropertyDescriptionReference;
class PropertyString;

// A named (shared) or unnamed (private to one reference) set of values of one preset type. Its
// members are "name" (a string, empty at first) and "data" (a struct built from the type's member
// descriptions, empty when the type is null).
class PropertyPreset : public PropertyStruct
{
public:
    PropertyPreset(GProject* project, const PropertyDescriptionPreset* description);

    void acceptVisitor(PropertyVisitor* visitor) override;

    PropertyString* name() const;
    PropertyStruct* data() const;
    const PropertyDescriptionPreset* description() const { return mDescription; }
    void setDescription(const PropertyDescriptionPreset* description) { mDescription = description; }
    bool isSharedGroup() const;

private:
    const PropertyDescriptionPreset* mDescription;
    PropertyString* mName;
    PropertyStruct* mData;
};

// The named presets of one type; its list name is the type name followed by "_list". Only the
// undoable add enforces the naming rules (a name, unique in the collection).
class PropertyPresetCollection : public PropertyListT<PropertyPreset>
{
public:
    PropertyPresetCollection(GProject* project, const PropertyDescriptionPreset* description);

    void acceptVisitor(PropertyVisitor* visitor) override;
    // Throws Error for an unnamed preset and ErrorAlreadyExists for a taken name. An empty undo
    // text becomes "Add <type> <name>".
    void add(Property* preset, const QString& undoText) override;
    using PropertyListT<PropertyPreset>::add;

    const PropertyDescriptionPreset* description() const { return mDescription; }
    QList<QString> presetNames() const;
    bool contains(const QString& name) const;
    // Throws ErrorDoesNotExist.
    QSharedPointer<PropertyPreset> preset(const QString& name) const;
    // Removes every preset of that name in one step; throws ErrorDoesNotExist when there is none.
    // An empty undo text becomes "Remove <type> <name>".
    void remove(const QString& name, const QString& undoText);
    using PropertyList::remove;

private:
    QString typeName() const;

    const PropertyDescriptionPreset* mDescription;
};

// A leaf whose value is a preset of the description's target type: a shared preset of a collection,
// or an unnamed private one. The value is never null.
class PropertyReference : public PropertyT<QSharedPointer<PropertyPreset>>
{
public:
    // Starts with a new unnamed preset of the target type; named after the description.
    PropertyReference(GProject* project, const PropertyDescriptionReference* description);

    void acceptVisitor(PropertyVisitor* visitor) override;
    // Throws Error for null and ErrorTypeConflict for a preset of another type (compared as objects).
    void setValue(const QSharedPointer<PropertyPreset>& preset, const QString& undoText) override;

    const PropertyDescriptionReference* description() const { return mDescription; }

private:
    const PropertyDescriptionReference* mDescription;
};

} // namespace vx
