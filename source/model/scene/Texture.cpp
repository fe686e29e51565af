/*
 * Picks which of a mesh's UV sets a texture reads, by name.
 */
#include "model/scene/Texture.h"

#include "model/scene/Mesh.h"
#include "model/scene/Scene.h"

namespace vx {

Texture::Texture(Scene* scene)
    : SceneNode(scene, QStringLiteral("Texture"))
{
}

QString Texture::uvSetToUse(Mesh* mesh)
{
    const QString wanted = uvSet();
    const QStringList names = mesh ? mesh->uvSetNames() : QStringList();
    if (names.contains(wanted))
        return wanted;
    if (!names.isEmpty() && (wanted.isEmpty() || wanted == QLatin1String("default")))
        return names.first();
    // A texture asking for "UV2" on a mesh with only "UV1" gets none, not the wrong coordinates.
    return QString();
}

} // namespace vx
