#pragma once

#include "model/scene/SceneNode.h"

#include <QList>
#include <QSet>

namespace vx {

class Material;
class Texture;

// The scene of one model file: it owns the meshes, materials and textures; its parent is the
// model file's format node.
class Scene : public SceneNode
{
public:
    explicit Scene(SceneNode* parent);
    ~Scene() override;

    QString namePath() const override;
    Scene* scene() override { return this; }
    bool hasBlockedChildren() const override;

    virtual QString name() const { return mName; }
    virtual QList<Mesh*> meshes() const { return mMeshes; }
    // Removes every occurrence and deletes the mesh.
    virtual void removeMesh(Mesh* mesh);
    virtual QList<Material*> allMaterials() const { return mMaterials; }
    virtual QList<Texture*> allTextures() const { return mTextures; }
    // The textures that the materials of the meshes the model file keeps (Mesh::isKept) read.
    QSet<Texture*> texturesOfKeptMeshes() const;

    // Removes every occurrence and deletes the material.
    void removeMaterial(Material* material);
    // Appends (and takes ownership) without looking for duplicates.
    void addTexture(Texture* texture);
    // Takes the first occurrence out of the list and hands the texture to the caller, who deletes it
    // when nothing else holds it.
    void removeTexture(Texture* texture);

protected:
    QString mName;
    QList<Mesh*> mMeshes;
    QList<Material*> mMaterials;
    QList<Texture*> mTextures;
};

} // namespace vx
