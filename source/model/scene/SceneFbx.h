#pragma once

#include "model/scene/Scene.h"

namespace vx {

namespace fbx {
class StopPoll;
}
namespace fbxscene {
class FileTexture;
class Material;
class Node;
class Scene;
} // namespace fbxscene

// The scene of an FBX file: textures first (materials look them up), then materials (meshes look them
// up), then one mesh per mesh attribute met in a pre-order walk of the nodes.
//
// With a stop poll, building the meshes' polygon lists asks it every few thousand polygons and ends
// with fbx::ReadStopped once it asks to stop.
class SceneFbx : public Scene
{
public:
    SceneFbx(SceneNode* parent, fbxscene::Scene* scene, fbx::StopPoll* poll = nullptr);

    fbxscene::Scene* fbxScene() const { return mFbxScene; }

    void collectTextures();
    void collectMaterials();
    void collectMeshes();
    // Gives each file that textures of one key name a key of its own: a project maps a texture by its key,
    // and a file found or chosen for one texture must not stand in for another's. The first file a mesh
    // reads keeps the key, as projects written before store it; textures that name one file share theirs.
    void keyTexturesApart();
    // In a 6.x document, blocks each material that binds a texture also read where UVs stay (by a material
    // left as it is that does not bind it, inside a layered or procedural texture): the atlas would be named
    // for that reader too, as a 6.x document cannot give it a texture object of its own. Its texture group
    // then keeps its UVs and its textures.
    void keepLegacySharedTexturesInPlace();
    static QList<const fbxscene::Node*> collectNodes(const fbxscene::Node* node);

    // The scene's node for an FBX object, created (with a scene warning) when missing.
    Material* findMaterial(const fbxscene::Material* material);
    Texture* findTexture(const fbxscene::FileTexture* texture);
    // The file textures of the document that no texture of the scene stands for, in file order: those
    // connected to nothing or only to materials no mesh uses, inside layered, procedural and file-less
    // textures, and on material properties that no texture type reads. The saved file still names them.
    QList<fbxscene::FileTexture*> texturesOfNoType() const;
    // Why a texture of no texture type is one, as a phrase ("inside a layered texture", "connected to
    // nothing"); several are joined by " and ".
    QString whyOfNoType(const fbxscene::FileTexture* texture) const;

private:
    fbxscene::Scene* mFbxScene;
    fbx::StopPoll* mPoll = nullptr; // while the constructor runs
};

} // namespace vx
