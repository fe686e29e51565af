#pragma once

#include "packer/CellRaster.h"

#include <polyclipping/clipper.hpp>

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSharedPointer>
#include <QString>

#include <limits>
#include <map>
#include <memory>
#include <mutex>

namespace vx {

class SpriteToPack;

// One free region of a sheet: one or more outer paths with their holes, in packing units. Built once and
// never changed, so packer copies can share it.
class FreeBlock
{
public:
    using Paths = ClipperLib::Paths;

    explicit FreeBlock(const Paths& paths);

    const QRect& boundingBox() const { return mBoundingBox; }
    // Square pixels; holes subtract.
    double area() const { return mArea; }
    const Paths& paths() const { return mPaths; }
    int vertexCount() const { return mVertexCount; }
    // Whether the region inside the block's outer paths (its holes taken as free) holds no disk of the
    // radius, in units. The answers bound the block's largest disk from both sides; a radius between
    // the bounds costs one erosion of the outer paths. Thread-safe: a sprite's variants are tried at once.
    bool holdsNoDisk(double radius) const;
    // The region inside the outer paths eroded by the radius (PackerHelper::erode), kept per radius.
    const Paths& erodedOuters(double radius) const;
    // The block's region (holes excluded) on a coarse grid, made on first use.
    const CellRaster& cellRaster() const;
    // A raster of the region inside the outer paths, holes taken as free, with cells of several pixels.
    const CellRaster& outerRaster() const;

private:
    QRect mBoundingBox;
    double mArea = 0.0;
    Paths mPaths;
    int mVertexCount = 0;
    mutable double mDiskHeld = 0.0;
    mutable double mDiskNotHeld = std::numeric_limits<double>::infinity();
    mutable std::map<double, Paths> mErodedOuters;
    mutable std::unique_ptr<CellRaster> mCellRaster;
    mutable std::unique_ptr<CellRaster> mOuterRaster;
    // One lock per kept answer: a new block's answers are made side by side.
    mutable std::mutex mDiskLock;
    mutable std::mutex mErodedLock;
    mutable std::mutex mRasterLock;
    mutable std::mutex mOuterRasterLock;

    Paths outers() const;
};

using FreeBlockPtr = QSharedPointer<FreeBlock>;

// The free space of the sheet a polygon packer fills, as disjoint free blocks kept sorted smallest first
// (area, then left edge, then top edge). A sprite is offered the blocks it could fit in by area and
// bounding box; after a placement the sprite's padded outline is cut out of the block it went into and
// the rest of that block becomes new blocks. Blocks never grow or merge.
//
// Calling order per sprite: findPlaceFor, any number of next, at most one placeSprite (which cuts the
// block last returned).
class FreeList
{
public:
    using Path = ClipperLib::Path;
    using Paths = ClipperLib::Paths;

    void init(int width, int height, int padding, bool allowRotation);
    // The sheet inside the border padding.
    Paths createInitialRect() const;
    // Lowers the maximum size and clips the blocks that reach beyond it; a size larger on either side,
    // or equal on both, changes nothing.
    void shrinkMaxSize(int width, int height);
    void sortFreeListBySize();

    FreeBlockPtr findPlaceFor(const SpriteToPack* sprite);
    FreeBlockPtr next();
    FreeBlockPtr matchingBlock(const SpriteToPack* sprite, int start);
    bool fitsByAreaAndAABB(const SpriteToPack* sprite, const FreeBlockPtr& block) const;

    void placeSprite(const SpriteToPack* sprite, const QPoint& position, int shapePadding);
    QList<FreeBlockPtr> splitFrame(const FreeBlockPtr& block, const Paths& occupied) const;
    void replace(const FreeBlockPtr& block, const QList<FreeBlockPtr>& newBlocks);

    const QList<FreeBlockPtr>& blocks() const { return mBlocks; }
    int width() const { return mWidth; }
    int height() const { return mHeight; }
    int padding() const { return mPadding; }

    QString stats() const;

private:
    void reduceOuterOutlines(Paths& occupied) const;

    int mCurrentIndex = 0;
    int mWidth = -1;
    int mHeight = -1;
    int mPadding = 0;
    bool mAllowRotation = false;
    const SpriteToPack* mCurrentSprite = nullptr;
    QList<FreeBlockPtr> mBlocks;
    // Whether mBlocks is in blockLess order (a shrink clips blocks in place).
    bool mSorted = true;
};

} // namespace vx
