/*
 * Finds out whether a material has a blocked texture by going through its texture types.
 */
#include "scene/Material.h"

#include "scene/Scene.h"
#include "scene/Texture.h"

Material::Material(Scene* scene) : SceneNode(scene, QStringLiteral("Material")) {}

bool Material::hasBlockedChildren() const
{
    for (const QString& type : origTextureTypes()) {
        const Texture* texture = textureByOrigType(type);
        // A type without a texture is passed over; the first blocked texture ends the search.
        if (texture && texture->isBlocked())
            return true;
    }
    return false;
}
