/*
 * Holds the meshes, materials and textures of a loaded model file and deletes them with the scene.
 * The remove methods take an object out of its list, and for meshes and materials also delete it.
 */
#include "model/scene/Scene.h"

#include "model/scene/Material.h"
#include "model/scene/Mesh.h"
#include "model/scene/Texture.h"

namespace vx {

Scene::Scene(SceneNode* parent)
    : SceneNode(parent, QStringLiteral("Scene"))
{
}

Scene::~Scene()
{
    qDeleteAll(mMeshes);
    qDeleteAll(mMaterials);
    qDeleteAll(mTextures);
}

QString Scene::namePath() const
{
    return parent() ? parent()->namePath() : QString();
}

bool Scene::hasBlockedChildren() const
{
    for (Mesh* mesh : meshes())
        if (mesh->isBlocked() || mesh->hasBlockedChildren())
            return true;
    return false;
}

void Scene::removeMesh(Mesh* mesh)
{
    if (!mesh)
        return;
    mMeshes.removeAll(mesh);
    delete mesh;
}

// Meshes are not told: MeshFbx, for one, keeps its own pointers to its materials, so no remaining
// mesh may use the one removed here.
void Scene::removeMaterial(Material* material)
{
    if (!material)
        return;
    mMaterials.removeAll(material);
    delete material;
}

void Scene::addTexture(Texture* texture)
{
    mTextures.append(texture);
}

void Scene::removeTexture(Texture* texture)
{
    mTextures.removeOne(texture);
}

QSet<Texture*> Scene::texturesOfKeptMeshes() const
{
    QSet<Texture*> read;
    for (Mesh* mesh : meshes()) {
        if (!mesh->isKept())
            continue;
        // Blocked meshes count as kept, so their textures are included too.
        for (Material* material : mesh->materials()) {
            for (const QString& type : material->origTextureTypes())
                read.insert(material->textureByOrigType(type));
        }
    }
    return read;
}

} // namespace vx
