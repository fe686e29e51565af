#include "packer/PolyPacker.h"

#include "packer/PackerHelper.h"
#include "packer/PolySprite.h"

#include "geometry/ClipperHelper.h"
#include "geometry/Coordinates.h"
#include "qel_tools/core/IAbortCheck.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using ClipperLib::cInt;
using ClipperLib::IntPoint;
using ClipperLib::Path;
using ClipperLib::Paths;

constexpr cInt kUnit = ClipperHelper::kPixelScale;
constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();
// The second pass shrinks the sprite by a trace, so that a sprite that fits exactly (touching on all
// sides) yields a placement region of positive area instead of a degenerate line or point.
constexpr double kSecondPassShrinkPixels = -0.001;
constexpr double kMiterLimit = 2.0;
// Units. A block is passed over when it holds no disk this much smaller than the sprite's: far more
// than the rounding of the Minkowski unions and the second pass's shrink, so such a block could not
// give a placement region either.
constexpr double kDiskTestMargin = 250.0;
// The probe radius is taken from a ladder of steps of a factor sqrt(2) from one pixel up, so that a
// block erodes once per step for all sprites.
constexpr double kProbeStepsPerOctave = 2.0;

// The largest ladder radius (units) at most half the sprite's inscribed radius. Below one pixel the
// probe takes the sprite's own vertices against the block grown by the margin: a block eroded that
// little is no narrower than the block itself, and the margin keeps exact fits (found by the second
// pass) from being ruled out by rounding.
double probeRadius(const SpriteToPack* sprite)
{
    const double half = 0.5 * sprite->inscribedRadius() / double(kUnit);
    if (half < 1.0)
        return -kDiskTestMargin;
    const double step = std::floor(kProbeStepsPerOctave * std::log2(half));
    return std::exp2(step / kProbeStepsPerOctave) * double(kUnit);
}

// True when no translation puts the sprite variant inside the block's outer paths. Every deep point of
// the sprite carries a disk of the probe radius inside the sprite, so at a translation t that fits, each
// point + t lies in the block's erosion by that radius: t lies in all erosions moved back by the points.
// The erosion is a little too large (chords), never too small, so an empty intersection is certain. A
// negative radius grows the block, for points of no depth.
bool deepPointsMiss(const FreeBlock& block, const Path& points, double radius)
{
    const Paths& eroded = block.erodedOuters(radius);
    if (eroded.empty())
        return true;
    Paths common;
    Paths moved;
    for (std::size_t i = 0; i < points.size(); ++i) {
        moved = eroded;
        ClipperHelper::translatePaths(moved, IntPoint(-points[i].X, -points[i].Y));
        if (i == 0)
            common = std::move(moved);
        else
            ClipperHelper::calculatePathIntersection(common, moved, common);
        if (common.empty())
            return true;
    }
    return false;
}

cInt floorDiv(cInt value, cInt divisor)
{
    cInt q = value / divisor;
    if ((value % divisor != 0) && ((value < 0) != (divisor < 0)))
        --q;
    return q;
}

int floorToGrid(int value, int grid)
{
    return int(floorDiv(value, grid) * grid);
}

int nextPowerOfTwo(int side)
{
    if (side <= 1)
        return side;
    int p = 1;
    while (p < side)
        p <<= 1;
    return p;
}

} // namespace

PolyPacker::ScoreKeeper::ScoreKeeper() : bestScore(kMinusInfinity) {}

void PolyPacker::addPolySprite(const PolySprite* sprite)
{
    mPendingSprites.append(SpritePtr::create(sprite));
}

void PolyPacker::addPolySprites(const QList<const PolySprite*>& sprites)
{
    for (const PolySprite* sprite : sprites)
        addPolySprite(sprite);
}

void PolyPacker::setSizeConstraints(bool square, bool powerOfTwo, const QSize& fixedSize, int sizeMultiple)
{
    mSquare = square;
    mPowerOfTwo = powerOfTwo;
    mFixedSize = fixedSize;
    mSizeMultiple = std::max(1, sizeMultiple);
}

void PolyPacker::setPaddings(int borderPadding, int shapePadding)
{
    mBorderPadding = borderPadding;
    mShapePadding = shapePadding;
}

void PolyPacker::setAllowRotation(bool allow)
{
    mAllowRotation = allow;
}

void PolyPacker::setGrid(unsigned int grid)
{
    mGrid = std::max(1u, grid);
}

void PolyPacker::setAbortCheck(const IAbortCheck* abortCheck)
{
    mAbortCheck = abortCheck;
}

void PolyPacker::setProgressListener(ProgressListener* listener)
{
    mProgressListener = listener;
}

