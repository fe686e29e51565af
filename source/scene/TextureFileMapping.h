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
    QString mappedFileName() const;
    void setMappedFileName(const QString& fileName);
    double scaleFactor() const;
};

// The project's texture file mappings, in the order they were added.
class TextureFileList : public PropertyListT<TextureFileMapping>
{
public:
    TextureFileList(GProject* project, const QString& name);
};
