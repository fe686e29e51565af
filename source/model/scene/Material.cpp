/*
 * Finds a material's blocked textures by going through the original types it holds, stopping at
 * the first texture that reports itself blocked.
 */
#include "model/scene/Material.h"

#include "model/scene/Scene.h"
#include "model/scene/Texture.h"

namespace vx {

Material::Material(Scene* scene)
    : SceneNode(scene, QStringLiteral("Material"))
{
}

bool Material::hasBlockedChildren() const
{
    for (const QString& type : origTextureTypes()) {
        const Texture* texture = textureByOrigType(type);
        if (texture && texture->isBlocked())
            return true;
    }
    return false;
}

} // namespace vx
