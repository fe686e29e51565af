/*
 * Picks the UV set a texture uses on a mesh, falling back to the mesh's first set only when the
 * wanted name is empty or "default".
 */
#include "scene/Texture.h"

#include "scene/Mesh.h"
#include "scene/Scene.h"

Texture::Texture(Scene* scene) : SceneNode(scene, QStringLiteral("Texture")) {}

QString Texture::uvSetToUse(Mesh* mesh)
{
    const QString wanted = uvSet();
    const QStringList names = mesh ? mesh->uvSetNames() : QStringList();
    if (names.contains(wanted))
        return wanted;
    if (!names.isEmpty() && (wanted.isEmpty() || wanted == QLatin1String("default")))
        return names.first();
    return QString();
}
