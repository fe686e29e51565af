#pragma once

#include "app/centre/MessagePanel.h"

class GraphicsModelFile;
class Material;
class Mesh;

// The information panel below the texture cards: counts of polygons, UV sets, materials, textures and
// the meshes that use a material, composed from the scene at the time of each call.
class MeshInfoBox : public MessagePanel
{
public:
    MeshInfoBox(QWidget* parent, int spacing);

    void setFile(GraphicsModelFile* file);
    void setMaterial(Material* material);
    void setMesh(Mesh* mesh);

    // The mesh's polygons, only those of the material's polygon lists when a material is given.
    static int polyCount(Mesh* mesh, Material* material);
};
