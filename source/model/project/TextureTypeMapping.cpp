#include "model/project/TextureTypeMapping.h"

#include "model/project/Project.h"
#include "model/scene/GraphicsModelFile.h"
#include "model/scene/Material.h"
#include "model/scene/Scene.h"

#include <QSet>

#include <algorithm>

namespace vx {

namespace {
constexpr QLatin1String kOriginal("original_type_name");
constexpr QLatin1String kMapped("mapped_type_name");

QHash<QString, QString> patternHash()
{
    QHash<QString, QString> hash;
    for (const auto& entry : TextureTypeList::filenamePatternOrder())
        hash.insert(entry.first, entry.second);
    return hash;
}

bool isLowerAsciiLetter(QChar c)
{
    return c >= QLatin1Char('a') && c <= QLatin1Char('z');
}

// True when `key` occurs in `name` with a character that is not a lower-case ASCII letter directly
// before and directly after it (so never at the very start or end of the name).
bool containsBounded(const QString& name, const QString& key)
{
    for (qsizetype at = name.indexOf(key, 1); at > 0; at = name.indexOf(key, at + 1)) {
        const qsizetype after = at + key.size();
        if (after < name.size() && !isLowerAsciiLetter(name.at(at - 1)) && !isLowerAsciiLetter(name.at(after)))
            return true;
    }
    return false;
}
} // namespace

const QStringList TextureTypeList::mPredefinedTypes = {
    QStringLiteral("Albedo"),       QStringLiteral("NormalMap"),  QStringLiteral("HeightMap"),
    QStringLiteral("Emissive"),     QStringLiteral("Specular"),   QStringLiteral("Metallic"),
    QStringLiteral("Roughness"),    QStringLiteral("Reflection"), QStringLiteral("AmbientOcclusion"),
    QStringLiteral("Transparency"), QStringLiteral("DetailMask"), QStringLiteral("IBL"),
};

const QHash<QString, QString> TextureTypeList::mDefaultMappings = {
    {QStringLiteral("Maya|DiffuseTexture"), QStringLiteral("Albedo")},
    {QStringLiteral("Maya|DiffuseIBLTexture2D"), QStringLiteral("IBL")},
    {QStringLiteral("Maya|EmissiveTexture"), QStringLiteral("Emissive")},
    {QStringLiteral("Maya|NormalTexture"), QStringLiteral("NormalMap")},
    {QStringLiteral("Maya|SpecularTexture"), QStringLiteral("Specular")},
    {QStringLiteral("Maya|ReflectionTexture2D"), QStringLiteral("Reflection")},
    {QStringLiteral("Maya|baseColor"), QStringLiteral("Albedo")},
    {QStringLiteral("Maya|opacity"), QStringLiteral("Transparency")},
    {QStringLiteral("DiffuseColor"), QStringLiteral("Albedo")},
    {QStringLiteral("EmissiveColor"), QStringLiteral("Emissive")},
    {QStringLiteral("NormalMap"), QStringLiteral("NormalMap")},
    {QStringLiteral("SpecularColor"), QStringLiteral("Specular")},
    {QStringLiteral("Metallic"), QStringLiteral("Metallic")},
    {QStringLiteral("AmbientOcclusion"), QStringLiteral("AmbientOcclusion")},
    {QStringLiteral("Roughness"), QStringLiteral("Roughness")},
    {QStringLiteral("HeightMap"), QStringLiteral("HeightMap")},
    {QStringLiteral("DetailMask"), QStringLiteral("DetailMask")},
};

const QList<QPair<QString, QString>>& TextureTypeList::filenamePatternOrder()
{
    static const QList<QPair<QString, QString>> order = {
        {QStringLiteral("albedo"), QStringLiteral("Albedo")},
        {QStringLiteral("color"), QStringLiteral("Albedo")},
        {QStringLiteral("diffuse"), QStringLiteral("Albedo")},
        {QStringLiteral("norm"), QStringLiteral("NormalMap")},
        {QStringLiteral("height"), QStringLiteral("HeightMap")},
        {QStringLiteral("emissive"), QStringLiteral("Emissive")},
        {QStringLiteral("spec"), QStringLiteral("Specular")},
        {QStringLiteral("gloss"), QStringLiteral("Specular")},
        {QStringLiteral("metal"), QStringLiteral("Metallic")},
        {QStringLiteral("rough"), QStringLiteral("Roughness")},
        {QStringLiteral("reflection"), QStringLiteral("Reflection")},
        {QStringLiteral("ambient"), QStringLiteral("AmbientOcclusion")},
        {QStringLiteral("occlusion"), QStringLiteral("AmbientOcclusion")},
        {QStringLiteral("transparen"), QStringLiteral("Transparency")},
        {QStringLiteral("opacity"), QStringLiteral("Transparency")},
        {QStringLiteral("mask"), QStringLiteral("DetailMask")},
        {QStringLiteral("dif"), QStringLiteral("Albedo")},
        {QStringLiteral("a"), QStringLiteral("Albedo")},
        {QStringLiteral("bc"), QStringLiteral("Albedo")},
        {QStringLiteral("c"), QStringLiteral("Albedo")},
        {QStringLiteral("n"), QStringLiteral("NormalMap")},
        {QStringLiteral("em"), QStringLiteral("Emissive")},
        {QStringLiteral("e"), QStringLiteral("Emissive")},
        {QStringLiteral("m"), QStringLiteral("Metallic")},
        {QStringLiteral("r"), QStringLiteral("Reflection")},
        {QStringLiteral("ao"), QStringLiteral("AmbientOcclusion")},
        {QStringLiteral("ibl"), QStringLiteral("IBL")},
    };
    return order;
}

const QHash<QString, QString> TextureTypeList::mDetectedFilenamePatterns = patternHash();

TextureTypeMapping::TextureTypeMapping(GProject* project)
    : PropertyStruct(project, QStringLiteral("texture_type"))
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
    return mappedTypeNameProp()->value();
}

