#pragma once

#include "packer/SheetPackerInput.h"
#include "packing_model/ShapesToPack.h"
#include "packing_model/TextureSet.h"

#include <QList>

namespace vx {

// The run's buckets and groups as the sheet packer reads them. The views forward to the model's shared
// buckets, so packed flags the packer sets are seen by the exporter through the model's own lists.

PackerTextureTypes packerTextureTypes(const TextureTypeSizeRatioList& types);

class PackerBucketView : public PackerBucket
{
public:
    explicit PackerBucketView(const ShapesToPackTogetherPtr& bucket)
        : mBucket(bucket)
    {
    }

    QList<PackerShapeSourcePtr> shapeSources() const override;
    PackerTextureTypes textureTypes() const override { return packerTextureTypes(mBucket->textureTypes()); }
    QSize largestTextureSize() const override { return mBucket->largestTextureSize(); }
    QStringList meshNames() const override { return mBucket->meshNamesInModels(); }
    QList<PackerTextureFile> textureFiles() const override;
    bool isPackable() const override { return mBucket->isPackable(); }
    bool isPacked() const override { return mBucket->isPacked(); }
    void setPacked(bool packed) override { mBucket->setPacked(packed); }

    ShapesToPackTogetherPtr bucket() const { return mBucket; }

private:
    ShapesToPackTogetherPtr mBucket;
};

class PackerGroupsView : public PackerBucketGroups
{
public:
    explicit PackerGroupsView(const ShapesToPackList& groups);

    int groupCount() const override { return int(mGroups.size()); }
    QList<PackerBucketPtr> buckets(int group) const override { return mBuckets.at(group); }
    PackerTextureTypes textureTypes(int group) const override;
    QList<int> fillerGroups(int group) const override;

private:
    ShapesToPackList mGroups;
    QList<QList<PackerBucketPtr>> mBuckets; // one view per bucket, made once
};

} // namespace vx
