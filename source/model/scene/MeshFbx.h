#pragma once

#include "model/scene/Mesh.h"

#include <QHash>
#include <QVector>

namespace vx {

namespace fbx {
class StopPoll;
}
namespace fbxscene {
class Mesh;
class UvElement;
} // namespace fbxscene
class SceneFbx;

// A mesh of an FBX scene. Its materials are those of its first node; it is blocked (and gets no
// polygon lists) when it has several UV sets, textures without a UV set, a UV set without coordinates
// or a material mapping other than one index per polygon or one for all.
class MeshFbx : public Mesh
{
public:
    // With a stop poll, asks it every few thousand polygons while it builds and ends with
    // fbx::ReadStopped once it asks to stop.
    MeshFbx(SceneFbx* scene, fbxscene::Mesh* mesh, fbx::StopPoll* poll = nullptr);
    ~MeshFbx() override;

    QString namePath() const override;
    QString name() const override { return mName; }
    QList<Material*> materials() const override { return mMaterials; }
    QList<PolygonList*> polygonLists() const override { return mPolygonLists; }
    QStringList uvSetNames() const override { return mUvSetNames; }
    fbxscene::Mesh* fbxMesh() const { return mFbxMesh; }

    void buildMaterialList(SceneFbx* scene, int* textureCount);
    bool checkUVSets(int textureCount);
    QList<QList<int>> polygonIndicesByMaterial();
    void buildPolygonLists();

    // Records that the UV entry now holds the value written to it; false when an earlier write of this
    // pass gave it a different value (the caller then gives the vertex an entry of its own).
    bool claimUvEntry(const fbxscene::UvElement* element, int index, double u, double v);

private:
    bool checkUVIndices(const fbxscene::UvElement& uv);
    void step();

    fbxscene::Mesh* mFbxMesh;
    fbx::StopPoll* mPoll = nullptr; // while the constructor runs
    QString mName;
    QList<Material*> mMaterials;
    QList<PolygonList*> mPolygonLists;
    QStringList mUvSetNames;
    // UV entries written by the write-back, per UV element: the value each received.
    QHash<const fbxscene::UvElement*, QHash<int, QPair<double, double>>> mWrittenUvs;
};

} // namespace vx
