#pragma once

#include "app/centre/MessagePanel.h"

#include <QCoreApplication>

namespace vx {

class GraphicsModelFile;
class Material;
class Mesh;

// The information panel below the texture cards: counts of polygons, UV sets, materials, textures and
// the meshes that use a material, composed from the scene at the time of each call; for a model file
// also what its load noticed (a texture found elsewhere than its stored path, made-up nodes).
class MeshInfoBox : public MessagePanel
{
    Q_DECLARE_TR_FUNCTIONS(MeshInfoBox)

public:
    MeshInfoBox(QWidget* parent, int spacing);

    void setFile(GraphicsModelFile* file);
    void setMaterial(Material* material);
    void setMesh(Mesh* mesh);

    // The mesh's polygons, only those of the material's polygon lists when a material is given.
    static int polyCount(Mesh* mesh, Material* material);
};

} // namespace vx
