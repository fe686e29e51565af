#pragma once

#include "qel_tools/property/PropertyLeaves.h"
#include "qel_tools/property/PropertyList.h"
#include "qel_tools/property/PropertyStruct.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QStringList>

namespace vx {

class GraphicsModelFile;
class Project;

// Maps an original texture type (as a material names it) to the output type its textures are packed as.
class TextureTypeMapping : public PropertyStruct
{
public:
    explicit TextureTypeMapping(GProject* project);
    TextureTypeMapping(GProject* project, const QString& originalTypeName);
    ~TextureTypeMapping() override;

    QString originalTypeName() const;
    QString mappedTypeName() const;
    // One mergeable undo step "change texture type"; none when the name does not change.
    void setMappedTypeName(const QString& name);
    PropertyString* mappedTypeNameProp() const;
    // The mapped type, or the original one while no mapped type is set.
    QString fixedTypeName() const;
};

// Case-sensitive order of the original type names; mapped names play no part.
bool operator<(const TextureTypeMapping& a, const TextureTypeMapping& b);

// The project's texture type mappings, kept in ascending order of original type name.
class TextureTypeList : public PropertyListT<TextureTypeMapping>
{
public:
    TextureTypeList(GProject* project, const QString& name);

    // The output type from the default table, or the original name without "Maya|" (one undo step).
    void setDefaultMapping(TextureTypeMapping* mapping);
    // The first mapping of an original type (exact name), created with its default output type (as an
    // undo step without text) when missing.
    TextureTypeMapping* getOrCreate(const QString& originalTypeName);
    // Gives every material of a freshly loaded model its mappings, in the material's type order,
    // adding those the list lacks.
    void scanModelFileAddMissingMappings(GraphicsModelFile* file);
    // Drops, without undo, the mappings of types no material of a loaded model file has.
    void scanProjectRemoveUnusedMappings(Project* project);
    // The predefined output types and every mapped type, sorted by code units, without duplicates.
    QStringList allTypes() const;
    // An output type for an image file name, or an empty string. Keys are tried in the fixed order of
    // filenamePatternOrder(), so a name matching keys of two types always gets the same answer.
    static QString guessTypeFromFilename(const QString& fileName);
    // The pattern keys with their types, in the order guessTypeFromFilename tries them: the longer,
    // more telling fragments first, the short bounded ones last.
    static const QList<QPair<QString, QString>>& filenamePatternOrder();

    static const QStringList mPredefinedTypes;
    static const QHash<QString, QString> mDefaultMappings;
    static const QHash<QString, QString> mDetectedFilenamePatterns;
};

} // namespace vx
