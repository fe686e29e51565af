/*
 * Pairs an original texture type name with the name it is mapped to, both held as string
 * properties, and keeps these pairs in a project list. Callers reach a pair through getOrCreate(),
 * which adds one with an empty mapped name when the original type is new.
 */
#include "scene/TextureTypeMapping.h"

#include "qel_tools/property/PropertyLeaves.h"

namespace {
const QString kOriginal = QStringLiteral("original_type_name");
const QString kMapped = QStringLiteral("mapped_type_name");
} // namespace

TextureTypeMapping::TextureTypeMapping(GProject* project) : PropertyStruct(project, QStringLiteral("texture_type"))
{
    addProperty(new PropertyString(project, kOriginal, QString()));
    addProperty(new PropertyString(project, kMapped, QString()));
}

TextureTypeMapping::TextureTypeMapping(GProject* project, const QString& originalTypeName)
    : TextureTypeMapping(project)
{
    property<PropertyString>(kOriginal)->setValueWithoutUndoAndAnnounceChange(originalTypeName);
}

TextureTypeMapping::~TextureTypeMapping() = default;

QString TextureTypeMapping::originalTypeName() const
{
    return property<PropertyString>(kOriginal)->value();
}

QString TextureTypeMapping::mappedTypeName() const
{
    return property<PropertyString>(kMapped)->value();
}

void TextureTypeMapping::setMappedTypeName(const QString& name, const QString& undoText)
{
    property<PropertyString>(kMapped)->setValue(name, undoText);
}

// Only the original name counts, so changing the mapped name never affects the order.
bool operator<(const TextureTypeMapping& a, const TextureTypeMapping& b)
{
    return a.originalTypeName() < b.originalTypeName();
}

TextureTypeList::TextureTypeList(GProject* project, const QString& name)
    : PropertyListT<TextureTypeMapping>(project, name, true)
{
}

TextureTypeMapping* TextureTypeList::getOrCreate(const QString& originalTypeName)
{
    // The match is exact and case-sensitive: "Diffuse" and "diffuse" get separate mappings.
    for (int i = 0; i < count(); ++i)
        if (at(i)->originalTypeName() == originalTypeName)
            return at(i);
    // The original name is set before the mapping is added, since the list orders its entries by
    // that name.
    auto* mapping = new TextureTypeMapping(project(), originalTypeName);
    add(mapping, QString());
    return mapping;
}
