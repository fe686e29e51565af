#pragma once

#include "packing_model/ShapesToPackTogether.h"
#include "packing_model/TextureSet.h"

#include <QList>

namespace vx {

// Which buckets of a group an operation wants.
enum PackState
{
    AllShapes = 0,
    PackedShapes = 1,     // packable and packed
    UnpackedShapes = 2,   // packable and not packed yet
    UnpackableShapes = 3, // not packable
};

// A group: the buckets of a run that need atlases of the same texture types at the same relative sizes,
// larger ones first. Copies share the bucket objects, so packed flags are seen through every copy.
class ShapesToPack : public QList<ShapesToPackTogetherPtr>
{
public:
    ShapesToPack() = default;
    explicit ShapesToPack(const QList<ShapesToPackTogetherPtr>& buckets);

    QList<ShapesToPackTogetherPtr> shapes(PackState state) const;
    // The types of the first bucket; empty for an empty group.
    TextureTypeSizeRatioList textureTypes() const;
    bool isValidSubsetOf(const ShapesToPack& other) const;
    bool containsUnpacked() const;
};

// The groups of a run in packing order: groups with more texture types first, otherwise in the order
// of their first bucket.
class ShapesToPackList : public QList<ShapesToPack>
{
public:
    ShapesToPackList() = default;
    explicit ShapesToPackList(const QList<ShapesToPackTogetherPtr>& buckets);

    // The groups, in list order, that still hold unpacked packable buckets and whose types are a valid
    // subset of the given group's: they may fill the space left on its sheets.
    QList<ShapesToPack> unpackedShapesWithSmallerTextureSets(const ShapesToPack& group) const;
    // The same groups as positions in this list.
    QList<int> indicesOfUnpackedShapesWithSmallerTextureSets(const ShapesToPack& group) const;
};

} // namespace vx
