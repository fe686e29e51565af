#pragma once

#include "model/scene/PolygonList.h"

namespace vx {

namespace fbx {
class StopPoll;
}
namespace fbxscene {
class Mesh;
class UvElement;
} // namespace fbxscene

// The UV polygons of one material of an FBX mesh, read from its one UV set. Vertices whose control point
// or UV index is invalid, or that the UV set does not map per control point or polygon vertex, are
// skipped, so a polygon can have fewer points than its mesh polygon has vertices.
class PolygonListFbx : public PolygonList
{
public:
    // With a stop poll, asks it for each polygon and ends with fbx::ReadStopped once it asks to stop.
    PolygonListFbx(SceneNode* parent, fbxscene::Mesh* mesh, fbxscene::UvElement* uv, const QList<int>& polygonIndices,
                   Material* material, fbx::StopPoll* poll = nullptr);

    QString namePath() const override;
    QList<QPolygonF> polygons() const override { return mPolygons; }
    Material* material() const override { return mMaterial; }
    QString uvSet() const override;
    // Moves the polygon's points and writes them into the UV set. Where a UV entry that other polygon
    // vertices share already received a different value in this pass (they were placed elsewhere), the
    // vertex gets an entry of its own, so every polygon keeps the corners of its own placement.
    void updatePolygon(int index, const ShapePlacement& placement) override;
    void keepUvs() override;
    int meshPolygonIndex(int index) const override { return mMeshPolygons.value(index, -1); }
    bool checkIfAllPointsHaveBeenUpdatedExactlyOnce() const;

    const fbxscene::UvElement* uvElement() const { return mUv; }
    // For each polygon, the direct-array index of each of its points.
    QList<QList<int>> uvIndices() const { return mUvIndices; }

private:
    fbxscene::Mesh* mFbxMesh;
    fbxscene::UvElement* mUv;
    Material* mMaterial;
    QList<QPolygonF> mPolygons;
    // For each polygon, its index in the mesh.
    QList<int> mMeshPolygons;
    QList<QList<int>> mUvIndices;
    // For each polygon, the position of each point's vertex in the mesh's polygon-vertex arrays.
    QList<QList<int>> mPolygonVertices;
    int mVertexCount = 0;
    int mMovedPointCount = 0;
    int mUpdateCallCount = 0;
    QList<QList<int>> mUpdateCounts;
};

} // namespace vx
