/*
 * Wraps an FBX scene graph in the nodes the rest of the program works with, and explains why a
 * texture was left out. The constructor makes a node for each file texture and material, then one
 * for each mesh reached from the root, and finally ranks the textures that share a key. In files
 * below version 7000 it also blocks materials whose textures have a reader that stays as it is.
 * Materials and textures met outside the scene's own lists are added on demand by findMaterial and
 * findTexture. texturesOfNoType and whyOfNoType answer questions about file textures that have no
 * node in the scene.
 */
#include "model/scene/SceneFbx.h"

#include "model/scene/MaterialFbx.h"
#include "model/scene/Mesh.h"
#include "model/scene/MeshFbx.h"
#include "model/scene/TextureFbx.h"
#include "platform/fbxscene/SceneGraph.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <utility>

namespace vx {

SceneFbx::SceneFbx(SceneNode* parent, fbxscene::Scene* scene, fbx::StopPoll* poll)
    : Scene(parent)
    , mFbxScene(scene)
    , mPoll(poll)
{
    mName = scene->name();
    // The order matters: each MeshFbx looks its materials up through findMaterial, which would
    // warn and create them if they were not collected yet, and the keys depend on which meshes are
    // kept. A material first added while the meshes are collected is not seen by the check for
    // older files.
    collectTextures();
    collectMaterials();
    keepLegacySharedTexturesInPlace();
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
    // A mesh shared by several nodes gets one MeshFbx, at its first place in the walk; two would
    // move the same UVs twice.
    QSet<const fbxscene::Mesh*> taken;
    for (const fbxscene::Node* node : collectNodes(mFbxScene->rootNode())) {
        const fbxscene::Mesh* mesh = node->mesh();
        if (!mesh || taken.contains(mesh))
            continue;
        taken.insert(mesh);
        // If the poll stops the read, the exception leaves before the append: the unfinished mesh
        // frees its own lists, and the Scene destructor deletes what was collected so far.
        mMeshes.append(new MeshFbx(this, const_cast<fbxscene::Mesh*>(mesh), mPoll));
    }
}

void SceneFbx::keyTexturesApart()
{
    // The textures a used material of a used mesh reads are keyed first: one no mesh reads must not take
    // the key a project stored for one the run packs.
    const QSet<Texture*> read = texturesOfKeptMeshes();
    // By key, the rank of each file named, in the order of the scene's textures (the file's).
    QHash<QString, QHash<QString, int>> ranks;
    // Both passes fill the same table, so textures no kept mesh reads are numbered after the ones
    // that are read.
    for (const bool readOnes : {true, false}) {
        for (Texture* texture : std::as_const(mTextures)) {
            auto* fbx = dynamic_cast<TextureFbx*>(texture);
            if (!fbx || read.contains(texture) != readOnes)
                continue;
            fbx->setReadByMesh(readOnes);
            QHash<QString, int>& known = ranks[fbx->sharedKey()];
            const QString named = fbx->namedFile();
            // Ranks start at 1, so the 0 that value() gives for an unknown file means it has none
            // yet. Three textures with one shared key that name files A, B and A get the ranks 1,
            // 2 and 1.
            int rank = known.value(named);
            if (rank == 0) {
                rank = int(known.size()) + 1;
                known.insert(named, rank);
            }
            fbx->setKeyRank(rank);
        }
    }
}

void SceneFbx::keepLegacySharedTexturesInPlace()
{
    if (mFbxScene->version() >= 7000)
        return;
    // Readers are known by object id alone; an id that is missing from this table is taken to be a
    // layered or procedural texture.
    QHash<int64_t, const MaterialFbx*> byId;
    for (Material* material : std::as_const(mMaterials)) {
        if (const auto* fbx = dynamic_cast<const MaterialFbx*>(material))
            byId.insert(fbx->fbxMaterial()->id(), fbx);
    }
    const auto binds = [](const Material* material, const Texture* texture) {
        const QStringList types = material->origTextureTypes();
        return std::any_of(types.cbegin(), types.cend(),
                           [&](const QString& type) { return material->textureByOrigType(type) == texture; });
    };
    // Decided before any is blocked: a material blocked here shares its texture group with the ones it
    // binds, which keeps them in place already.
    QList<std::pair<Material*, QString>> kept;
    for (Material* material : std::as_const(mMaterials)) {
        if (material->isBlocked())
            continue;
        for (const QString& type : material->origTextureTypes()) {
            const auto* texture = dynamic_cast<const TextureFbx*>(material->textureByOrigType(type));
            if (!texture)
                continue;
            QString why;
            for (const int64_t reader : texture->fbxTexture()->readers()) {
                const MaterialFbx* other = byId.value(reader);
                // A reader does no harm if it is a material that is not blocked, or a blocked one
                // that binds the texture itself. If material A binds a texture that blocked
                // material B reads without binding it, A must stay as it is too.
                if (other && (!other->isBlocked() || binds(other, texture)))
                    continue;
                why = other ? QStringLiteral("material '%1', which is left as it is").arg(other->name())
                            : QStringLiteral("a layered or procedural texture");
                break;
            }
            if (!why.isEmpty()) {
                kept.append(std::make_pair(
                    material, QStringLiteral("%1: texture '%2' is also read by %3, and a 6.x file cannot give that "
                                             "reader a texture of its own")
                                  .arg(type, texture->fbxTexture()->name(), why)));
                // One such texture is enough to block the material, so the first reason found is
                // the one reported.
                break;
            }
        }
    }
    for (const auto& [material, why] : std::as_const(kept))
        material->setBlocked(why);
}

// Returns the node and everything below it, parents before children and siblings in file order; a
// null node gives an empty list.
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
        // Children are pushed last to first because the stack hands out its end. For a root with
        // children A and B, where A has a child C, the order is root, A, C, B.
        for (int i = int(children.size()) - 1; i >= 0; --i)
            stack.append(children.at(i));
    }
    return result;
}

