/*
 * Binds the file textures of one FBX material under the names of the properties or shader
 * constants that hold them, and blocks the material when a texture could not follow its mesh to an
 * atlas. The constructor does the whole reading: the names come from the shader implementation's
 * binding table or from the standard channels, their textures go into mTextures, and what lies on
 * other names is then checked against that map. Lookups by original type read the map directly;
 * those by mapped type go through the type mappings first.
 */
#include "model/scene/MaterialFbx.h"

#include "model/project/Project.h"
#include "model/project/TextureTypeMapping.h"
#include "model/scene/GraphicsModelFile.h"
#include "model/scene/SceneFbx.h"
#include "model/scene/TextureFbx.h"
#include "platform/fbxscene/SceneGraph.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/property/ChangeManager.h"

#include <QSet>

namespace vx {

// An implementation, when the material has one, decides alone which names are read; the standard
// channels are then not tried. The FBX material is not owned and must outlive this node, as name()
// asks it on each call.
MaterialFbx::MaterialFbx(SceneFbx* scene, const fbxscene::Material* material)
    : Material(scene)
    , mScene(scene)
    , mFbxMaterial(material)
{
    if (const fbxscene::Implementation* implementation = material->implementation())
        findTexturesInImplementation(implementation);
    else
        findStandardTextureChannels();
}

MaterialFbx::~MaterialFbx() = default;

// With a scene path of "car.fbx: " and the name Wood this gives "car.fbx: Material 'Wood': ",
// ready for Logger::errMsg to put before a message.
QString MaterialFbx::namePath() const
{
    return mScene->namePath() + QStringLiteral("Material '") + name() + QStringLiteral("': ");
}

QString MaterialFbx::name() const
{
    return mFbxMaterial->name();
}

// Works in two passes: the table's entries are fetched first, then the texture properties and
// constants it does not name are checked. The order matters, as isBound can excuse a leftover
// texture only once the bindings are in mTextures. Without a root table nothing is fetched and the
// check gets them all.
void MaterialFbx::findTexturesInImplementation(const fbxscene::Implementation* implementation)
{
    bool maya = false;
    QSet<QString> readProperties;
    QSet<QString> readConstants;
    if (const fbxscene::BindingTable* table = implementation->rootTable()) {
        for (const fbxscene::BindingTable::Entry& entry : table->entries()) {
            QList<fbxscene::TextureSource> sources;
            bool valid = false;
            if (entry.sourceType == QLatin1String("FbxPropertyEntry")) {
                valid = mFbxMaterial->hasProperty(entry.source);
                sources = mFbxMaterial->textureSources(entry.source);
                // Noted whether or not the entry is valid, so a name the table lists counts as
                // read even where the material has no such property.
                readProperties.insert(entry.source);
            } else if (entry.sourceType == QLatin1String("FbxConstantEntry")) {
                valid = implementation->hasConstant(entry.source);
                sources = implementation->constantSources(entry.source);
                readConstants.insert(entry.source);
            }
            if (!valid)
                continue;
            fetchTextureFromProperty(entry.source, sources);
            if (!maya && entry.source.startsWith(QLatin1String("Maya|")))
                maya = true;
        }
    }
    mShaderInfo = QStringLiteral("Implementation: %1 %2, %3 %4")
                      .arg(implementation->shadingLanguage(), implementation->shadingLanguageVersion(),
                           implementation->renderApi(), implementation->renderApiVersion());
    if (maya)
        mShaderInfo += QStringLiteral(" (Maya)");
    mReadProperties = readProperties;
    mReadConstants = readConstants;
    for (const QString& property : mFbxMaterial->textureProperties()) {
        if (!readProperties.contains(property))
            blockIfUnreadTexture(property, mFbxMaterial->textureSources(property));
    }
    for (const QString& constant : implementation->textureConstants()) {
        if (!readConstants.contains(constant))
            blockIfUnreadTexture(constant, implementation->constantSources(constant));
    }
}

// The channel names count as read even where no texture lies on them; as above, the check for
// leftovers must follow the fetching.
void MaterialFbx::findStandardTextureChannels()
{
    const QStringList& channels = fbxscene::Material::textureChannelNames();
    for (const QString& channel : channels)
        fetchTextureFromProperty(channel, mFbxMaterial->textureSources(channel));
    mShaderInfo = QStringLiteral("Shading model: ") + mFbxMaterial->shadingModel();
    mReadProperties = QSet<QString>(channels.begin(), channels.end());
    for (const QString& property : mFbxMaterial->textureProperties()) {
        if (!channels.contains(property))
            blockIfUnreadTexture(property, mFbxMaterial->textureSources(property));
    }
}

// A source that is not a file texture blocks at once. The first failing source ends the loop, so a
// property with three unread textures gives one reason, not three.
void MaterialFbx::blockIfUnreadTexture(const QString& property, const QList<fbxscene::TextureSource>& sources)
{
    // A viewer may still read such a texture through the mesh's UVs. One the material binds under a type
    // that is read is the same texture object, and follows the mesh to its atlas; any other keeps its
    // texels where they are, so the run must leave the UVs too.
    for (const fbxscene::TextureSource& source : sources) {
        if (source.kind == fbxscene::TextureSource::File && isBound(source.file))
            continue;
        setBlocked(property + QStringLiteral(": texture on a property no texture type reads"));
        return;
    }
}

// Tells whether the name was looked at, not whether a texture was found there. Properties and
// constants are kept apart, as one name may occur as both.
bool MaterialFbx::readsProperty(const QString& name, bool constant) const
{
    return constant ? mReadConstants.contains(name) : mReadProperties.contains(name);
}

// Compares FBX texture objects, not file paths: a second object naming the same image is not bound
// by the first.
bool MaterialFbx::isBound(const fbxscene::FileTexture* file) const
{
    for (const Texture* texture : mTextures) {
        const auto* fbx = dynamic_cast<const TextureFbx*>(texture);
        if (fbx && fbx->fbxTexture() == file)
            return true;
    }
    return false;
}

// Sorts the sources by kind, reports each obstacle as a reason of its own, and binds a texture
// only when none is left. One file and one layered source, for example, count as 2 textures: the
// material is blocked for both reasons and nothing is bound.
void MaterialFbx::fetchTextureFromProperty(const QString& origType, const QList<fbxscene::TextureSource>& sources)
{
    int textures = 0;
    bool layered = false;
    bool procedural = false;
    bool map = false;
    const fbxscene::FileTexture* file = nullptr;
    // Every source is a texture of some class (file, layered, procedural).
    for (const fbxscene::TextureSource& source : sources) {
        ++textures;
        if (source.kind == fbxscene::TextureSource::Layered)
            layered = true;
        else if (source.kind == fbxscene::TextureSource::File && source.file && source.file->isMapWithoutFile())
            map = true;
        else if (source.kind == fbxscene::TextureSource::File && !file)
            file = source.file;
        else if (source.kind == fbxscene::TextureSource::Other)
            procedural = true;
    }
    if (textures == 0)
        return;
    if (textures >= 2)
        setBlocked(origType + QStringLiteral(": more than one FbxTexture object found"));
    if (layered)
        setBlocked(origType + QStringLiteral(": unsupported FbxLayeredTexture"));
    // A procedural map may read the UVs itself, and the bitmaps under it are sampled through them:
    // neither follows the mesh to an atlas.
    if (procedural)
        setBlocked(origType + QStringLiteral(": unsupported procedural texture"));
    // So are a map's that names no file: 3ds Max writes its colour tweaks and bump maps that way.
    if (map)
        setBlocked(origType + QStringLiteral(": unsupported map with no file name holding other textures"));
    // This asks about the whole material, so a block set for an earlier property also keeps this
    // one's texture from being bound.
    if (!file || isBlocked())
        return;
    // Reached when two table entries name the same source: the first binding stays and the
    // material is blocked.
    if (mTextures.contains(origType)) {
        setBlocked(origType + QStringLiteral(": multiple texture definitions found"));
        return;
    }
    Texture* texture = mScene->findTexture(file);
    mTextures.insert(origType, texture);
    // A texture with a UV transform of its own reads other texels through UVs moved onto an atlas, and the
    // saved model keeps the transform: the mesh stays where it is.
    if (texture->isBlocked())
        setBlocked(origType + QStringLiteral(": ") + texture->errorMessages().join(QStringLiteral("; ")));
}

QStringList MaterialFbx::textureTypes() const
{
    QStringList types;
    for (const TextureTypeMapping* mapping : mTypeMappings)
        types.append(mapping->mappedTypeName());
    return types;
}

QStringList MaterialFbx::origTextureTypes() const
{
    return mTextures.keys();
}

// The first mapping with this type decides; the result is null when the material holds no texture
// under that mapping's original type.
Texture* MaterialFbx::textureByType(const QString& type) const
{
    for (const TextureTypeMapping* mapping : mTypeMappings)
        if (mapping->mappedTypeName() == type)
            return mTextures.value(mapping->originalTypeName(), nullptr);
    return nullptr;
}

Texture* MaterialFbx::textureByOrigType(const QString& origType) const
{
    return mTextures.value(origType, nullptr);
}

int MaterialFbx::textureCount() const
{
    return int(mTextures.size());
}

// The texture, its type mapping and its entry in the scene are added within one bulk operation.
// Without a project no model file is asked, and the mapping is left out.
void MaterialFbx::addTexture(Texture* texture, const QString& origType)
{
    ChangeManager::instance()->startBulkOperation({});
    mTextures.insert(origType, texture);
    if (GraphicsModelFile* file = project() ? modelFile() : nullptr)
        mTypeMappings.append(file->typeMappingFor(origType));
    // Several materials may bind one texture; the scene must list it once.
    if (!mScene->allTextures().contains(texture))
        mScene->addTexture(texture);
    ChangeManager::instance()->finishBulkOperation(true);
}

// Takes out only textures that are not a TextureFbx; for those, and for a type with nothing bound,
// it throws before changing anything. The texture is neither deleted nor taken from the scene.
void MaterialFbx::removeTexture(const QString& origType)
{
    Texture* texture = mTextures.value(origType, nullptr);
    if (!texture || dynamic_cast<TextureFbx*>(texture))
        throw Error(QStringLiteral("Cannot remove texture ") + origType + QStringLiteral(" from material ") + name());
    mTextures.remove(origType);
    for (int i = 0; i < mTypeMappings.size(); ++i) {
        if (mTypeMappings.at(i)->originalTypeName() == origType) {
            mTypeMappings.removeAt(i);
            break;
        }
    }
}

} // namespace vx