void PolyPacker::pack(int width, int height, bool reinit)
{
    const bool initialised = mMaxSize.width() >= 0 && mMaxSize.height() >= 0;
    if (!reinit && initialised) {
        const bool smaller = (width == mMaxSize.width() && height < mMaxSize.height())
                             || (width < mMaxSize.width() && height <= mMaxSize.height());
        if (smaller)
            shrink(width, height);
    }
    if (reinit || !initialised)
        init(width, height);

    sortSpritesToPack();
    while (!mPendingSprites.isEmpty()) {
        if (mAbortCheck && mAbortCheck->shouldAbort()) {
            moveRemainingSpritesToUnpacked();
            return;
        }
        const SpritePtr sprite = mPendingSprites.takeLast();
        packSprite(sprite.data());
    }
}

void PolyPacker::updateMaxSize(int width, int height)
{
    if (width <= mMaxSize.width() && height <= mMaxSize.height())
        shrink(width, height);
}

void PolyPacker::init(int width, int height)
{
    mResults.clear();
    mUnpackedSprites.clear();
    mMaxSize = QSize(mFixedSize.width() > 0 ? mFixedSize.width() : width,
                     mFixedSize.height() > 0 ? mFixedSize.height() : height);
    mFreeList.init(mMaxSize.width(), mMaxSize.height(), mBorderPadding, mAllowRotation);
    mOccupiedSpace.init(mMaxSize.width(), mMaxSize.height(), mFixedSize.width() > 0, mFixedSize.height() > 0,
                        mBorderPadding);
    mTotalSpriteArea = 0.0;
    mBoundingBox = QSize(0, 0);
    updateMinBoundingBox();
}

void PolyPacker::shrink(int width, int height)
{
    mMaxSize = QSize(width, height);
    mFreeList.shrinkMaxSize(width, height);
    mOccupiedSpace.updateTextureSize(width, height, mFixedSize.width() > 0 || mBoundingBox.width() == width,
                                     mFixedSize.height() > 0 || mBoundingBox.height() == height);
    updateMinBoundingBox();
}

void PolyPacker::updateMinBoundingBox()
{
    const int p2 = 2 * mBorderPadding;
    int boxWidth = mBoundingBox.width();
    int boxHeight = mBoundingBox.height();
    for (const SpritePtr& sprite : std::as_const(mPendingSprites)) {
        const int w = sprite->AABB().width();
        const int h = sprite->AABB().height();
        const int minWidth = mAllowRotation ? std::min(w, h) : w;
        const int minHeight = mAllowRotation ? std::min(w, h) : h;
        boxWidth = std::max(boxWidth, minWidth + p2);
        boxHeight = std::max(boxHeight, minHeight + p2);
        mTotalSpriteArea += sprite->area();
    }
    boxWidth = std::min(boxWidth, mMaxSize.width());
    boxHeight = std::min(boxHeight, mMaxSize.height());
    if (mFixedSize.width() > 0)
        boxWidth = mFixedSize.width();
    if (mFixedSize.height() > 0)
        boxHeight = mFixedSize.height();
    mBoundingBox = QSize(boxWidth, boxHeight);
}

void PolyPacker::sortSpritesToPack()
{
    std::stable_sort(mPendingSprites.begin(), mPendingSprites.end(), [](const SpritePtr& a, const SpritePtr& b) {
        return a->AABB().width() + a->AABB().height() < b->AABB().width() + b->AABB().height();
    });
}

void PolyPacker::moveRemainingSpritesToUnpacked()
{
    for (const SpritePtr& sprite : std::as_const(mPendingSprites))
        mUnpackedSprites.append(sprite->sprite());
    mPendingSprites.clear();
}

void PolyPacker::packSprite(const SpriteToPack* sprite)
{
    for (auto& scores : mScoreCache)
        scores.clear();
    if (packInFreeBlockList(sprite, false) || packInFreeBlockList(sprite, true))
        return;
    mUnpackedSprites.append(sprite->sprite());
}

bool PolyPacker::packInFreeBlockList(const SpriteToPack* sprite, bool secondPass)
{
    for (FreeBlockPtr block = mFreeList.findPlaceFor(sprite); block; block = mFreeList.next()) {
        if (packSpriteInFreeBlock(sprite, block, secondPass))
            return true;
    }
    return false;
}

