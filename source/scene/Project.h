#pragma once

#include "qel_tools/property/GProject.h"
#include "qel_tools/property/PropertyLeaves.h"

class GraphicsModelFile;
class TextureFileList;
class TextureTypeList;

// The project document: the project file's path, its model files and the lists that tie the models'
// textures to files and types.
class Project : public GProject
{
public:
    Project();
    ~Project() override;

    PropertyFilename* filename() const;
    PropertyListT<GraphicsModelFile>* graphicsModelFilesProp() const;
    TextureFileList* textureFiles() const;
    TextureTypeList* textureTypes() const;
    // The model files, or only the loaded ones.
    QList<GraphicsModelFile*> graphicsModelFiles(bool all) const;

    // Removes this process's folder of extracted embedded media.
    static void clearTempDirectory();
};
