#pragma once

#include "geometry/ShapeWithHoles.h"

#include <QList>
#include <QRect>
#include <QSharedPointer>
#include <QSize>
#include <QString>
#include <QStringList>

namespace vx {

class IAbortCheck;

// What the sheet packer reads of a run's packing model. The model (texture sets, polygon sets, buckets
// and their packing order) implements these interfaces; the sheet packer, the input shapes and the
// packed sheets know nothing else of it.

// The shapes of one polygon set: merged shapes that share one set of texture files.
class PackerShapeSource
{
public:
    virtual ~PackerShapeSource() = default;

    virtual int shapeCount() const = 0;
    // Shape `index` rendered and re-traced at a texture size in pixels, outer outline clockwise and holes
    // counter-clockwise in pixel coordinates of that size. Empty when the shape covers no pixel. The abort
    // check (may be null) is asked while the shape is made; once it answers, AbortedError ends it.
    virtual ShapeWithHoles pixelShape(int index, const QSize& textureSize,
                                      const IAbortCheck* abortCheck = nullptr) const = 0;
    // The extent of shape `index` in the UV grid of gridSize() units per texture side: left and top the
    // smallest coordinates, right and bottom the largest.
    virtual QRect gridBounds(int index) const = 0;
    virtual int gridSize() const = 0;
};

using PackerShapeSourcePtr = QSharedPointer<PackerShapeSource>;

// A texture type of a bucket or sheet with its pixel size and its size relative to the largest texture.
struct PackerTextureType
{
    QString type;
    QSize size;
    double sizeRatio = 0.0;

    // Same type (exact) and, within floating-point noise, the same ratio.
    bool operator==(const PackerTextureType& other) const;
    bool operator!=(const PackerTextureType& other) const { return !(*this == other); }
};

using PackerTextureTypes = QList<PackerTextureType>;

// A texture file of a bucket as its user knows it (named as every message shows a name), with its pixel
// size.
struct PackerTextureFile
{
    QString name;
    QSize size;

    bool operator==(const PackerTextureFile& other) const { return name == other.name && size == other.size; }
};

// The factor by which the textures of `other` are scaled on a sheet whose types are `sheet`: 1 for equal
// lists; otherwise other's ratio over sheet's ratio for the first type of sheet that other also has
// (1 when they share none).
double sizeRatioRatio(const PackerTextureTypes& sheet, const PackerTextureTypes& other);

// A bucket: polygon sets that share texture files and so go onto one sheet together, or not at all.
class PackerBucket
{
public:
    virtual ~PackerBucket() = default;

    virtual QList<PackerShapeSourcePtr> shapeSources() const = 0;
    virtual PackerTextureTypes textureTypes() const = 0;
    virtual QSize largestTextureSize() const = 0;
    // The bucket's meshes, each once, named so that the user finds them (as every message shows a name),
    // for the message that says why the bucket cannot be packed.
    virtual QStringList meshNames() const = 0;
    // The bucket's texture files, each once, for the same message; empty when unknown.
    virtual QList<PackerTextureFile> textureFiles() const { return {}; }
    virtual bool isPackable() const = 0;
    virtual bool isPacked() const = 0;
    virtual void setPacked(bool packed) = 0;
};

using PackerBucketPtr = QSharedPointer<PackerBucket>;

// The groups of buckets of a run in packing order. Buckets of one group share their texture types.
class PackerBucketGroups
{
public:
    virtual ~PackerBucketGroups() = default;

    virtual int groupCount() const = 0;
    // Every bucket of the group, packable or not, in group order.
    virtual QList<PackerBucketPtr> buckets(int group) const = 0;
    virtual PackerTextureTypes textureTypes(int group) const = 0;
    // The groups, in list order, that still hold unpacked packable buckets and whose texture types are a
    // subset of the given group's at one common size factor: they may fill the space left on its sheets.
    virtual QList<int> fillerGroups(int group) const = 0;

    // The packable buckets of a group that are not packed yet, in group order.
    QList<PackerBucketPtr> unpackedBuckets(int group) const;
    bool containsUnpacked(int group) const { return !unpackedBuckets(group).isEmpty(); }
};

} // namespace vx
