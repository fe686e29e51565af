#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace vx {

class GraphicsModelFile;
class Material;
class Mesh;
class PolygonList;
class Project;
class Scene;
class Texture;

// One row of the polygon table: a polygon list with the model file, scene, mesh, material and one
// texture of that material which reads the list's UV set. Points into the scene model; owns nothing.
class PolyItem
{
public:
    PolyItem(PolygonList* polygonList, GraphicsModelFile* modelFile, Scene* scene, Mesh* mesh, Material* material,
             Texture* texture);

    PolygonList* polygonList() const { return mPolygonList; }
    GraphicsModelFile* modelFile() const { return mModelFile; }
    Scene* scene() const { return mScene; }
    Mesh* mesh() const { return mMesh; }
    Material* material() const { return mMaterial; }
    Texture* texture() const { return mTexture; }

    QString uvSet() const;
    // The first of the material's types whose texture is this row's texture; null when none is.
    QString textureType() const;
    QString textureFile() const;

private:
    PolygonList* mPolygonList;
    GraphicsModelFile* mModelFile;
    Scene* mScene;
    Mesh* mMesh;
    Material* mMaterial;
    Texture* mTexture;
};

// A flat view of all UV polygon lists of a project's loaded model files: one row per polygon list and
// texture of its material that samples the list's UV set. A snapshot: reloading or removing a model
// file leaves dangling rows until refresh().
class PolyTable
{
public:
    explicit PolyTable(Project* project);
    PolyTable(Project* project, int reserved);
    PolyTable(const PolyTable* table, const std::function<bool(const PolyItem&)>& filter);

    void refresh();
    QList<PolyItem> rows() const { return mRows; }
    Project* project() const { return mProject; }

    QList<PolygonList*> polygons() const;
    QList<Mesh*> meshes() const;
    QStringList uvSets() const;
    QStringList textureTypes() const;
    // The distinct values of a column, in order of first occurrence.
    template <class T>
    QList<T> getColumn(const std::function<const T(const PolyItem&)>& column) const
    {
        QList<T> values;
        for (const PolyItem& row : mRows) {
            const T value = column(row);
            if (!values.contains(value))
                values.append(value);
        }
        return values;
    }
    // Polygons over all rows; a list standing in several rows counts each time.
    int polygonCount() const;

    PolyTable filterByMaterial(const Material* material) const;
    PolyTable filterByMesh(const Mesh* mesh) const;
    QList<PolyTable> groupByMaterial() const;
    QList<PolyTable> groupByUVSet() const;
    // One table per distinct key, in order of each key's first row; rows keep their order.
    template <class K>
    QList<PolyTable> groupBy(const std::function<const K(const PolyItem&)>& key) const
    {
        QList<PolyTable> groups;
        groups.reserve(mRows.size() / 2);
        QHash<K, int> index;
        for (const PolyItem& row : mRows) {
            const K k = key(row);
            int group = index.value(k, -1);
            if (group < 0) {
                group = int(groups.size());
                index.insert(k, group);
                groups.append(PolyTable(mProject, int(mRows.size() / 2)));
            }
            groups[group].mRows.append(row);
        }
        return groups;
    }

    // Writes the table as ";"-separated UTF-8 text, a header line first; throws the Error of
    // FileTools::writeAll when the file cannot be written.
    void save(const QString& path) const;
    QString toText() const;

private:
    QList<PolyItem> mRows;
    Project* mProject;
};

} // namespace vx
