/*
 * Builds a mesh node from an FBX mesh and decides whether its UVs can be packed. Construction runs
 * in a fixed order: the materials are collected and their textures counted, the UV set is checked
 * against that count and then entry by entry, and after that the polygons are sorted by material
 * into PolygonListFbx objects. A UV check that fails with a message blocks the mesh and leaves it
 * without lists. When UVs are written back later, the lists share the table behind claimUvEntry,
 * which settles whether an entry may still take a value.
 */
#include "model/scene/MeshFbx.h"

#include "model/scene/Material.h"
#include "model/scene/PolygonListFbx.h"
#include "model/scene/SceneFbx.h"
#include "platform/fbx/FbxError.h"
#include "platform/fbxscene/SceneGraph.h"
#include "qel_tools/core/GDebug.h"

namespace vx {

MeshFbx::MeshFbx(SceneFbx* scene, fbxscene::Mesh* mesh, fbx::StopPoll* poll)
    : Mesh(scene)
    , mFbxMesh(mesh)
    , mPoll(poll)
{
    // A mesh that hangs on no node falls back to its own name; it also gets no materials and
    // therefore no polygon lists.
    mName = mesh->nodes().isEmpty() ? mesh->name() : mesh->nodes().first()->name();
    int textureCount = 0;
    buildMaterialList(scene, &textureCount);
    try {
        if (checkUVSets(textureCount))
            buildPolygonLists();
    } catch (...) {
        // No destructor runs for a mesh whose construction throws.
        qDeleteAll(mPolygonLists);
        throw;
    }
    // The poll is borrowed for construction alone; step() does nothing from here on.
    mPoll = nullptr;
}

void MeshFbx::step()
{
    if (mPoll)
        mPoll->step();
}

MeshFbx::~MeshFbx()
{
    qDeleteAll(mPolygonLists);
}

QString MeshFbx::namePath() const
{
    return const_cast<MeshFbx*>(this)->scene()->namePath() + QStringLiteral("Mesh '") + mName + QStringLiteral("': ");
}

void MeshFbx::buildMaterialList(SceneFbx* scene, int* textureCount)
{
    if (mFbxMesh->nodes().isEmpty())
        return;
    // Positions in this list are what the indices of the material element refer to, so a material
    // is appended even if it repeats: dropping one would shift the polygons of those behind it.
    for (const fbxscene::Material* material : mFbxMesh->nodes().first()->materials()) {
        Material* node = scene->findMaterial(material);
        mMaterials.append(node);
        *textureCount += node->textureCount();
    }
}

bool MeshFbx::checkUVSets(int textureCount)
{
    const QList<fbxscene::UvElement*>& elements = mFbxMesh->uvElements();
    // Without textures there is nothing that needs UVs, so such a mesh gets no lists but is not
    // blocked either, and isKept() is false for it.
    if (elements.isEmpty()) {
        if (textureCount != 0)
            setBlocked(QStringLiteral("mesh uses textures without defining uv set"));
        return false;
    }
    for (const fbxscene::UvElement* element : elements)
        mUvSetNames.append(element->name());
    if (elements.size() >= 2) {
        setBlocked(QStringLiteral("mesh defines multiple uv sets"));
        return false;
    }
    // A UV set without its coordinate array has nothing to read or to write back.
    if (!elements.first()->hasDirectArray()) {
        setBlocked(QStringLiteral("uv set '%1' has no uv coordinates").arg(elements.first()->name()));
        return false;
    }
    return checkUVIndices(*elements.first());
}

bool MeshFbx::checkUVIndices(const fbxscene::UvElement& uv)
{
    // A polygon vertex whose entry lies outside the coordinates would be packed at a made-up place:
    // such a mesh is left as it is.
    const fbxscene::MappingMode mapping = uv.mappingMode();
    // Vertices under other mappings are skipped by PolygonListFbx, so they have no entry to check.
    if (mapping != fbxscene::MappingMode::ByPolygonVertex && mapping != fbxscene::MappingMode::ByControlPoint)
        return true;
    const bool indexed = uv.referenceMode() == fbxscene::ReferenceMode::IndexToDirect;
    for (int p = 0; p < mFbxMesh->polygonCount(); ++p) {
        step();
        for (int v = 0; v < mFbxMesh->polygonSize(p); ++v) {
            const int controlPoint = mFbxMesh->polygonVertex(p, v);
            if (controlPoint < 0)
                continue;
            // The key is the position in the index array, or in the coordinates themselves when
            // there are no indices. With indices, key 4 needs at least 5 of them; if the one at 4
            // is 7, the set needs at least 8 coordinates. The key is tested before indexAt() reads
            // with it.
            const int key = mapping == fbxscene::MappingMode::ByPolygonVertex ? mFbxMesh->polygonVertexIndex(p, v)
                                                                              : controlPoint;
            if (indexed && key >= uv.indexCount()) {
                setBlocked(QStringLiteral("uv set '%1' has %2 uv indices, none for polygon vertex %3")
                               .arg(uv.name(), QString::number(uv.indexCount()),
                                    QString::number(mFbxMesh->polygonVertexIndex(p, v))));
                return false;
            }
            const int entry = indexed ? uv.indexAt(key) : key;
            if (entry < 0 || entry >= uv.directCount()) {
                setBlocked(
                    QStringLiteral("uv %1 %2 of polygon vertex %3 is outside the %4 uv coordinates of uv set '%5'")
                        .arg(indexed ? QStringLiteral("index") : QStringLiteral("entry"), QString::number(entry),
                             QString::number(mFbxMesh->polygonVertexIndex(p, v)), QString::number(uv.directCount()),
                             uv.name()));
                return false;
            }
        }
    }
    return true;
}

// List m of the result holds the mesh indices of the polygons that use mMaterials[m], in mesh
// order. Material indices 0, 1, 0 with two materials give {0, 2} and {1}. An empty result means
// that no polygon list can be built.
QList<QList<int>> MeshFbx::polygonIndicesByMaterial()
{
    const QList<fbxscene::MaterialElement*>& elements = mFbxMesh->materialElements();
    const int k = int(elements.size());
    if (k == 0 || mMaterials.isEmpty())
        return {};
    if (k >= 2)
        setBlocked(QStringLiteral("%1 FbxGeometryElementMaterial objects found (expected: 1)").arg(k));
    const fbxscene::MaterialElement* element = elements.first();
    const int c = element->indexCount();
    const int polygonCount = mFbxMesh->polygonCount();
    const int materialCount = int(mMaterials.size());
    QList<QList<int>> lists(materialCount);
    int invalid = 0;
    bool supported = element->referenceMode() == fbxscene::ReferenceMode::IndexToDirect;
    if (supported && element->mappingMode() == fbxscene::MappingMode::AllSame && c == 1) {
        const int m = element->indexAt(0);
        if (m >= 0 && m < materialCount) {
            lists[m].reserve(polygonCount);
            for (int p = 0; p < polygonCount; ++p)
                lists[m].append(p);
        } else {
            invalid = 1;
        }
    } else if (supported && element->mappingMode() == fbxscene::MappingMode::ByPolygon && c == polygonCount) {
        // A polygon whose index is negative or beyond the material list goes into no list, so its
        // UVs are not moved; it is counted for the warning and does not block the mesh.
        for (int p = 0; p < polygonCount; ++p) {
            const int m = element->indexAt(p);
            if (m >= 0 && m < materialCount)
                lists[m].append(p);
            else
                ++invalid;
        }
    } else {
        supported = false;
    }
    if (!supported) {
        setBlocked(QStringLiteral("unsupported material/polygon mapping"));
        return {};
    }
    if (invalid != 0)
        GDebug(WARN, "MeshFbx") << mName << ":" << invalid << "polygons have no valid material assigned";
    return lists;
}

void MeshFbx::buildPolygonLists()
{
    const QList<QList<int>> indices = polygonIndicesByMaterial();
    const QList<fbxscene::UvElement*>& elements = mFbxMesh->uvElements();
    // Lists of an earlier call are deleted first, so any pointer obtained from polygonLists()
    // before is dead after this.
    qDeleteAll(mPolygonLists);
    mPolygonLists.clear();
    mPolygonLists.reserve(elements.size() * indices.size());
    for (int i = 0; i < indices.size(); ++i) {
        // Materials without polygons get no list, so a position in mPolygonLists is not a position
        // in mMaterials.
        if (indices.at(i).isEmpty())
            continue;
        for (fbxscene::UvElement* element : elements)
            mPolygonLists.append(new PolygonListFbx(this, mFbxMesh, element, indices.at(i), mMaterials.at(i), mPoll));
    }
}

bool MeshFbx::claimUvEntry(const fbxscene::UvElement* element, int index, double u, double v)
{
    // The first value stays on record and the comparison is exact. If entry 5 was claimed with
    // (0.25, 0.5), a second claim with the same pair succeeds, while (0.75, 0.5) fails and leaves
    // the record as it was.
    QHash<int, QPair<double, double>>& written = mWrittenUvs[element];
    const auto it = written.constFind(index);
    if (it == written.constEnd()) {
        written.insert(index, qMakePair(u, v));
        return true;
    }
    return it->first == u && it->second == v;
}

} // namespace vx
