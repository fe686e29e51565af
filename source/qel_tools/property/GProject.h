#pragma once

#include "qel_tools/property/GUndoStack.h"
#include "qel_tools/property/PropertyList.h"
#include "qel_tools/property/PropertyPreset.h"
#include "qel_tools/property/PropertyStruct.h"

namespace vx {

// The root struct of a document. It is its own project, owns the document's undo stack and carries
// the preset collections in the member "preset_collections", added after the members built from the
// descriptions (so it is the first member of a document that passes no descriptions).
class GProject : public PropertyStruct
{
public:
    GProject(const QString& name, const QList<PropertyDescription*>& descriptions = {});
    // Deletes the undo stack (and the values its commands hold) before any member.
    ~GProject() override;

    void acceptVisitor(PropertyVisitor* visitor) override;

    GUndoStack* undoStack() const { return mUndoStack; }
    PropertyListT<PropertyPresetCollection>* presetCollections() const;
    // Throws ErrorDoesNotExist.
    PropertyPresetCollection* presetCollectionByName(const QString& typeName) const;

private:
    GUndoStack* mUndoStack;
};

} // namespace vx
