/*
 * Flattens the scenes of a project's loaded model files into rows that tie a polygon list to a
 * texture reading its UV set. refresh() does the walk from file to mesh to list to texture;
 * filters and groups then copy rows out of an existing table without looking at the project again.
 * Column queries, the polygon count and the text form read only the rows and the objects they
 * point to. Rows hold plain pointers, so a table must not be used after its scene objects are
 * gone.
 */
#include "model/project/PolyTable.h"

#include "model/project/Project.h"
#include "model/scene/GraphicsModelFile.h"
#include "model/scene/Material.h"
#include "model/scene/Mesh.h"
#include "model/scene/PolygonList.h"
#include "model/scene/Scene.h"
#include "model/scene/Texture.h"
#include "qel_tools/core/FileTools.h"

namespace vx {

PolyItem::PolyItem(PolygonList* polygonList, GraphicsModelFile* modelFile, Scene* scene, Mesh* mesh, Material* material,
                   Texture* texture)
    : mPolygonList(polygonList)
    , mModelFile(modelFile)
    , mScene(scene)
    , mMesh(mesh)
    , mMaterial(material)
    , mTexture(texture)
{
}

QString PolyItem::uvSet() const
{
    return mPolygonList ? mPolygonList->uvSet() : QString();
}

// The row keeps the texture but not the type it was found under, so the type is searched for again
// by comparing pointers. If the material has been given another texture since the row was made, no
// type matches and the result is null.
QString PolyItem::textureType() const
{
    if (!mMaterial)
        return QString();
    for (const QString& type : mMaterial->textureTypes())
        if (mMaterial->textureByType(type) == mTexture)
            return type;
    return QString();
}

QString PolyItem::textureFile() const
{
    return mTexture ? mTexture->fileName(false) : QString();
}

PolyTable::PolyTable(Project* project)
    : mProject(project)
{
    refresh();
}

// Starts empty and does not call refresh(): groupBy fills such tables row by row, and a scan here
// would put the whole project into each group.
PolyTable::PolyTable(Project* project, int reserved)
    : mProject(project)
{
    mRows.reserve(reserved);
}

// Copies the rows that pass, in their order. The result is as old as the source table, which must
// not be null.
PolyTable::PolyTable(const PolyTable* table, const std::function<bool(const PolyItem&)>& filter)
    : mProject(table->mProject)
{
    for (const PolyItem& row : table->mRows)
        if (filter(row))
            mRows.append(row);
}

void PolyTable::refresh()
{
    // Cleared before the project is tested, so a table without a project ends up empty.
    mRows.clear();
    if (!mProject)
        return;
    // With false, only files that have a scene are returned, which is why the scene is used below
    // without a null test.
    for (GraphicsModelFile* file : mProject->graphicsModelFiles(false)) {
        Scene* scene = file->scene();
        for (Mesh* mesh : scene->meshes()) {
            for (PolygonList* list : mesh->polygonLists()) {
                Material* material = list->material();
                if (!material)
                    continue;
                for (const QString& type : material->textureTypes()) {
                    Texture* texture = material->textureByType(type);
                    if (!texture)
                        continue;
                    const QString uvSet = texture->uvSetToUse(mesh);
                    // A list whose material has three textures, two of them reading its UV set,
                    // gives two rows. The null test is needed because Qt treats a null string as
                    // equal to an empty one: a texture with no set to use would otherwise match a
                    // list whose set name is empty.
                    if (!uvSet.isNull() && uvSet == list->uvSet())
                        mRows.append(PolyItem(list, file, scene, mesh, material, texture));
                }
            }
        }
    }
}

QList<PolygonList*> PolyTable::polygons() const
{
    return getColumn<PolygonList*>([](const PolyItem& row) { return row.polygonList(); });
}

QList<Mesh*> PolyTable::meshes() const
{
    return getColumn<Mesh*>([](const PolyItem& row) { return row.mesh(); });
}

QStringList PolyTable::uvSets() const
{
    return getColumn<QString>([](const PolyItem& row) { return row.uvSet(); });
}

QStringList PolyTable::textureTypes() const
{
    return getColumn<QString>([](const PolyItem& row) { return row.textureType(); });
}

// Unlike polygons(), this does not remove repeats: a list of 500 polygons standing in two rows
// adds 1000.
int PolyTable::polygonCount() const
{
    int total = 0;
    for (const PolyItem& row : mRows)
        if (row.polygonList())
            total += int(row.polygonList()->polygons().size());
    return total;
}

PolyTable PolyTable::filterByMaterial(const Material* material) const
{
    return PolyTable(this, [material](const PolyItem& row) { return row.material() == material; });
}

PolyTable PolyTable::filterByMesh(const Mesh* mesh) const
{
    return PolyTable(this, [mesh](const PolyItem& row) { return row.mesh() == mesh; });
}

// Keyed by pointer, so materials of the same name from different files stay in separate groups.
QList<PolyTable> PolyTable::groupByMaterial() const
{
    return groupBy<Material*>([](const PolyItem& row) { return row.material(); });
}

// Keyed by name, so lists of different meshes and files share a group when their UV sets are
// called the same.
QList<PolyTable> PolyTable::groupByUVSet() const
{
    return groupBy<QString>([](const PolyItem& row) { return row.uvSet(); });
}

namespace {
// Tells objects apart within one run of the program; the same object can have another address in
// the next run.
QString address(const void* object)
{
    return object ? QString::number(quintptr(object), 16) : QStringLiteral("-");
}
} // namespace

QString PolyTable::toText() const
{
    QStringList lines;
    lines.reserve(mRows.size() + 1);
    lines.append(
        QStringLiteral("polygon list;uv set;texture type;texture file;model file; scene; mesh; material; texture"));
    for (const PolyItem& row : mRows) {
        // The nine fields must keep the order of the header line above. A missing object still
        // fills its place, so later columns do not shift.
        const QStringList fields = {
            row.polygonList() ? QString::number(row.polygonList()->polygons().size()) : QStringLiteral("-"),
            row.uvSet(),
            row.textureType(),
            row.textureFile(),
            row.modelFile() ? row.modelFile()->filename(true) : QString(),
            address(row.scene()),
            row.mesh() ? row.mesh()->name() : QStringLiteral("-"),
            row.material() ? row.material()->name() : QStringLiteral("-"),
            address(row.texture()),
        };
        lines.append(fields.join(QLatin1Char(';')));
    }
    return lines.join(QLatin1Char('\n'));
}

void PolyTable::save(const QString& path) const
{
    FileTools::writeAll(path, toText().toUtf8(), FileTools::Binary);
}

} // namespace vx
