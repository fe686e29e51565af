/*
 * Reads the UV corners of a chosen set of mesh polygons and later writes them back where a packed
 * atlas places them. The constructor copies each usable corner and remembers which UV entry and
 * which polygon vertex it came from. updatePolygon relies on both to store the moved corner,
 * asking the owning MeshFbx whether the entry is still free for that value. keepUvs claims entries
 * without moving them, so it has to run before other polygons of the mesh are moved.
 */
#include "model/scene/PolygonListFbx.h"

#include "geometry/ShapePlacement.h"
#include "model/scene/MeshFbx.h"
#include "platform/fbx/FbxError.h"
#include "platform/fbxscene/SceneGraph.h"

namespace vx {

PolygonListFbx::PolygonListFbx(SceneNode* parent, fbxscene::Mesh* mesh, fbxscene::UvElement* uv,
                               const QList<int>& polygonIndices, Material* material, fbx::StopPoll* poll)
    : PolygonList(parent)
    , mFbxMesh(mesh)
    , mUv(uv)
    , mMaterial(material)
    , mMeshPolygons(polygonIndices)
{
    mPolygons.reserve(polygonIndices.size());
    mUvIndices.reserve(polygonIndices.size());
    mPolygonVertices.reserve(polygonIndices.size());
    mUpdateCounts.reserve(polygonIndices.size());
    for (int p : polygonIndices) {
        if (poll)
            poll->step();
        const int n = mesh->polygonSize(p);
        QPolygonF polygon;
        QList<int> uvIndices;
        QList<int> vertices;
        for (int v = 0; v < n; ++v) {
            const int controlPoint = mesh->polygonVertex(p, v);
            // A skipped corner is left out of the points, the UV indices and the vertices alike,
            // so position k means the same corner in all three. If corner 1 of a quad is skipped,
            // k = 1 stands for corner 2, which is why the polygon vertex is stored.
            if (controlPoint < 0)
                continue;
            const int polygonVertex = mesh->polygonVertexIndex(p, v);
            // Mapping and reference mode decide the entry; an index outside the arrays gives -1.
            const int index = uv->uvIndex(polygonVertex, controlPoint);
            double u = 0.0;
            double value = 0.0;
            if (index < 0 || !uv->directAt(index, &u, &value))
                continue;
            // The flip makes y grow downwards: a file v of 0.25 becomes y 0.75. updatePolygon
            // undoes it before writing.
            polygon.append(QPointF(u, 1.0 - value));
            uvIndices.append(index);
            vertices.append(polygonVertex);
        }
        mPolygons.append(polygon);
        mUvIndices.append(uvIndices);
        mPolygonVertices.append(vertices);
        mUpdateCounts.append(QList<int>(n, 0));
        mVertexCount += n;
    }
}

QString PolygonListFbx::namePath() const
{
    const SceneNode* meshNode = parent();
    return (meshNode ? meshNode->namePath() : QString()) + QStringLiteral("Polygon[%1]: ").arg(mPolygons.size());
}

QString PolygonListFbx::uvSet() const
{
    return mUv->name();
}

// The move starts from the stored points and replaces them, so a second call for the same polygon
// would move it on from its new place.
void PolygonListFbx::updatePolygon(int index, const ShapePlacement& placement)
{
    ++mUpdateCallCount;
    QPolygonF& polygon = mPolygons[index];
    QList<int>& uvIndices = mUvIndices[index];
    mMovedPointCount += int(polygon.size());
    auto* owner = dynamic_cast<MeshFbx*>(parent());
    for (int k = 0; k < polygon.size(); ++k) {
        const double x = polygon.at(k).x();
        const double y = polygon.at(k).y();
        // Adding 360 brings a negative quarter turn into range: -90 becomes 270.
        const int r = (placement.angle() + 360) % 360;
        double rx = 0.0;
        double ry = 0.0;
        switch (r) {
        case 0:
            rx = x;
            ry = y;
            break;
        case 90:
            rx = -y;
            ry = x;
            break;
        case 180:
            rx = -x;
            ry = -y;
            break;
        case 270:
            rx = y;
            ry = -x;
            break;
        default:
            break;
        }
        // The turn comes first, then scale and offset. At 90 degrees (0.25, 0.5) turns to (-0.5,
        // 0.25); with scales of 0.5, a u offset of 0.5 and a v offset of 0 it lands at (0.25,
        // 0.125), written to the file as v 0.875.
        const double nx = placement.uOffset() + placement.uScale() * rx;
        const double ny = placement.vOffset() + placement.vScale() * ry;
        polygon[k] = QPointF(nx, ny);
        const double u = nx;
        const double v = 1.0 - ny;
        int entry = uvIndices.at(k);
        if (owner && !owner->claimUvEntry(mUv, entry, u, v)) {
            // The shared entry already holds another polygon's placement: this vertex gets its own.
            mUv->makePolygonVertexIndexed(*mFbxMesh);
            entry = mUv->appendDirect(u, v);
            mUv->setIndexAt(mPolygonVertices.at(index).at(k), entry);
            owner->claimUvEntry(mUv, entry, u, v);
            uvIndices[k] = entry;
        } else {
            mUv->setDirectAt(entry, u, v);
        }
        ++mUpdateCounts[index][k];
    }
}

void PolygonListFbx::keepUvs()
{
    // The claims are kept by the MeshFbx, so under any other parent there is nothing to record.
    auto* owner = dynamic_cast<MeshFbx*>(parent());
    if (!owner)
        return;
    // Claimed with the values they hold, read back exactly: a later write of the same value may share them.
    for (const QList<int>& entries : std::as_const(mUvIndices)) {
        for (const int entry : entries) {
            double u = 0.0;
            double v = 0.0;
            if (mUv->directAt(entry, &u, &v))
                owner->claimUvEntry(mUv, entry, u, v);
        }
    }
}

bool PolygonListFbx::checkIfAllPointsHaveBeenUpdatedExactlyOnce() const
{
    for (const QList<int>& counts : mUpdateCounts)
        for (int count : counts)
            if (count != 1)
                return false;
    return true;
}

} // namespace vx