bool PolyPacker::packSpriteInFreeBlock(const SpriteToPack* sprite, const FreeBlockPtr& block, bool secondPass)
{
    // Most blocks that pass the area and box tests are slivers between placed sprites. One erosion of
    // the block (or none, its answers are kept) rules them out, against a Minkowski difference per turn.
    const double radius = sprite->inscribedRadius() - kDiskTestMargin;
    if (radius > 0.0 && block->holdsNoDisk(radius))
        return false;
    ScoreKeeper keeper;
    QList<QSharedPointer<SpriteToPack>> rotated;
    QList<const SpriteToPack*> variants{sprite};
    if (mAllowRotation) {
        for (int angle : {90, 180, 270}) {
            rotated.append(QSharedPointer<SpriteToPack>::create(sprite, angle));
            variants.append(rotated.last().data());
        }
    }
    const QRect& blockBox = block->boundingBox();
    const double probe = probeRadius(sprite);
    const Path& deepPoints = sprite->deepPoints(probe + kDiskTestMargin);
    Paths turnedPoints;
    for (const SpriteToPack* variant : std::as_const(variants)) {
        // A variant wider or higher than the block has an empty inner-fit region; skip its geometry.
        if (variant->AABB().width() > blockBox.width() || variant->AABB().height() > blockBox.height())
            continue;
        if (!deepPoints.empty()) {
            PackerHelper::rotatePaths(Paths{deepPoints}, variant->rotationAngle(), turnedPoints);
            if (deepPointsMiss(*block, turnedPoints.front(), probe))
                continue;
        }
        Paths placements;
        findPossiblePlacements(variant, block, placements, secondPass);
        findBestPosition(placements, variant, keeper);
    }
    if (!keeper.found)
        return false;
    placeSprite(keeper.bestSprite, keeper.bestPosition);
    return true;
}

bool PolyPacker::findBestPosition(const Paths& placementPaths, const SpriteToPack* sprite, ScoreKeeper& keeper) const
{
    for (const Path& path : placementPaths) {
        if (ClipperLib::Orientation(path))
            findBestPositionInPlacementPath(path, sprite, keeper);
    }
    return keeper.found;
}

void PolyPacker::findPossiblePlacements(const SpriteToPack* sprite, const FreeBlockPtr& block, Paths& result,
                                        bool secondPass) const
{
    Paths spritePaths;
    if (secondPass)
        ClipperHelper::offsetPathsDouble(sprite->pathsRef(), spritePaths, kSecondPassShrinkPixels,
                                         ClipperLib::jtSquare, kMiterLimit);
    else
        spritePaths = sprite->pathsRef();

    Paths allowed;
    Paths forbidden;
    for (const Path& path : block->paths()) {
        if (ClipperLib::Orientation(path)) {
            Paths region;
            PackerHelper::possiblePlacementsInPolygon(spritePaths, path, region);
            allowed.insert(allowed.end(), region.begin(), region.end());
        }
    }
    if (!allowed.empty()) {
        for (const Path& path : block->paths()) {
            if (!ClipperLib::Orientation(path))
                PackerHelper::nonFitPolygon(spritePaths, path, forbidden);
        }
    }
    result.clear();
    if (allowed.empty())
        return;
    ClipperHelper::calculatePathDifference(allowed, forbidden, result);
    if (secondPass)
        ClipperHelper::roundToScaleFactor(result);
}

void PolyPacker::findBestPositionInPlacementPath(const Path& path, const SpriteToPack* sprite,
                                                 ScoreKeeper& keeper) const
{
    Path points = path;
    std::sort(points.begin(), points.end(), [](const IntPoint& a, const IntPoint& b) {
        return a.Y != b.Y ? a.Y < b.Y : a.X < b.X;
    });
    for (size_t i = 0; i < points.size(); ++i) {
        if (i > 0 && points[i] == points[i - 1])
            continue;
        const QPoint pixel(int(floorDiv(points[i].X, kUnit)), int(floorDiv(points[i].Y, kUnit)));
        findBestPlacementAroundPoint(pixel, sprite, keeper);
    }
}

void PolyPacker::findBestPlacementAroundPoint(const QPoint& point, const SpriteToPack* sprite,
                                              ScoreKeeper& keeper) const
{
    const int g = int(mGrid);
    const QPoint snapped(floorToGrid(point.x(), g), floorToGrid(point.y(), g));
    const QPoint neighbours[] = {snapped, snapped + QPoint(g, 0), snapped + QPoint(0, g), snapped + QPoint(g, g)};
    const bool exact = snapped == point;
    for (const QPoint& candidate : neighbours) {
        if (tryPosition(candidate, sprite, keeper) && exact)
            return;
    }
}

double PolyPacker::cachedScore(const SpriteToPack* sprite, const QPoint& position, double worthAbove) const
{
    const int turn = normalizedQuarterTurn(sprite->rotationAngle());
    if (turn < 0)
        return scoreAbove(sprite, position, worthAbove).area;
    auto& scores = mScoreCache[turn / 90];
    const quint64 key = (quint64(quint32(position.x())) << 32) | quint32(position.y());
    auto found = scores.find(key);
    if (found == scores.end())
        found = scores.emplace(key, scoreAbove(sprite, position, worthAbove)).first;
    else if (!found->second.exact && found->second.area > worthAbove)
        found->second = scoreAbove(sprite, position, worthAbove);
    return found->second.area;
}

