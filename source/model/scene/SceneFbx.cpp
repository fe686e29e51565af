#include "model/scene/SceneFbx.h"

#include "model/scene/MaterialFbx.h"
#include "model/scene/MeshFbx.h"
#include "model/scene/TextureFbx.h"
#include "platform/fbxscene/SceneGraph.h"

#include <QHash>
#include <QSet>

namespace vx {

SceneFbx::SceneFbx(SceneNode* parent, fbxscene::Scene* scene, fbx::StopPoll* poll)
    : Scene(parent)
    , mFbxScene(scene)
    , mPoll(poll)
{
    mName = scene->name();
    collectTextures();
    collectMaterials();
    collectMeshes();
    keyTexturesApart();
    mPoll = nullptr;
}

void SceneFbx::collectTextures()
{
    for (fbxscene::FileTexture* texture : mFbxScene->fileTextures())
        mTextures.append(new TextureFbx(this, texture));
}

void SceneFbx::collectMaterials()
{
    for (fbxscene::Material* material : mFbxScene->materials())
        mMaterials.append(new MaterialFbx(this, material));
}

void SceneFbx::collectMeshes()
{
    QSet<const fbxscene::Mesh*> taken;
    for (const fbxscene::Node* node : collectNodes(mFbxScene->rootNode())) {
        const fbxscene::Mesh* mesh = node->mesh();
        if (!mesh || taken.contains(mesh))
            continue;
        taken.insert(mesh);
        mMeshes.append(new MeshFbx(this, const_cast<fbxscene::Mesh*>(mesh), mPoll));
    }
}

void SceneFbx::keyTexturesApart()
{
    // The textures a used material of a used mesh reads (the meshes and materials the model file keeps, see
    // GraphicsModelFile::load) are keyed first: one no mesh reads must not take the key a project stored for
    // one the run packs.
    QSet<const Texture*> read;
    for (Mesh* mesh : std::as_const(mMeshes)) {
        if (mesh->polygonLists().isEmpty() && !mesh->isBlocked())
            continue;
        for (Material* material : mesh->materials())
            for (const QString& type : material->origTextureTypes())
                read.insert(material->textureByOrigType(type));
    }
    // By key, the rank of each file named, in the order of the scene's textures (the file's).
    QHash<QString, QHash<QString, int>> ranks;
    for (const bool readOnes : {true, false}) {
        for (Texture* texture : std::as_const(mTextures)) {
            auto* fbx = dynamic_cast<TextureFbx*>(texture);
            if (!fbx || read.contains(texture) != readOnes)
                continue;
            fbx->setReadByMesh(readOnes);
            QHash<QString, int>& known = ranks[fbx->sharedKey()];
            const QString named = fbx->namedFile();
            int rank = known.value(named);
            if (rank == 0) {
                rank = int(known.size()) + 1;
                known.insert(named, rank);
            }
            fbx->setKeyRank(rank);
        }
    }
}

QList<const fbxscene::Node*> SceneFbx::collectNodes(const fbxscene::Node* node)
{
    QList<const fbxscene::Node*> result;
    if (!node)
        return result;
    // Iterative pre-order walk: deep hierarchies from a file must not exhaust the stack.
    QList<const fbxscene::Node*> stack{node};
    while (!stack.isEmpty()) {
        const fbxscene::Node* next = stack.takeLast();
        result.append(next);
        const QList<fbxscene::Node*>& children = next->children();
        for (int i = int(children.size()) - 1; i >= 0; --i)
            stack.append(children.at(i));
    }
    return result;
}

Material* SceneFbx::findMaterial(const fbxscene::Material* material)
{
    for (Material* candidate : std::as_const(mMaterials)) {
        auto* fbx = dynamic_cast<MaterialFbx*>(candidate);
        if (fbx && fbx->fbxMaterial() == material)
            return candidate;
    }
    setWarning(
        QStringLiteral("Material %1 used by mesh, but is not part of global material list!").arg(material->name()));
    auto* created = new MaterialFbx(this, material);
    mMaterials.append(created);
    return created;
}

Texture* SceneFbx::findTexture(const fbxscene::FileTexture* texture)
{
    for (Texture* candidate : std::as_const(mTextures)) {
        auto* fbx = dynamic_cast<TextureFbx*>(candidate);
        if (fbx && fbx->fbxTexture() == texture)
            return candidate;
    }
    setWarning(
        QStringLiteral("Texture %1 used by material, but is not part of global texture list!").arg(texture->name()));
    auto* created = new TextureFbx(this, const_cast<fbxscene::FileTexture*>(texture));
    mTextures.append(created);
    return created;
}

QList<fbxscene::FileTexture*> SceneFbx::texturesOfNoType() const
{
    QSet<const fbxscene::FileTexture*> inScene;
    for (Texture* texture : allTextures()) {
        if (const auto* fbx = dynamic_cast<const TextureFbx*>(texture))
            inScene.insert(fbx->fbxTexture());
    }
    QList<fbxscene::FileTexture*> textures;
    for (fbxscene::FileTexture* texture : mFbxScene->fileTextures()) {
        if (!inScene.contains(texture))
            textures.append(texture);
    }
    return textures;
}

} // namespace vx
