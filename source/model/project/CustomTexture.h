#pragma once

#include "qel_tools/property/PropertyList.h"
#include "qel_tools/property/PropertyListIndex.h"
#include "qel_tools/property/PropertyStruct.h"

namespace vx {

class Material;
class Project;
class Scene;

// An image file the user attaches to a material of a model file under a texture type the model
// does not provide itself. The record names the model file, the material, the type, the image, the
// UV set and a scale factor; a custom texture is identified by model file, material and type.
class CustomTexture : public PropertyStruct
{
public:
    explicit CustomTexture(GProject* project);
    // A record for a material of a loaded model under a type; the caller sets file and UV set.
    CustomTexture(GProject* project, Material* material, const QString& textureType);
    ~CustomTexture() override;

    QString modelFileName() const;
    QString materialName() const;
    // The image's path, or only its file name with nameOnly.
    QString fileName(bool nameOnly) const;
    QString textureType() const;
    QString uvSet() const;
    double scaleFactor() const;

    // Undoable, mergeable setters; no step when the value does not change.
    void setFileName(const QString& fileName);
    void setTextureType(const QString& type);
    void setUvSet(const QString& uvSet);
    void setScaleFactor(double factor);

    // The material of the record's name in the scene of the record's model file, or null.
    Material* findMaterial(Scene* scene) const;
    // The same over the project's loaded model files.
    Material* findMaterial(const Project* project) const;
};

// The project's custom textures, in the order they were added. A record's model file stays as it was
// made.
class CustomTextureList : public PropertyListT<CustomTexture>
{
public:
    CustomTextureList(GProject* project, const QString& name);

    // Attaches the custom textures of a freshly loaded scene to their materials, later records
    // first; a material that already has a texture of the type keeps it. Only reads the list, through
    // an index by model file kept as records come and go, so a project of many models is not walked
    // once per model; a packing run's clones ask it on their thread.
    void attachCustomTexturesToMaterials(Scene* scene) const;
    // How many times the whole list was indexed.
    int indexBuilds() const { return mIndex.builds(); }

    // Drops, without undo, what a save must not keep: records of model files no longer in the
    // project, and records of loaded model files that no material of theirs presents. Records of
    // model files that are in the project but not loaded are kept: a model on a drive that is not
    // mounted must not lose its set-up by a save.
    void deleteUnusedCustomTextures(Project* project);

    // Takes the texture out of its material (when the model is loaded) and removes the record from
    // the list as one undo step without text.
    void deleteTexture(CustomTexture* customTexture);

private:
    PropertyListIndex mIndex;
};

} // namespace vx
