#include "packing_model/ShapesToPackTogether.h"

#include "model/scene/GraphicsModelFile.h"
#include "model/scene/GraphicsModelFileFbx.h"
#include "model/scene/Mesh.h"
#include "model/scene/PolygonList.h"
#include "qel_tools/core/Error.h"

#include <QSet>

#include <algorithm>

namespace vx {

QList<ShapesToPackTogetherPtr> ShapesToPackTogether::buildBuckets(const PolygonsByTextureSet& grouping)
{
    QList<ShapesToPackTogetherPtr> result;
    QList<TextureSet> remaining = grouping.textureSets();
    while (!remaining.isEmpty()) {
        QList<PolygonSetPtr> members{grouping.polygonSet(remaining.takeFirst())};
        // Breadth-first over the members found so far: a set joins when it shares a file with any member,
        // so the bucket ends up as the whole connected component.
        for (int i = 0; i < members.size(); ++i) {
            const TextureSet member = members[i]->textureSet();
            for (int j = 0; j < remaining.size();) {
                if (member.sharesAtLeastOneFileWith(remaining[j]))
                    members.append(grouping.polygonSet(remaining.takeAt(j)));
                else
                    ++j;
            }
        }
        result.append(ShapesToPackTogetherPtr::create(members));
    }
    return result;
}

ShapesToPackTogether::ShapesToPackTogether(const QList<PolygonSetPtr>& polygonSets)
{
    initPolygonAndTextureSets(polygonSets);
    initFileNamesAndTypeRatios();
}

void ShapesToPackTogether::initPolygonAndTextureSets(const QList<PolygonSetPtr>& polygonSets)
{
    mPolygonSets = polygonSets;
    // Stable, so that sets of equal area keep the order in which the run met them and a project always
    // packs the same way.
    std::stable_sort(mPolygonSets.begin(), mPolygonSets.end(),
                     [](const PolygonSetPtr& a, const PolygonSetPtr& b) { return a->area() > b->area(); });
    for (const PolygonSetPtr& set : std::as_const(mPolygonSets)) {
        mTextureSets.append(set->textureSet());
        if (mPackable)
            mPackable = !set->usesTiling();
    }
}

void ShapesToPackTogether::initFileNamesAndTypeRatios()
{
    QSize largest(0, 0);
    double referenceAspect = 0.0;
    for (const TextureSet& textureSet : std::as_const(mTextureSets)) {
        const QList<TextureFileInfo> files = textureSet.files();
        for (const TextureFileInfo& file : files) {
            const int k = indexOfType(file.type());
            const QSize size = file.size();
            if (k < 0) {
                mTextureTypes.append(TextureTypeSizeRatio(file.type(), size));
                mFileNamesPerType.append(QStringList{file.fileName()});
                if (size.width() > largest.width())
                    largest = size;
                const double aspect = double(size.width()) / double(size.height());
                if (qFuzzyIsNull(referenceAspect)) {
                    referenceAspect = aspect;
                } else {
                    if (!qFuzzyCompare(referenceAspect, aspect))
                        throw Error(QStringLiteral("All textures of a material must have the same aspect ratio!"));
                    referenceAspect = aspect;
                }
            } else if (!mFileNamesPerType[k].contains(file.fileName())) {
                if (size != mTextureTypes[k].size())
                    throw Error(QStringLiteral("Conflicting texture sizes (%1, %2)!")
                                    .arg(GraphicsModelFileFbx::textureName(mFileNamesPerType[k].first()),
                                         GraphicsModelFileFbx::textureName(file.fileName())));
                mFileNamesPerType[k].append(file.fileName());
            }
        }
    }
    for (TextureTypeSizeRatio& ratio : mTextureTypes)
        ratio.setLargestTextureSize(largest);
    mLargestTextureSize = largest;
}

QStringList ShapesToPackTogether::textureFiles(const QString& type) const
{
    const int index = indexOfType(type);
    if (index < 0 || index >= mFileNamesPerType.size())
        return {};
    return mFileNamesPerType[index];
}

int ShapesToPackTogether::indexOfType(const QString& type) const
{
    for (int i = 0; i < mTextureTypes.size(); ++i) {
        if (mTextureTypes[i].type() == type)
            return i;
    }
    return -1;
}

quint64 ShapesToPackTogether::area() const
{
    quint64 sum = 0;
    for (const PolygonSetPtr& set : mPolygonSets)
        sum += set->area();
    return sum;
}

QList<Mesh*> ShapesToPackTogether::meshes() const
{
    QList<Mesh*> meshes;
    QSet<Mesh*> seen;
    for (const PolygonSetPtr& set : mPolygonSets) {
        const QList<PolygonList*> lists = set->polygonLists();
        for (PolygonList* list : lists) {
            Mesh* mesh = list->mesh();
            if (mesh && !seen.contains(mesh)) {
                seen.insert(mesh);
                meshes.append(mesh);
            }
        }
    }
    return meshes;
}

QStringList ShapesToPackTogether::meshNames() const
{
    QStringList names;
    for (Mesh* mesh : meshes())
        names.append(mesh->name());
    names.sort(Qt::CaseSensitive);
    return names;
}

QStringList ShapesToPackTogether::meshNamesInModels() const
{
    QStringList names;
    for (Mesh* mesh : meshes()) {
        const GraphicsModelFile* model = mesh->modelFile();
        names.append(model ? QStringLiteral("%1 in %2").arg(mesh->name(), model->filename(false)) : mesh->name());
    }
    names.sort(Qt::CaseSensitive);
    return names;
}

} // namespace vx
