#pragma once

#include "qel_tools/property/PropertyList.h"
#include "qel_tools/property/PropertyStruct.h"

// Maps an original texture type (as a material names it) to the output type its textures are packed as.
class TextureTypeMapping : public PropertyStruct
{
public:
    explicit TextureTypeMapping(GProject* project);
    TextureTypeMapping(GProject* project, const QString& originalTypeName);
    ~TextureTypeMapping() override;

    QString originalTypeName() const;
    QString mappedTypeName() const;
    void setMappedTypeName(const QString& name, const QString& undoText);
};

bool operator<(const TextureTypeMapping& a, const TextureTypeMapping& b);

// The project's texture type mappings, kept in ascending order of original type name.
class TextureTypeList : public PropertyListT<TextureTypeMapping>
{
public:
    TextureTypeList(GProject* project, const QString& name);

    // The mapping of an original type, created (as an undo step without text) when missing.
    TextureTypeMapping* getOrCreate(const QString& originalTypeName);
};
