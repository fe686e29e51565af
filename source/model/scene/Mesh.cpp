/*
 * Tells whether any material of the mesh, or anything below that material, is blocked, stopping at
 * the first.
 */
#include "model/scene/Mesh.h"

#include "model/scene/Material.h"

namespace vx {

Mesh::Mesh(SceneNode* parent)
    : SceneNode(parent, QStringLiteral("Mesh"))
{
}

bool Mesh::hasBlockedChildren() const
{
    for (Material* material : materials())
        if (material->isBlocked() || material->hasBlockedChildren())
            return true;
    return false;
}

} // namespace vx