// Scores one position into the keeper; true when the position is valid at all.
bool PolyPacker::tryPosition(const QPoint& position, const SpriteToPack* sprite, ScoreKeeper& keeper) const
{
    // A position that cannot beat the best one so far needs no exact contact area; its validity is
    // still decided.
    const double score = cachedScore(sprite, position, keeper.bestScore);
    if (score > keeper.bestScore) {
        keeper.bestScore = score;
        keeper.bestPosition = position;
        keeper.bestSprite = sprite;
        keeper.found = true;
    }
    return score > kMinusInfinity;
}

double PolyPacker::scorePosition(const SpriteToPack* sprite, const QPoint& position) const
{
    return scoreAbove(sprite, position, kMinusInfinity).area;
}

OccupiedSpace::Contact PolyPacker::scoreAbove(const SpriteToPack* sprite, const QPoint& position,
                                              double worthAbove) const
{
    if (pathBoundingBoxIsOutsideTextureRectangle(sprite, position))
        return {kMinusInfinity, true};
    // The size check is cheap and decides alone when it fails, so it goes before the contact measure.
    const double growth = costForExtendingTheBoundingBox(sprite, position);
    if (growth == kMinusInfinity)
        return {kMinusInfinity, true};
    const OccupiedSpace::Contact contact = mOccupiedSpace.contactAbove(sprite, position, worthAbove - growth);
    if (contact.area == kMinusInfinity)
        return {kMinusInfinity, true};
    return {contact.area + growth, contact.exact};
}

bool PolyPacker::pathBoundingBoxIsOutsideTextureRectangle(const SpriteToPack* sprite, const QPoint& position) const
{
    const QRect& box = sprite->AABB();
    return box.left() + position.x() < 0 || box.top() + position.y() < 0;
}

double PolyPacker::costForExtendingTheBoundingBox(const SpriteToPack* sprite, const QPoint& position) const
{
    const QSize box = adjustedBoundingBox(sprite, position);
    if (box == mBoundingBox)
        return 0.0;
    if (box.width() > mMaxSize.width() || box.height() > mMaxSize.height())
        return kMinusInfinity;
    return std::min(0.0, mTotalSpriteArea - double(box.width()) * double(box.height()));
}

QSize PolyPacker::adjustedBoundingBox(const SpriteToPack* sprite, const QPoint& position) const
{
    return fixSizeConstraints(uniteWithBoundingBox(sprite->AABB().translated(position)));
}

QSize PolyPacker::uniteWithBoundingBox(const QRect& rect) const
{
    const QRect extended = rect.adjusted(0, 0, mBorderPadding, mBorderPadding);
    return (QRect(QPoint(0, 0), mBoundingBox) | extended).size();
}

QSize PolyPacker::fixSizeConstraints(const QSize& size) const
{
    int w = size.width();
    int h = size.height();
    if (mSizeMultiple > 1) {
        w = (w + mSizeMultiple - 1) / mSizeMultiple * mSizeMultiple;
        h = (h + mSizeMultiple - 1) / mSizeMultiple * mSizeMultiple;
    }
    if (mPowerOfTwo) {
        w = nextPowerOfTwo(w);
        h = nextPowerOfTwo(h);
    }
    if (mSquare)
        w = h = std::max(w, h);
    return QSize(w, h);
}

void PolyPacker::placeSprite(const SpriteToPack* sprite, const QPoint& position)
{
    mFreeList.placeSprite(sprite, position, mShapePadding);
    mOccupiedSpace.addPath(sprite, position, mShapePadding);

    const QSize box = adjustedBoundingBox(sprite, position);
    const bool reachesWidth = mBoundingBox.width() < box.width() && box.width() == mMaxSize.width();
    const bool reachesHeight = mBoundingBox.height() < box.height() && box.height() == mMaxSize.height();
    if (reachesWidth || reachesHeight) {
        mOccupiedSpace.updateTextureSize(mMaxSize.width(), mMaxSize.height(),
                                         mFixedSize.width() > 0 || box.width() == mMaxSize.width(),
                                         box.height() == mMaxSize.height() || mFixedSize.height() > 0);
    }
    mBoundingBox = box;

    mResults.append(PlacedSprite(sprite->sprite(), position - sprite->extrudeOffset(), sprite->rotationAngle()));
    if (mProgressListener)
        mProgressListener->packProgress(mResults.last());
}

QString PolyPacker::stats() const
{
    return mFreeList.stats() + QStringLiteral("; ") + mOccupiedSpace.stats();
}
