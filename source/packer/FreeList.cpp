#include "packer/FreeList.h"

#include "packer/PackerHelper.h"
#include "packer/SpriteToPack.h"

#include "geometry/ClipperHelper.h"
#include "geometry/PolygonOptimizer.h"
#include "geometry/TracerError.h"
#include "qel_tools/core/GDebug.h"

#include <algorithm>

namespace vx {

namespace {

constexpr int kUnit = ClipperHelper::kPixelScale;
// The cut-out outline is grown by this much more than the padded outline the occupied space records, so
// that rounding it to the reduction's grid (below) cannot free space that the occupied space forbids.
// Positions found in a block are verified against the occupied space in any case; the margin keeps the
// blocks from offering positions that would be rejected.
constexpr double kCutMarginPixels = 0.4;
constexpr double kMiterLimit = 2.0;
// The cut-out outline is reduced on a grid of 1/100 pixel, where one step may add a triangle of up to
// 100 square pixels (level 10^6 in square grid units) to it.
constexpr int kReductionScale = 100;
constexpr int kReductionLevel = 1000000;

// Units the raster's region is grown by: far more than the rounding of the Minkowski unions and the
// second pass's shrink, so a sprite it rules out could not get a placement region either.
constexpr double kRasterMargin = 250.0;
// Cells of the raster of the outer paths: four pixels, or for the open space of a large sheet as many
// as keep it to this many cells. It bounds where a sprite may fit (see CellRaster::shiftsHolding), which
// needs no finer cells to leave most of a large block out.
constexpr ClipperLib::cInt kOuterRasterCellUnits = 4 * CellRaster::kCellUnits;
constexpr double kLargestOuterRasterCells = 512.0 * 512.0;
// Units the chords of a block's kept erosions may lie inside the true arcs: the erosion is then a little
// larger still, never smaller, so what it rules out stays ruled out; and the many arcs at the corners of
// placed outlines take a fraction of the vertices they would take at the disk tests' tolerance.
constexpr double kErodedOutersArcTolerance = 1000.0;

bool blockLess(const FreeBlockPtr& a, const FreeBlockPtr& b)
{
    if (a->area() != b->area())
        return a->area() < b->area();
    if (a->boundingBox().left() != b->boundingBox().left())
        return a->boundingBox().left() < b->boundingBox().left();
    return a->boundingBox().top() < b->boundingBox().top();
}

} // namespace

FreeBlock::FreeBlock(const Paths& paths)
    : mBoundingBox(ClipperHelper::AABB(paths))
    , mArea(ClipperHelper::areaForPaths(paths))
    , mPaths(paths)
    , mVertexCount(ClipperHelper::vertexCount(paths))
{
}

FreeBlock::Paths FreeBlock::outers() const
{
    Paths result;
    for (const ClipperLib::Path& path : mPaths) {
        if (ClipperLib::Orientation(path))
            result.push_back(path);
    }
    return result;
}

const FreeBlock::Paths& FreeBlock::erodedOuters(double radius) const
{
    // Entries of a std::map stay where they are while others are added.
    const std::lock_guard<std::mutex> locked(mErodedLock);
    auto found = mErodedOuters.find(radius);
    if (found == mErodedOuters.end()) {
        Paths eroded;
        PackerHelper::erode(outers(), radius, eroded, kErodedOutersArcTolerance);
        found = mErodedOuters.emplace(radius, std::move(eroded)).first;
    }
    return found->second;
}

const CellRaster& FreeBlock::cellRaster() const
{
    const std::lock_guard<std::mutex> locked(mRasterLock);
    if (!mCellRaster)
        mCellRaster = std::make_unique<CellRaster>(mPaths, CellRaster::meetingGrowth(kRasterMargin));
    return *mCellRaster;
}

const CellRaster& FreeBlock::outerRaster() const
{
    const std::lock_guard<std::mutex> locked(mOuterRasterLock);
    if (!mOuterRaster) {
        ClipperLib::cInt cell = kOuterRasterCellUnits;
        while (double(mBoundingBox.width()) * double(mBoundingBox.height()) * double(CellRaster::kCellUnits)
                   * double(CellRaster::kCellUnits)
               > kLargestOuterRasterCells * double(cell) * double(cell))
            cell *= 2;
        mOuterRaster = std::make_unique<CellRaster>(outers(), CellRaster::meetingGrowth(kRasterMargin, cell), cell);
    }
    return *mOuterRaster;
}

bool FreeBlock::holdsNoDisk(double radius) const
{
    const std::lock_guard<std::mutex> locked(mDiskLock);
    if (radius >= mDiskNotHeld)
        return true;
    if (radius <= mDiskHeld)
        return false;
    const bool none = PackerHelper::holdsNoDisk(outers(), radius);
    if (none)
        mDiskNotHeld = radius;
    else
        mDiskHeld = radius;
    return none;
}

void FreeList::init(int width, int height, int padding, bool allowRotation)
{
    mWidth = width;
    mHeight = height;
    mPadding = padding;
    mAllowRotation = allowRotation;
    mCurrentIndex = 0;
    mCurrentSprite = nullptr;
    mBlocks.clear();
    mBlocks.append(FreeBlockPtr(new FreeBlock(createInitialRect())));
    mSorted = true;
}

FreeList::Paths FreeList::createInitialRect() const
{
    Path rect;
    ClipperHelper::createRect(rect, mPadding, mPadding, mWidth - 2 * mPadding, mHeight - 2 * mPadding);
    return Paths{rect};
}

void FreeList::shrinkMaxSize(int width, int height)
{
    if (width > mWidth || height > mHeight || (width == mWidth && height == mHeight))
        return;
    mWidth = width;
    mHeight = height;
    const Paths initial = createInitialRect();
    for (FreeBlockPtr& block : mBlocks) {
        const QRect& box = block->boundingBox();
        if (box.right() + 1 <= width && box.bottom() + 1 <= height)
            continue;
        Paths clipped;
        ClipperHelper::calculatePathIntersection(block->paths(), initial, clipped);
        ClipperHelper::roundToScaleFactor(clipped);
        block = FreeBlockPtr::create(clipped);
        // Clipped blocks are smaller: the order is made again at the next placement.
        mSorted = false;
    }
}

void FreeList::sortFreeListBySize()
{
    std::sort(mBlocks.begin(), mBlocks.end(), blockLess);
    mSorted = true;
}

FreeBlockPtr FreeList::findPlaceFor(const SpriteToPack* sprite)
{
    mCurrentSprite = sprite;
    return matchingBlock(sprite, 0);
}

FreeBlockPtr FreeList::next()
{
    return matchingBlock(mCurrentSprite, mCurrentIndex + 1);
}

FreeBlockPtr FreeList::matchingBlock(const SpriteToPack* sprite, int start)
{
    for (mCurrentIndex = start; mCurrentIndex < mBlocks.size(); ++mCurrentIndex) {
        if (fitsByAreaAndAABB(sprite, mBlocks.at(mCurrentIndex)))
            return mBlocks.at(mCurrentIndex);
    }
    return {};
}

bool FreeList::fitsByAreaAndAABB(const SpriteToPack* sprite, const FreeBlockPtr& block) const
{
    if (!sprite || !block || sprite->area() > block->area())
        return false;
    const QRect& b = block->boundingBox();
    const QRect s = sprite->AABB();
    if (b.width() >= s.width() && b.height() >= s.height())
        return true;
    return mAllowRotation && b.width() >= s.height() && b.height() >= s.width();
}

void FreeList::placeSprite(const SpriteToPack* sprite, const QPoint& position, int shapePadding)
{
    if (mCurrentIndex < 0 || mCurrentIndex >= mBlocks.size())
        return;
    const FreeBlockPtr block = mBlocks.at(mCurrentIndex);

    Paths moved = sprite->paths();
    ClipperHelper::translatePaths(
        moved, ClipperLib::IntPoint(ClipperLib::cInt(position.x()) * kUnit, ClipperLib::cInt(position.y()) * kUnit));
    Paths occupied;
    const double grownBy = shapePadding + kCutMarginPixels;
    ClipperHelper::offsetPathsDouble(PackerHelper::withoutClosingHoles(moved, grownBy * kUnit), occupied, grownBy,
                                     ClipperLib::jtMiter, kMiterLimit);
    reduceOuterOutlines(occupied);

    replace(block, splitFrame(block, occupied));
}

// Fewer vertices in the cut keep the free blocks, and every no-fit polygon computed on them, small. The
// optimizer only ever adds material to an outer (clockwise) outline, so the cut grows and the free
// space it leaves only shrinks. Holes of the outline (free space inside a ring-shaped sprite) are left
// as they are.
void FreeList::reduceOuterOutlines(Paths& occupied) const
{
    const QList<GPolygon> polygons = ClipperHelper::paths2PolygonList(occupied, kReductionScale);
    const QSize grid(mWidth * kReductionScale, mHeight * kReductionScale);
    PolygonOptimizer optimizer;
    for (qsizetype i = 0; i < polygons.size(); ++i) {
        if (!polygons.at(i).isClockwise())
            continue;
        try {
            const GPolygon reduced = optimizer.reduceVertices(polygons.at(i), grid, kReductionLevel, false);
            ClipperHelper::polygon2Path(reduced, occupied[std::size_t(i)], kReductionScale);
        } catch (const TracerError& error) {
            GDebug(WARN, "FreeList::placeSprite") << error.toString();
        }
    }
}

QList<FreeBlockPtr> FreeList::splitFrame(const FreeBlockPtr& block, const Paths& occupied) const
{
    ClipperLib::PolyTree tree;
    ClipperHelper::calculatePathDifference(block->paths(), occupied, tree);
    QList<Paths> groups;
    SimplifyFreePolygon(mWidth, mHeight).simplify(tree, groups);
    QList<FreeBlockPtr> pieces;
    for (Paths& group : groups) {
        ClipperHelper::roundToScaleFactor(group);
        pieces.append(FreeBlockPtr::create(group));
    }
    return pieces;
}

void FreeList::replace(const FreeBlockPtr& block, const QList<FreeBlockPtr>& newBlocks)
{
    mBlocks.removeAll(block);
    if (!mSorted) {
        mBlocks.append(newBlocks);
        sortFreeListBySize();
        return;
    }
    // In a sorted list the new blocks go in where they belong, which a sort of the whole list (hundreds of
    // blocks, once per placement) would only find again.
    for (const FreeBlockPtr& added : newBlocks)
        mBlocks.insert(std::upper_bound(mBlocks.cbegin(), mBlocks.cend(), added, blockLess), added);
}

QString FreeList::stats() const
{
    int paths = 0;
    int vertices = 0;
    int maxVertices = 0;
    for (const FreeBlockPtr& block : mBlocks) {
        paths += int(block->paths().size());
        const int count = ClipperHelper::vertexCount(block->paths());
        vertices += count;
        maxVertices = std::max(maxVertices, count);
    }
    const int average = mBlocks.isEmpty() ? 0 : vertices / int(mBlocks.size());
    return QStringLiteral("Free blocks:%1, paths:%2, vertices:%3 (max/avg vertices per block:%4/%5)")
        .arg(QString::number(mBlocks.size()).rightJustified(3), QString::number(paths).rightJustified(3),
             QString::number(vertices).rightJustified(3), QString::number(maxVertices).rightJustified(3),
             QString::number(average).rightJustified(3));
}

} // namespace vx
