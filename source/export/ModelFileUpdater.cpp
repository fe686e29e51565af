/*
 * Carries a packing result into one model file in memory and then saves it. The texture overloads
 * for a sheet and for a single set work out a list of types and end in the same loop over
 * collectMaterials, while the UV overload for a sheet runs the one for a single set on each of its
 * sets. Changes go straight into the materials and polygon lists of the shared mModelFile.
 * keepUVsOutside has to run before updateUVs, and the save comes last; a failed save ends in
 * throwSaveError.
 */
#include "export/ModelFileUpdater.h"

#include "export/PackedSheet.h"
#include "geometry/ShapePlacement.h"
#include "model/scene/GraphicsModelFile.h"
#include "model/scene/Material.h"
#include "model/scene/Mesh.h"
#include "model/scene/PolygonList.h"
#include "model/scene/Scene.h"
#include "model/scene/Texture.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/core/KernelPath.h"
#include "shapes/PolyShape.h"

#include <QFileInfo>

namespace vx {

ModelFileUpdater::ModelFileUpdater(const QSharedPointer<GraphicsModelFile>& modelFile)
    : mModelFile(modelFile)
{
}

QList<Material*> ModelFileUpdater::collectMaterials(const QList<PolygonSetPtr>& polygonSets) const
{
    QList<Material*> materials;
    for (const PolygonSetPtr& set : polygonSets) {
        for (PolygonList* list : set->polygonLists()) {
            // A set may hold lists of several model files, so a material counts only when it
            // belongs to this one. The search through the list keeps the order first met, which a
            // hash set would lose.
            Material* material = list->material();
            if (material && material->modelFile() == mModelFile.data() && !materials.contains(material))
                materials.append(material);
        }
    }
    return materials;
}

QList<Material*> ModelFileUpdater::collectMaterials(const PackedTextureSet& sheet) const
{
    return collectMaterials(PackedSheet::polygonSets(sheet));
}

void ModelFileUpdater::updateTexturePaths(const PackedTextureSet& sheet, const QStringList& paths)
{
    // Taken in the sheet's own order, so that types[i] and paths[i] speak of the same output
    // texture.
    QStringList types;
    for (const PackerTextureType& type : sheet.outputTextureTypes())
        types.append(type.type);
    updateTexturePaths(PackedSheet::polygonSets(sheet), types, paths);
}

void ModelFileUpdater::updateTexturePaths(const QList<PolygonSetPtr>& polygonSets, const QStringList& types,
                                          const QStringList& paths)
{
    // The shorter list decides: with three types and two paths, textures of the third type keep
    // their names.
    const qsizetype count = std::min(types.size(), paths.size());
    for (Material* material : collectMaterials(polygonSets)) {
        for (qsizetype i = 0; i < count; ++i) {
            if (paths.at(i).isEmpty())
                continue;
            if (Texture* texture = material->textureByType(types.at(i)))
                texture->setOrigFileName(paths.at(i));
        }
    }
}

void ModelFileUpdater::updateTexturePaths(const PolygonSetPtr& polygonSet, const QStringList& paths)
{
    QStringList types;
    for (const TextureFileInfo& file : polygonSet->textureSet().files())
        types.append(file.type());
    updateTexturePaths(QList<PolygonSetPtr>{polygonSet}, types, paths);
}

void ModelFileUpdater::updateTexturePaths()
{
    Scene* scene = mModelFile->scene();
    if (!scene)
        return;
    for (Texture* texture : scene->allTextures())
        texture->setOrigFileName(texture->fileName(false));
}

void ModelFileUpdater::updateUVs(const PolygonSetPtr& polygonSet, const QList<ShapePlacement>& placements,
                                 const IAbortCheck* abortCheck)
{
    // Asked before each shape, and within a shape every so many polygons: about a millisecond.
    constexpr int kPolygonsPerStopCheck = 4096;
    // Runs on across shapes instead of starting again at each: after a shape of 3000 polygons, the
    // next one asks at its 1096th. Many small lists therefore cannot put the check off.
    int sinceCheck = 0;
    const QList<PolyShape> shapes = polygonSet->polyShapes();
    // Shapes beyond the last placement stay where they are.
    const qsizetype count = std::min(shapes.size(), placements.size());
    for (qsizetype k = 0; k < count; ++k) {
        throwIfAborted(abortCheck);
        for (const PolygonSubList& subList : shapes.at(k).polygonLists()) {
            PolygonList* list = subList.polygonList();
            if (!list || list->modelFile() != mModelFile.data())
                continue;
            const qsizetype polygonCount = list->polygons().size();
            for (int index : subList.polygonIndices()) {
                if (++sinceCheck == kPolygonsPerStopCheck) {
                    sinceCheck = 0;
                    throwIfAborted(abortCheck);
                }
                // An index outside the list is passed over, though it still counts towards the
                // next abort check.
                if (index >= 0 && index < polygonCount)
                    list->updatePolygon(index, placements.at(k));
            }
        }
    }
}

void ModelFileUpdater::updateUVs(const PackedTextureSet& sheet)
{
    // No abort check is handed on, so this overload cannot be stopped halfway.
    for (const PolygonSetPtr& set : PackedSheet::polygonSets(sheet))
        updateUVs(set, sheet.placement(set));
}

void ModelFileUpdater::keepUVsOutside(const QSet<const PolygonList*>& moving)
{
    Scene* scene = mModelFile->scene();
    if (!scene)
        return;
    // A material that reads no texture shows nothing through its UVs: its polygons may follow the ones
    // they share entries with, as they always did.
    for (Mesh* mesh : scene->meshes()) {
        for (PolygonList* list : mesh->polygonLists()) {
            const Material* material = list->material();
            // A blocked material counts even without textures; a list without a material is
            // treated like one whose material reads none.
            if (!moving.contains(list) && material && (material->isBlocked() || material->textureCount() > 0))
                list->keepUvs();
        }
    }
}

void ModelFileUpdater::saveUpdatedModelAs(const QString& path, bool embedMedia)
{
    // With both paths equal, an error keeps its full cause, since the file it names is the one the
    // caller asked for.
    saveUpdatedModelAs(path, embedMedia, path);
}

void ModelFileUpdater::saveUpdatedModelAs(const QString& path, bool embedMedia, const QString& finalPath)
{
    // The model's save makes the folders missing, and names the cause when one cannot be made.
    if (!mModelFile->saveAs(path, embedMedia, KernelPath::folderOf(finalPath)))
        throwSaveError(path != finalPath ? path : QString(), finalPath);
}

void ModelFileUpdater::saveUpdatedModelTo(int descriptor, bool embedMedia, const QString& finalPath)
{
    // The descriptor brings no name, so finalPath stands in for the file written: a cause that
    // repeats it is cut, as the FileError carries that path already.
    if (!mModelFile->saveTo(descriptor, finalPath, embedMedia))
        throwSaveError(finalPath, finalPath);
}

void ModelFileUpdater::throwSaveError(const QString& written, const QString& finalPath) const
{
    // For a written file "/out/m.part", the cause "/out/m.part: Permission denied" becomes
    // "Permission denied". Without a recorded error the cause is empty and the message ends after
    // its prefix.
    const std::optional<FileError>& error = mModelFile->saveError();
    QString cause = error ? error->errorMessage() : QString();
    // A text that names the file written in the meantime (or again the file the error names) keeps
    // only the system's reason.
    if (!written.isEmpty() && cause.contains(written))
        cause = cause.mid(cause.lastIndexOf(QStringLiteral(": ")) + 2);
    throw FileError(QStringLiteral("Failed to save model file: ") + cause, finalPath, -1);
}

} // namespace vx
