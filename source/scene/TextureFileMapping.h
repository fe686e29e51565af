#pragma once

#include "qel_tools/property/PropertyList.h"
#include "qel_tools/property/PropertyStruct.h"

// The file a model's texture is read from instead of the path the model stores, keyed by the texture
// id "<model path>:<texture name>".
class TextureFileMapping : public PropertyStruct
{
public:
    explicit TextureFileMapping(GProject* project);
    // Splits the id at its last colon into model file and texture name.
    TextureFileMapping(GProject* project, const QString& textureId);
    ~TextureFileMapping() override;

    QString textureId() const;
    QString modelFileName() const;
    QString mappedFileName() const;
    void setMappedFileName(const QString& fileName);
    double scaleFactor() const;
};

class Project;

// The project's texture file mappings, in the order they were added.
class TextureFileList : public PropertyListT<TextureFileMapping>
{
public:
    TextureFileList(GProject* project, const QString& name);

    // Drops, without undo, the mappings that a save must not keep: those without an id, those of
    // model files no longer in the project, and those of loaded model files that no texture of
    // theirs uses. Mappings of model files that are in the project but not loaded are kept: a model
    // on a drive that is not mounted must not lose its set-up by a save.
    void scanProjectRemoveUnusedMappings(Project* project);
};
