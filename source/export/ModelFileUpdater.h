#pragma once

#include "packing_model/PolygonSet.h"

#include <QList>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

namespace vx {

class GraphicsModelFile;
class IAbortCheck;
class Material;
class PackedTextureSet;
class PolygonList;
class ShapePlacement;

// Writes the results of a packing run into one (cloned) model file: the textures of its materials
// point at the atlases or texture copies, the UVs of its polygons move to where their shapes were
// placed, and the file is saved under a new path. Polygon sets can be shared by several model files;
// an updater changes only the materials and polygon lists of its own file. A value type: copies share
// the model file.
class ModelFileUpdater
{
public:
    explicit ModelFileUpdater(const QSharedPointer<GraphicsModelFile>& modelFile);

    QSharedPointer<GraphicsModelFile> modelFile() const { return mModelFile; }

    // Points each texture of type types[i] of this file's materials in the sets at paths[i]; an empty
    // path leaves that texture's name as it is. A material without a texture of some type keeps its
    // other updates; no texture is added.
    void updateTexturePaths(const QList<PolygonSetPtr>& polygonSets, const QStringList& types,
                            const QStringList& paths);
    // For a sheet: paths[i] is the atlas of the sheet's output texture type i.
    void updateTexturePaths(const PackedTextureSet& sheet, const QStringList& paths);
    // For an unpackable set: the texture of each file's type points at that file's copy, paths[i]
    // belonging to file i of the set's texture set.
    void updateTexturePaths(const PolygonSetPtr& polygonSet, const QStringList& paths);
    // Writes every texture's current file name (a mapped file included) back as the name the saved
    // file stores.
    void updateTexturePaths();

    // Moves every polygon of this file in the set by the placement of the shape that holds it,
    // placements[k] belonging to shape k. Each polygon moves once: a polygon list belongs to one set,
    // and a set to one sheet. A model of a million polygons takes a second: the abort check (may be
    // null) is asked before each shape and every few thousand polygons, and once it answers the update
    // ends with AbortedError (the clone is then partly moved and is not saved).
    void updateUVs(const PolygonSetPtr& polygonSet, const QList<ShapePlacement>& placements,
                   const IAbortCheck* abortCheck = nullptr);
    // Every polygon set of the sheet by its placements.
    void updateUVs(const PackedTextureSet& sheet);
    // Keeps the UVs of this file's polygons that stay where they are (every list not in `moving` whose
    // material reads a texture or is blocked): called before any polygon moves, so that a moved polygon
    // that shares UV entries with them (UVs stored by index) takes entries of its own and theirs keep
    // reading the texels they read.
    void keepUVsOutside(const QSet<const PolygonList*>& moving);

    // The materials of this file used by the sets' polygon lists, each once, in the order first met.
    QList<Material*> collectMaterials(const QList<PolygonSetPtr>& polygonSets) const;
    QList<Material*> collectMaterials(const PackedTextureSet& sheet) const;

    // Saves the model file under path, creating its folder. Throws FileError "Failed to save model
    // file: " with the reason and the path; the scene keeps its changes.
    void saveUpdatedModelAs(const QString& path, bool embedMedia);
    // The same for a file that is moved to `finalPath` afterwards: its relative texture names start
    // from there; an error names finalPath.
    void saveUpdatedModelAs(const QString& path, bool embedMedia, const QString& finalPath);
    // The same into a file the caller opened (and syncs and closes) that is moved to `finalPath`.
    void saveUpdatedModelTo(int descriptor, bool embedMedia, const QString& finalPath);

private:
    // Throws the FileError of the last failed save for finalPath; a cause naming `written` keeps only
    // the system's reason.
    [[noreturn]] void throwSaveError(const QString& written, const QString& finalPath) const;

    QSharedPointer<GraphicsModelFile> mModelFile;
};

} // namespace vx
