/*
 * Adapts the model's buckets and groups to the packer's input types: a groups view wraps every
 * bucket in a bucket view once, when it is built, while shapes, texture files and texture types
 * are gathered into new lists on each call.
 */
#include "packing_model/PackerInput.h"

#include "model/scene/GraphicsModelFileFbx.h"

namespace vx {

PackerTextureTypes packerTextureTypes(const TextureTypeSizeRatioList& types)
{
    PackerTextureTypes result;
    result.reserve(types.size());
    for (const TextureTypeSizeRatio& type : types)
        result.append(PackerTextureType{type.type(), type.size(), type.sizeRatio()});
    return result;
}

QList<PackerShapeSourcePtr> PackerBucketView::shapeSources() const
{
    QList<PackerShapeSourcePtr> sources;
    const QList<PolygonSetPtr> sets = mBucket->polygonSets();
    sources.reserve(sets.size());
    for (const PolygonSetPtr& set : sets)
        sources.append(set);
    return sources;
}

QList<PackerTextureFile> PackerBucketView::textureFiles() const
{
    QList<PackerTextureFile> files;
    for (const TextureSet& set : mBucket->textureSets()) {
        for (const TextureFileInfo& file : set.files()) {
            const PackerTextureFile entry{GraphicsModelFileFbx::shownTextureName(file.fileName()), file.size()};
            // Entries are compared as built from the shown name and the size, so a file met again
            // in a later texture set is listed once, at its first place.
            if (!files.contains(entry))
                files.append(entry);
        }
    }
    return files;
}

PackerGroupsView::PackerGroupsView(const ShapesToPackList& groups)
    : mGroups(groups)
{
    for (const ShapesToPack& group : std::as_const(mGroups)) {
        QList<PackerBucketPtr> views;
        for (const ShapesToPackTogetherPtr& bucket : group)
            views.append(QSharedPointer<PackerBucketView>::create(bucket));
        // Appended even for a group without buckets, so that an index into mBuckets and one into
        // mGroups mean the same group.
        mBuckets.append(views);
    }
}

PackerTextureTypes PackerGroupsView::textureTypes(int group) const
{
    return packerTextureTypes(mGroups.at(group).textureTypes());
}

QList<int> PackerGroupsView::fillerGroups(int group) const
{
    // The group is looked up by its index without a check here, so the caller must pass one within
    // mGroups.
    return mGroups.indicesOfUnpackedShapesWithSmallerTextureSets(mGroups.at(group));
}

} // namespace vx
