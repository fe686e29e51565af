#include "model/scene/MaterialFbx.h"

#include "model/project/Project.h"
#include "model/project/TextureTypeMapping.h"
#include "model/scene/GraphicsModelFile.h"
#include "model/scene/SceneFbx.h"
#include "model/scene/TextureFbx.h"
#include "platform/fbxscene/SceneGraph.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/property/ChangeManager.h"

namespace vx {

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

QString MaterialFbx::namePath() const
{
    return mScene->namePath() + QStringLiteral("Material '") + name() + QStringLiteral("': ");
}

QString MaterialFbx::name() const
{
    return mFbxMaterial->name();
}

void MaterialFbx::findTexturesInImplementation(const fbxscene::Implementation* implementation)
{
    bool maya = false;
    if (const fbxscene::BindingTable* table = implementation->rootTable()) {
        for (const fbxscene::BindingTable::Entry& entry : table->entries()) {
            QList<fbxscene::TextureSource> sources;
            bool valid = false;
            if (entry.sourceType == QLatin1String("FbxPropertyEntry")) {
                valid = mFbxMaterial->hasProperty(entry.source);
                sources = mFbxMaterial->textureSources(entry.source);
            } else if (entry.sourceType == QLatin1String("FbxConstantEntry")) {
                valid = implementation->hasConstant(entry.source);
                sources = implementation->constantSources(entry.source);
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
}

void MaterialFbx::findStandardTextureChannels()
{
    for (const QString& channel : fbxscene::Material::textureChannelNames())
        fetchTextureFromProperty(channel, mFbxMaterial->textureSources(channel));
    mShaderInfo = QStringLiteral("Shading model: ") + mFbxMaterial->shadingModel();
}

void MaterialFbx::fetchTextureFromProperty(const QString& origType, const QList<fbxscene::TextureSource>& sources)
{
    int textures = 0;
    bool layered = false;
    const fbxscene::FileTexture* file = nullptr;
    // Every source is a texture of some class (file, layered, procedural).
    for (const fbxscene::TextureSource& source : sources) {
        ++textures;
        if (source.kind == fbxscene::TextureSource::Layered)
            layered = true;
        else if (source.kind == fbxscene::TextureSource::File && !file)
            file = source.file;
    }
    if (textures == 0)
        return;
    if (textures >= 2)
        setBlocked(origType + QStringLiteral(": more than one FbxTexture object found"));
    if (layered)
        setBlocked(origType + QStringLiteral(": unsupported FbxLayeredTexture"));
    if (!file || isBlocked())
        return;
    if (mTextures.contains(origType)) {
        setBlocked(origType + QStringLiteral(": multiple texture definitions found"));
        return;
    }
    mTextures.insert(origType, mScene->findTexture(file));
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

void MaterialFbx::addTexture(Texture* texture, const QString& origType)
{
    ChangeManager::instance()->startBulkOperation({});
    mTextures.insert(origType, texture);
    if (GraphicsModelFile* file = project() ? modelFile() : nullptr)
        mTypeMappings.append(file->typeMappingFor(origType));
    if (!mScene->allTextures().contains(texture))
        mScene->addTexture(texture);
    ChangeManager::instance()->finishBulkOperation(true);
}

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
