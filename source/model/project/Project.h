#pragma once

#include "qel_tools/property/GProject.h"
#include "qel_tools/property/PropertyLeaves.h"
#include "qel_tools/property/PropertyList.h"

#include <QList>
#include <QSize>
#include <QStringList>

#include <memory>

namespace vx {

class CustomTextureList;
class GraphicsModelFile;
class OutputSettings;
class PolyTable;
class TextureFileList;
class TextureTypeList;

// The document of one project window: the project file's path, the model files, the texture file
// mappings, the custom textures, the texture type mappings and the output settings. Member order is
// the order of the project file's elements. Members are looked up by name on every access.
class Project : public GProject
{
public:
    Project();
    ~Project() override;

    PropertyFilename* filename() const;
    PropertyListT<GraphicsModelFile>* graphicsModelFilesProp() const;
    TextureFileList* textureFiles() const;
    CustomTextureList* customTextures() const;
    TextureTypeList* textureTypes() const;
    OutputSettings* outputSettings() const;

    // All model files, or only the loaded ones, in list order.
    QList<GraphicsModelFile*> graphicsModelFiles(bool all) const;

    // The original texture types of the loaded models' materials, without those only custom
    // textures offer; sorted by code units.
    QStringList inputTextureTypes() const;
    // The largest texture by area among the loaded models; of equal areas the first met. Textures
    // whose size cannot be read are left out.
    QSize maxInputTextureSize() const;
    // Every model file followed, when it is loaded, by its meshes and materials.
    QList<Property*> allFilesMeshesAndMaterials() const;
    // True when a model file has blocked nodes or is not loaded.
    bool hasBlockedChildren() const;

    // Drops, without undo, the texture file mappings and custom textures that a save must not keep
    // (those of model files no longer in the project, or that a loaded model no longer uses).
    void removeUnusedEntries();

    // Removes this process's folder of extracted embedded media.
    static void clearTempDirectory();

    // The project's polygon table, rebuilt from the loaded model files on each call.
    PolyTable& polyTable();

private:
    std::unique_ptr<PolyTable> mPolyTable;
};

} // namespace vx
