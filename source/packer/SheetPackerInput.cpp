/*
 * Compares texture types, derives the scale between two type lists and filters a group's buckets
 * to those still to be placed.
 */
#include "packer/SheetPackerInput.h"

#include <QtGlobal>

namespace vx {

bool PackerTextureType::operator==(const PackerTextureType& other) const
{
    // The pixel size is left out, so types of differently sized buckets can match.
    return type == other.type && qFuzzyCompare(sizeRatio, other.sizeRatio);
}

double sizeRatioRatio(const PackerTextureTypes& sheet, const PackerTextureTypes& other)
{
    if (sheet == other)
        return 1.0;
    for (const PackerTextureType& a : sheet) {
        for (const PackerTextureType& b : other) {
            // With 0.5 on the sheet and 0.25 in other, the factor is 0.5.
            if (a.type == b.type)
                return b.sizeRatio / a.sizeRatio;
        }
    }
    return 1.0;
}

QList<PackerBucketPtr> PackerBucketGroups::unpackedBuckets(int group) const
{
    QList<PackerBucketPtr> result;
    for (const PackerBucketPtr& bucket : buckets(group)) {
        // Read anew on each call, so a bucket since marked packed drops out.
        if (bucket->isPackable() && !bucket->isPacked())
            result.append(bucket);
    }
    return result;
}

} // namespace vx