void TextureTypeMapping::setMappedTypeName(const QString& name)
{
    mappedTypeNameProp()->setValue(name, QStringLiteral("change texture type"));
}

PropertyString* TextureTypeMapping::mappedTypeNameProp() const
{
    return property<PropertyString>(kMapped);
}

QString TextureTypeMapping::fixedTypeName() const
{
    const QString mapped = mappedTypeName();
    return mapped.isEmpty() ? originalTypeName() : mapped;
}

bool operator<(const TextureTypeMapping& a, const TextureTypeMapping& b)
{
    return a.originalTypeName() < b.originalTypeName();
}

TextureTypeList::TextureTypeList(GProject* project, const QString& name)
    : PropertyListT<TextureTypeMapping>(project, name, true)
{
}

void TextureTypeList::setDefaultMapping(TextureTypeMapping* mapping)
{
    const QString original = mapping->originalTypeName();
    const auto known = mDefaultMappings.constFind(original);
    if (known != mDefaultMappings.constEnd())
        mapping->setMappedTypeName(known.value());
    else
        mapping->setMappedTypeName(QString(original).remove(QStringLiteral("Maya|")));
}

TextureTypeMapping* TextureTypeList::getOrCreate(const QString& originalTypeName)
{
    for (int i = 0; i < count(); ++i)
        if (at(i)->originalTypeName() == originalTypeName)
            return at(i);
    auto* mapping = new TextureTypeMapping(project(), originalTypeName);
    setDefaultMapping(mapping);
    add(mapping, QString());
    return mapping;
}

void TextureTypeList::scanModelFileAddMissingMappings(GraphicsModelFile* file)
{
    Scene* scene = file ? file->scene() : nullptr;
    if (!scene)
        return;
    QHash<QString, TextureTypeMapping*> index;
    for (int i = 0; i < count(); ++i)
        index.insert(at(i)->originalTypeName(), at(i));
    for (Material* material : scene->allMaterials()) {
        QList<TextureTypeMapping*> mappings;
        for (const QString& type : material->origTextureTypes()) {
            TextureTypeMapping*& mapping = index[type];
            if (!mapping) {
                mapping = new TextureTypeMapping(project(), type);
                setDefaultMapping(mapping);
                add(mapping, QString());
            }
            mappings.append(mapping);
        }
        material->setTypeMappings(mappings);
    }
}

void TextureTypeList::scanProjectRemoveUnusedMappings(Project* project)
{
    QSet<QString> used;
    for (GraphicsModelFile* file : project->graphicsModelFiles(false))
        for (Material* material : file->scene()->allMaterials())
            for (const QString& type : material->origTextureTypes())
                used.insert(type);
    for (int i = count() - 1; i >= 0; --i)
        if (!used.contains(at(i)->originalTypeName()))
            removeWithoutUndo(i);
}

QStringList TextureTypeList::allTypes() const
{
    QStringList types = mPredefinedTypes;
    for (int i = 0; i < count(); ++i)
        types.append(at(i)->mappedTypeName());
    std::sort(types.begin(), types.end());
    types.removeDuplicates();
    return types;
}

QString TextureTypeList::guessTypeFromFilename(const QString& fileName)
{
    const QString name = fileName.toLower();
    for (const auto& [key, type] : filenamePatternOrder()) {
        const bool matches = key.size() >= 4 ? name.contains(key) : containsBounded(name, key);
        if (matches)
            return type;
    }
    return QString();
}

} // namespace vx
