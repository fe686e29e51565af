#include "export/PackerJob.h"

#include "project/Project.h"
#include "qel_tools/core/Error.h"
#include "scene/GraphicsModelFile.h"
#include "scene/Material.h"
#include "scene/Mesh.h"
#include "scene/PolygonList.h"
#include "scene/Scene.h"

#include <cmath>

PackerJob::PackerJob() = default;

void PackerJob::cloneModelsAndCollectPolygons(const QSharedPointer<Project>& project)
{
    mModelFiles.clear();
    for (GraphicsModelFile* file : project->graphicsModelFiles(false))
        mModelFiles.append(file->clone());
    mPolygonsByTextureSet.clear();
    for (const QSharedPointer<GraphicsModelFile>& clone : std::as_const(mModelFiles))
        collectPolygonSets(clone->scene());
    checkTexturesLoaded();
}

void PackerJob::collectPolygonSets(Scene* scene)
{
    if (!scene)
        return;
    for (Mesh* mesh : scene->meshes()) {
        for (PolygonList* list : mesh->polygonLists())
            mPolygonsByTextureSet.addPolygonList(list);
    }
}

void PackerJob::checkTexturesLoaded() const
{
    QStringList failed;
    for (const TextureSet& set : mPolygonsByTextureSet.textureSets()) {
        for (const TextureFileInfo& file : set.files()) {
            if (file.size().width() < 0 || file.size().height() < 0)
                failed.append(file.fileName());
        }
    }
    if (!failed.isEmpty())
        throw Error(QStringLiteral("Failed to load texture file: ") + failed.join(QStringLiteral(", ")));
}

ShapesToPackList PackerJob::prepareShapes()
{
    mPolygonsByTextureSet.mergePolygonsToShapes();
    mShapeSets = ShapesToPackTogether::buildBuckets(mPolygonsByTextureSet);
    return ShapesToPackList(mShapeSets);
}

QString PackerJob::shaderInfo(const QSharedPointer<Project>& project) const
{
    QStringList infos;
    for (GraphicsModelFile* file : project->graphicsModelFiles(false)) {
        for (Material* material : file->scene()->allMaterials())
            infos.append(material->shaderInfo());
    }
    infos.sort();
    infos.removeDuplicates();
    return infos.join(QStringLiteral("; "));
}

int PackerJob::bucket(int milliseconds)
{
    return oneSignificantDigit((milliseconds + 500) / 1000);
}

int PackerJob::oneSignificantDigit(int seconds)
{
    if (seconds >= -9 && seconds <= 9)
        return seconds;
    for (int factor = 10;; factor *= 10) {
        const int q = (seconds + factor / 2) / factor;
        if ((q >= -9 && q <= 9) || factor > 100000000)
            return q * factor;
    }
}

int PackerJob::ratioPercent(double ratio)
{
    if (!std::isfinite(ratio))
        return 0;
    // std::round rounds halves away from zero.
    return int(std::round(ratio * 10.0)) * 10;
}

void PackerJob::packerProgress(int percent, const QString& text)
{
    emit progress(10 + (percent * 80) / 100, text);
}