// Matches by the identity of the FBX object, not by name, so two materials of the same name stay
// apart. It does not return null: an unknown material gets a node and a warning.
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
    // Once in the list the new node is owned by the scene, and the next lookup finds it without
    // another warning.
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
    // Appended for the same reasons as in findMaterial; keyTexturesApart ranks it as well if it is
    // added before that step.
    mTextures.append(created);
    return created;
}

// collectTextures gives every file texture a node, so the ones returned here have lost theirs
// since, for instance through removeTexture.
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

// Gathers every distinct place where the texture hangs and joins them, as in "on a material no
// mesh uses and inside a layered texture". The answer depends on the meshes and materials still in
// the scene at the time of the call.
QString SceneFbx::whyOfNoType(const fbxscene::FileTexture* texture) const
{
    // Such a map has nothing to copy, wherever it hangs: it blocks the material that reads it.
    if (texture->isMapWithoutFile())
        return QStringLiteral("a map with no file name");
    QStringList reasons;
    const auto add = [&reasons](const QString& reason) {
        if (!reasons.contains(reason))
            reasons.append(reason);
    };
    QSet<const Material*> used;
    for (Mesh* mesh : meshes()) {
        for (const Material* material : mesh->materials())
            used.insert(material);
    }
    const auto holds = [texture](const QList<fbxscene::TextureSource>& sources) {
        return std::any_of(sources.cbegin(), sources.cend(), [texture](const fbxscene::TextureSource& source) {
            return source.kind == fbxscene::TextureSource::File && source.file == texture;
        });
    };
    // FBX materials whose node has been removed are missing here, and the null that the lookup
    // then gives is reported as a material no mesh uses.
    QHash<const fbxscene::Material*, const MaterialFbx*> ofFbx;
    for (Material* candidate : allMaterials()) {
        if (const auto* fbx = dynamic_cast<const MaterialFbx*>(candidate))
            ofFbx.insert(fbx->fbxMaterial(), fbx);
    }
    for (const fbxscene::Material* fbxMaterial : mFbxScene->materials()) {
        const MaterialFbx* material = ofFbx.value(fbxMaterial);
        const auto onProperty = [&](const QString& name, bool constant) {
            // The tests go from the widest cause to the narrowest: whether a mesh uses the
            // material, then whether a texture type reads the property. If both hold, what remains
            // is that the meshes are left as they are.
            if (!material || !used.contains(material))
                add(QStringLiteral("on a material no mesh uses"));
            else if (!material->readsProperty(name, constant))
                add(QStringLiteral("on a material property no texture type reads"));
            else
                add(QStringLiteral("on a material whose meshes are left as they are"));
        };
        // This finds textures bound directly to a property; one inside a layered or other texture
        // is found through texturesAbove() further down.
        for (const QString& property : fbxMaterial->textureProperties()) {
            if (holds(fbxMaterial->textureSources(property)))
                onProperty(property, false);
        }
        if (const fbxscene::Implementation* implementation = fbxMaterial->implementation()) {
            for (const QString& constant : implementation->textureConstants()) {
                if (holds(implementation->constantSources(constant)))
                    onProperty(constant, true);
            }
        }
    }
    for (const fbxscene::TextureSource& above : texture->texturesAbove()) {
        if (above.kind == fbxscene::TextureSource::Layered)
            add(QStringLiteral("inside a layered texture"));
        else if (above.kind == fbxscene::TextureSource::Other)
            add(QStringLiteral("inside a procedural texture"));
        else if (above.file && above.file->isMapWithoutFile())
            add(QStringLiteral("under a map with no file name"));
        else
            add(QStringLiteral("under another texture"));
    }
    // Reached when neither a material nor another texture holds it; isConnected() then tells a
    // texture with some other link from one with none.
    if (reasons.isEmpty())
        add(texture->isConnected() ? QStringLiteral("connected to no material")
                                   : QStringLiteral("connected to nothing"));
    return reasons.join(QStringLiteral(" and "));
}

} // namespace vx
