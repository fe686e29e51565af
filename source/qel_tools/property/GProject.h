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
    // The folder of the document's file, where a saved document resolves its relative file names;
    // empty while the document has no file.
    virtual QString fileFolder() const;
    // A file name as the user entered it, made absolute where the saved document will find it again:
    // against the project's fileFolder(), or the home folder while there is none (enteredFileName).
    // The project may be null.
    static QString absoluteEntry(const GProject* project, const QString& entry);
    PropertyListT<PropertyPresetCollection>* presetCollections() const;
    // Throws ErrorDoesNotExist.
    PropertyPresetCollection* presetCollectionByName(const QString& typeName) const;

private:
    GUndoStack* mUndoStack;
};

} // namespace vx
