#include "packer/PlacementSearch.h"

#include "packer/CellRaster.h"
#include "packer/PackerHelper.h"

#include "geometry/ClipperHelper.h"
#include "geometry/Coordinates.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/core/StoppableCall.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

namespace vx {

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
    const ClipperLib::IntRect box = PackerHelper::unitBounds(eroded);
    Paths common;
    Paths moved;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0) {
            // A moved erosion whose box lies apart from what is common so far shares nothing with it.
            const ClipperLib::IntRect now = PackerHelper::unitBounds(common);
            const IntPoint& p = points[i];
            if (now.right < box.left - p.X || box.right - p.X < now.left || now.bottom < box.top - p.Y
                || box.bottom - p.Y < now.top)
                return true;
        }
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

// Units a witness point must lie inside every moved erosion: far above what Clipper's intersection of
// them rounds away.
constexpr cInt kWitnessDepth = 100;
// Blocks with more vertices than this get their inner-fit region before the deep-point test: in them
// the test rarely rules the sprite out, and clips the large block once per point.
constexpr int kDeepTestFirstVertices = 64;
// Pixels of a block's box above which it gets no cell raster.
constexpr double kLargestRasterPixels = 2048.0 * 2048.0;
constexpr int kTestsBeforeGeometry = PlacementSearch::kTestsBeforeGeometry;

// True when translation t puts every point well inside the block's erosion: then t lies in the
// intersection deepPointsMiss builds, which is not empty, so that test would not rule the sprite out.
bool deepPointsHoldAt(const FreeBlock& block, const Path& points, double radius, const IntPoint& t)
{
    const Paths& eroded = block.erodedOuters(radius);
    for (const IntPoint& p : points) {
        const IntPoint q(p.X + t.X, p.Y + t.Y);
        int winding = 0;
        for (const Path& path : eroded) {
            const int inside = ClipperLib::PointInPolygon(q, path);
            if (inside == 0)
                continue;
            if (inside < 0 || PackerHelper::withinDistance(q, path, kWitnessDepth))
                return false;
            winding += ClipperLib::Orientation(path) ? 1 : -1;
        }
        if (winding <= 0)
            return false;
    }
    return true;
}

// Differences of fewer quads than this are computed whole: the shifts would cost more than they save.
constexpr std::size_t kQuadsWorthShifts = 1000;
// Centres taken for the shifts that bound a sprite's inner-fit region: border cells far apart, which bound
// the region almost as tightly as all of them.
constexpr std::size_t kShiftCentres = 32;

// Pixel centres of a sprite probed on a block's cell raster: its border pixels up to this many, and
// about as many pixels of its inside again as a quarter of that.
constexpr std::size_t kBorderCentres = 256;
constexpr std::size_t kInsideCentres = 64;

// Positions of every `count`-th of `size` list entries, spread over the list, in bit-reversed order of a
// power-of-two ladder, so that entries far apart come first. All positions when size <= count.
std::vector<std::size_t> spreadPositions(std::size_t size, std::size_t count)
{
    std::vector<std::size_t> result;
    if (size <= count) {
        result.resize(size);
        for (std::size_t i = 0; i < size; ++i)
            result[i] = i;
        return result;
    }
    result.reserve(count);
    for (std::size_t k : CellRaster::farApartOrder(count))
        result.push_back(k * size / count);
    return result;
}

Path spreadSample(const Path& points, std::size_t count)
{
    Path result;
    for (std::size_t i : spreadPositions(points.size(), count))
        result.push_back(points[i]);
    return result;
}

// The centres of the pixels the sprite covers (holes excluded), in units: the pixels along its border
// (a neighbour is not covered) and a sample of the others. Outline points alone fit in a band along a
// placed outline of the same shape; inside points do not. Only the sampled inside pixels are made.
Path pixelCentres(const Paths& paths)
{
    const CellRaster raster(paths, 0.0);
    Path border;
    raster.borderCentres(border);
    Path result = spreadSample(border, kBorderCentres);
    // The positions are distinct; the raster gives them in ascending order.
    const std::vector<std::size_t> positions = spreadPositions(raster.insideCount(), kInsideCentres);
    std::vector<std::size_t> ascending = positions;
    std::sort(ascending.begin(), ascending.end());
    const Path found = raster.insideCentres(ascending);
    for (std::size_t i : positions)
        result.push_back(
            found[std::size_t(std::lower_bound(ascending.begin(), ascending.end(), i) - ascending.begin())]);
    return result;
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

SpriteVariants::SpriteVariants(const SpriteToPack* sprite, bool allowRotation, const IAbortCheck* abortCheck)
{
    throwIfAborted(abortCheck);
    // Computed before the copies are made, which take it over.
    sprite->inscribedRadius(abortCheck);
    throwIfAborted(abortCheck);
    sprites.append(sprite);
    if (allowRotation) {
        for (int angle : {90, 180, 270}) {
            rotated.append(QSharedPointer<SpriteToPack>::create(sprite, angle));
            sprites.append(rotated.last().data());
        }
    }
    probe = probeRadius(sprite);
    const Path& deep = sprite->deepPoints(probe + kDiskTestMargin, abortCheck);
    const Path raster = callStoppable(ClipperHelper::checkForLongCall(sprite->pathsRef(), abortCheck),
                                      [paths = sprite->pathsRef()] { return pixelCentres(paths); });
    Paths turned;
    for (const SpriteToPack* variant : std::as_const(sprites)) {
        throwIfAborted(abortCheck);
        PackerHelper::rotatePaths(Paths{deep, raster}, variant->rotationAngle(), turned);
        deepPoints.append(turned[0]);
        rasterCells.append(CellRaster::pointCells(turned[1], CellRaster::kCellUnits));
    }
}

namespace {

// Quads of a sprite's differences with a block (vertices times vertices) below which its region is made
// ahead: such differences stay on the thread that makes them (too few chunks to share), and most
// attempts in small blocks are these.
constexpr std::size_t kMostQuadsAhead = 500;

} // namespace

AnswersAhead::AnswersAhead(std::shared_ptr<const SpriteVariants> variants, QList<FreeBlockPtr> blocks)
    : mVariants(std::move(variants))
    , mVariantCount(int(mVariants->sprites.size()))
    , mSpriteVertices(std::size_t(ClipperHelper::vertexCount(mVariants->sprites.first()->pathsRef())))
    , mBlocks(std::move(blocks))
    , mSize(std::size_t(mBlocks.size()) * std::size_t(mVariantCount))
    , mResults(new std::atomic<std::uint8_t>[mSize])
    , mRegionMade(new std::atomic<bool>[mSize])
    , mRegions(new Paths[mSize])
{
    for (std::size_t i = 0; i < mSize; ++i) {
        mResults[i].store(kNotTested, std::memory_order_relaxed);
        mRegionMade[i].store(false, std::memory_order_relaxed);
    }
}

std::vector<int> AnswersAhead::positionsOf(const QList<FreeBlockPtr>& now) const
{
    std::vector<int> positions(std::size_t(now.size()), -1);
    int from = 0;
    for (int i = 0; i < now.size(); ++i) {
        int k = from;
        while (k < mBlocks.size() && mBlocks.at(k) != now.at(i))
            ++k;
        if (k < mBlocks.size()) {
            positions[std::size_t(i)] = k;
            from = k + 1;
        }
    }
    return positions;
}

int AnswersAhead::passed(int position, int variant) const
{
    if (position < 0)
        return -1;
    const std::uint8_t result =
        mResults[std::size_t(position) * std::size_t(mVariantCount) + std::size_t(variant)].load(
            std::memory_order_acquire);
    return result >= kTested ? result - kTested : -1;
}

const Paths* AnswersAhead::region(int position, int variant) const
{
    if (position < 0)
        return nullptr;
    const std::size_t index = std::size_t(position) * std::size_t(mVariantCount) + std::size_t(variant);
    return mRegionMade[index].load(std::memory_order_acquire) ? &mRegions[index] : nullptr;
}

// The region of an attempt that passes its tests is made too when its differences are small. Both are
// pure functions of the block and the variant; the region is given up between the chunks of its
// differences when the check set while this runs asks for it.
void AnswersAhead::make(std::size_t index)
{
    mResults[index].store(kTesting, std::memory_order_relaxed);
    std::uint8_t result = kNotTested;
    const int variant = int(index % std::size_t(mVariantCount));
    const FreeBlock& block = *mBlocks.at(qsizetype(index / std::size_t(mVariantCount)));
    try {
        result = std::uint8_t(kTested + PlacementSearch::testsPassed(*mVariants, variant, block));
    } catch (...) {
        // Left to the search itself, which hands the error on.
    }
    mResults[index].store(result, std::memory_order_release);
    if (result != kTested + kTestsBeforeGeometry || AbandonCheck::abandoned()
        || mSpriteVertices * std::size_t(block.vertexCount()) >= kMostQuadsAhead)
        return;
    try {
        PlacementSearch::placementRegion(*mVariants, variant, block, false, SearchExecutor::inlineExecutor(),
                                         mRegions[index]);
    } catch (...) {
        // Given up, or left to the search, which makes the region again (and hands its errors on).
        return;
    }
    mRegionMade[index].store(true, std::memory_order_release);
}

PlacementSearch::ScoreKeeper::ScoreKeeper()
    : bestScore(kMinusInfinity)
{
}

double PlacementSearch::ScoreKeeper::worthAbove() const
{
    if (!sharedBest)
        return bestScore;
    // Below the shared score, not at it: of equal scores the earlier candidate wins, and it may be
    // this keeper's.
    const double shared = sharedBest->load(std::memory_order_relaxed);
    return std::max(bestScore, std::nextafter(shared, kMinusInfinity));
}

void PlacementSearch::ScoreKeeper::offer(double score, bool exact, const QPoint& position, const SpriteToPack* sprite)
{
    if (score <= bestScore)
        return;
    bestScore = score;
    bestPosition = position;
    bestSprite = sprite;
    found = true;
    if (sharedBest && exact) {
        double known = sharedBest->load(std::memory_order_relaxed);
        while (score > known && !sharedBest->compare_exchange_weak(known, score, std::memory_order_relaxed)) { }
    }
}

namespace {

// Indexed by PlacementSearch::SearchCounts' fields, in order.
std::atomic<unsigned long long> gSearchCounts[5];

void count(int field)
{
    gSearchCounts[field].fetch_add(1, std::memory_order_relaxed);
}

// An attempt that passed this many of the tests before its geometry.
void countTestsPassed(int passed)
{
    for (int test = 0; test < passed; ++test)
        count(test);
}

// One variant of the sprite in one free block.
struct Attempt
{
    int block = 0;
    int variant = 0;
    // Known to pass the tests before its geometry (by the first pass or the tests ahead).
    bool testsKnownPassed = false;
    // The region made ahead, or null.
    const Paths* region = nullptr;
    PlacementSearch::ScoreKeeper keeper;
    // Whether the attempt got past the tests before its geometry.
    bool geometry = false;
    std::exception_ptr error;
};

} // namespace

QList<FreeBlockPtr> PlacementSearch::matchingBlocks(const FreeList& freeList, const SpriteToPack* sprite)
{
    QList<FreeBlockPtr> blocks;
    for (const FreeBlockPtr& block : freeList.blocks()) {
        if (freeList.fitsByAreaAndAABB(sprite, block))
            blocks.append(block);
    }
    return blocks;
}

PlacementSearch::PlacementSearch(const Sheet& sheet, SearchExecutor& executor)
    : mSheet(sheet)
    , mExecutor(executor)
{
}

std::optional<PlacementSearch::Placement> PlacementSearch::find(const SpriteVariants& variants,
                                                                const AnswersAhead* ahead)
{
    FirstPass firstPass;
    if (std::optional<Placement> placement = searchPass(variants, false, firstPass, ahead))
        return placement;
    if (stopAsked())
        return std::nullopt;
    return searchPass(variants, true, firstPass, ahead);
}

// Every matching block and variant is tried at once, and the results are taken in the
// order a single thread would try them: blocks in list order, the first block with a valid position
// wins, and within it the variants in turn order, the earlier one winning ties. So the placement is the
// same on any number of threads. Attempts in blocks after one that already found a position are
// dropped unfinished.
//
// The tests before an attempt's geometry do not depend on the pass, and the free list does not change
// between the passes (the first placed nothing), so the second pass leaves out the attempts that the
// first ruled out before their geometry: they would be ruled out again.
std::optional<PlacementSearch::Placement> PlacementSearch::searchPass(const SpriteVariants& variants, bool secondPass,
                                                                      FirstPass& firstPass, const AnswersAhead* ahead)
{
    const QList<FreeBlockPtr> blocks = matchingBlocks(mSheet.freeList, variants.sprites.first());
    if (blocks.isEmpty())
        return std::nullopt;

    const int variantCount = int(variants.sprites.size());
    const bool firstPassKnown = secondPass && firstPass.blocks == blocks;
    const std::vector<int> aheadPositions = ahead && !firstPassKnown ? ahead->positionsOf(blocks) : std::vector<int>();
    std::vector<Attempt> attempts;
    attempts.reserve(std::size_t(blocks.size() * variantCount));
    // The variants in one block share their best exact score: a candidate below it cannot win the block.
    std::vector<std::atomic<double>> blockBest(std::size_t(blocks.size()));
    for (std::atomic<double>& best : blockBest)
        best.store(kMinusInfinity, std::memory_order_relaxed);
    // Attempts whose region made ahead is empty: they reach their geometry and find nothing.
    std::vector<int> emptyAhead;
    for (int i = 0; i < blocks.size() * variantCount; ++i) {
        int passed = -1;
        const Paths* region = nullptr;
        if (firstPassKnown) {
            passed = firstPass.geometry[std::size_t(i)] ? kTestsBeforeGeometry : 0;
        } else if (ahead) {
            const int position = aheadPositions[std::size_t(i / variantCount)];
            passed = ahead->passed(position, i % variantCount);
            if (passed == kTestsBeforeGeometry && !secondPass)
                region = ahead->region(position, i % variantCount);
        }
        if (passed >= 0) {
            // Counted as if run here.
            countTestsPassed(passed);
            if (passed < kTestsBeforeGeometry)
                continue;
        }
        if (region && region->empty()) {
            emptyAhead.push_back(i);
            continue;
        }
        attempts.emplace_back();
        attempts.back().block = i / variantCount;
        attempts.back().variant = i % variantCount;
        attempts.back().testsKnownPassed = passed == kTestsBeforeGeometry;
        attempts.back().region = region;
        attempts.back().keeper.sharedBest = &blockBest[std::size_t(i / variantCount)];
    }
    if (!aheadPositions.empty())
        makeAnswersOfNewBlocks(variants, blocks, aheadPositions);
    std::atomic<int> winner{std::numeric_limits<int>::max()};
    mExecutor.run(attempts.size(), [&](std::size_t index) {
        Attempt& attempt = attempts[index];
        // A stop ends every attempt, also the parts of its geometry under way, between their pieces.
        const auto abandoned = [&]() { return attempt.block > winner.load(std::memory_order_relaxed) || stopAsked(); };
        if (abandoned())
            return;
        // An abandoned attempt also stops the parallel parts of its geometry between their pieces.
        const AbandonCheck check(abandoned);
        try {
            attemptInFreeBlock(variants, attempt.variant, *blocks.at(attempt.block), secondPass,
                               attempt.testsKnownPassed, attempt.keeper, abandoned, attempt.geometry, attempt.region);
        } catch (const WorkAbandoned&) {
            return;
        } catch (...) {
            // Handed on only when the search gets to its block.
            attempt.error = std::current_exception();
            return;
        }
        if (attempt.keeper.found) {
            int known = winner.load(std::memory_order_relaxed);
            while (attempt.block < known && !winner.compare_exchange_weak(known, attempt.block)) { }
        }
    });

    // Attempts given up for the stop found less than they would have.
    if (stopAsked())
        return std::nullopt;
    for (std::size_t i = 0; i < attempts.size();) {
        const int block = attempts[i].block;
        ScoreKeeper keeper;
        for (; i < attempts.size() && attempts[i].block == block; ++i) {
            const Attempt& attempt = attempts[i];
            if (attempt.error)
                std::rethrow_exception(attempt.error);
            if (attempt.keeper.found && attempt.keeper.bestScore > keeper.bestScore)
                keeper = attempt.keeper;
        }
        if (keeper.found)
            return Placement{blocks.at(block), keeper.bestSprite, keeper.bestPosition};
    }
    // No block took the sprite: every attempt ran to its end (none was abandoned).
    if (!secondPass) {
        firstPass.blocks = blocks;
        firstPass.geometry.assign(std::size_t(blocks.size() * variantCount), false);
        for (const Attempt& attempt : attempts)
            firstPass.geometry[std::size_t(attempt.block) * std::size_t(variantCount) + std::size_t(attempt.variant)] =
                attempt.geometry;
        for (const int i : emptyAhead)
            firstPass.geometry[std::size_t(i)] = true;
    }
    return std::nullopt;
}

bool PlacementSearch::stopAsked() const
{
    return mSheet.stop && mSheet.stop->shouldAbort() != 0;
}

PlacementSearch::SearchCounts PlacementSearch::searchCounts()
{
    return {gSearchCounts[0].load(), gSearchCounts[1].load(), gSearchCounts[2].load(), gSearchCounts[3].load(),
            gSearchCounts[4].load()};
}

namespace {

// What a block keeps for the tests and the region, made for a block new to the sprite's search.
struct BlockAnswer
{
    enum Kind
    {
        Raster,
        Disk,
        OuterRaster
    };
    const FreeBlock* block = nullptr;
    Kind kind = Raster;
    double radius = 0.0;
};

} // namespace

// The blocks the last placement made have none of the answers they keep yet. In a large block each of
// them (its raster, its largest disk, the coarse raster of its outer paths) costs as much as a good part
// of an attempt, and the attempts in it would wait for them one after another: they are made side by
// side first. Small blocks are left to their attempts, most of which end at the first test.
void PlacementSearch::makeAnswersOfNewBlocks(const SpriteVariants& variants, const QList<FreeBlockPtr>& blocks,
                                             const std::vector<int>& aheadPositions)
{
    const SpriteToPack* sprite = variants.sprites.first();
    const std::size_t spriteVertices = std::size_t(ClipperHelper::vertexCount(sprite->pathsRef()));
    const double radius = sprite->inscribedRadius() - kDiskTestMargin;
    std::vector<BlockAnswer> answers;
    const auto add = [&answers](const FreeBlock& block, BlockAnswer::Kind kind, double r) {
        answers.emplace_back();
        answers.back().block = &block;
        answers.back().kind = kind;
        answers.back().radius = r;
    };
    for (int i = 0; i < blocks.size(); ++i) {
        const FreeBlock& block = *blocks.at(i);
        if (aheadPositions[std::size_t(i)] >= 0 || block.vertexCount() <= kDeepTestFirstVertices)
            continue;
        // The block matches the sprite by area and box (some turn of it), as every block of its search.
        const QRect& box = block.boundingBox();
        if (double(box.width()) * double(box.height()) <= kLargestRasterPixels)
            add(block, BlockAnswer::Raster, 0.0);
        if (radius > 0.0)
            add(block, BlockAnswer::Disk, radius);
        if (spriteVertices * std::size_t(block.vertexCount()) >= kQuadsWorthShifts)
            add(block, BlockAnswer::OuterRaster, 0.0);
    }
    if (answers.size() < 2)
        return;
    mExecutor.run(answers.size(), [&answers](std::size_t index) {
        const BlockAnswer& answer = answers[index];
        try {
            switch (answer.kind) {
            case BlockAnswer::Raster:
                answer.block->cellRaster();
                break;
            case BlockAnswer::Disk:
                answer.block->holdsNoDisk(answer.radius);
                break;
            case BlockAnswer::OuterRaster:
                answer.block->outerRaster();
                break;
            }
        } catch (...) {
            // Left to the attempts, which meet the error again.
        }
    });
}

int PlacementSearch::testsPassed(const SpriteVariants& variants, int variant, const FreeBlock& block)
{
    const SpriteToPack* sprite = variants.sprites.at(variant);
    // A variant wider or higher than the block has an empty inner-fit region; skip its geometry.
    const QRect& blockBox = block.boundingBox();
    if (sprite->AABB().width() > blockBox.width() || sprite->AABB().height() > blockBox.height())
        return 0;
    // Most blocks that pass the area and box tests are slivers between placed sprites, or gaps too
    // small for the sprite. The block's raster rules most of them out by bit operations on its cells.
    // A block beyond a 2048 x 2048 sheet is the open space of a large sheet: its raster would cost
    // megabytes per placement and rule nothing out.
    const bool huge = double(blockBox.width()) * double(blockBox.height()) > kLargestRasterPixels;
    if (!huge && block.cellRaster().missesEverywhere(variants.rasterCells.at(variant)))
        return 1;
    // One erosion of the block (or none, its answers are kept) rules out more.
    const double radius = sprite->inscribedRadius() - kDiskTestMargin;
    if (radius > 0.0 && block.holdsNoDisk(radius))
        return 2;
    // Disks about deep points of the sprite against the block's erosion rule out most of the rest. A
    // large block gets its region first (see attemptInFreeBlock).
    const Path& deepPoints = variants.deepPoints.at(variant);
    if (block.vertexCount() <= kDeepTestFirstVertices && !deepPoints.empty()
        && deepPointsMiss(block, deepPoints, variants.probe))
        return 3;
    return kTestsBeforeGeometry;
}

template <typename Abandoned>
void PlacementSearch::attemptInFreeBlock(const SpriteVariants& variants, int variant, const FreeBlock& block,
                                         bool secondPass, bool testsKnownPassed, ScoreKeeper& keeper,
                                         Abandoned abandoned, bool& geometry, const Paths* known) const
{
    if (!testsKnownPassed) {
        const int passed = testsPassed(variants, variant, block);
        countTestsPassed(passed);
        if (passed < kTestsBeforeGeometry)
            return;
    }
    if (abandoned())
        return;
    geometry = true;
    Paths region;
    if (!known) {
        placementRegion(variants, variant, block, secondPass, mExecutor, region);
        known = &region;
    }
    if (known->empty() || abandoned())
        return;
    findBestPosition(*known, variants.sprites.at(variant), keeper);
}

void PlacementSearch::placementRegion(const SpriteVariants& variants, int variant, const FreeBlock& block,
                                      bool secondPass, SearchExecutor& executor, Paths& placements)
{
    const SpriteToPack* sprite = variants.sprites.at(variant);
    const Path& deepPoints = variants.deepPoints.at(variant);
    // In a large block the region comes first: where it is empty the deep-point test is not needed, and
    // where it is not, a point of it shows at once (most of the time) that the test would pass.
    const bool deepTestFirst = block.vertexCount() <= kDeepTestFirstVertices;
    findPossiblePlacements(sprite, block, placements, secondPass, executor);
    if (placements.empty()) {
        count(4);
        return;
    }
    if (!deepTestFirst && !deepPoints.empty()) {
        const auto outer = std::find_if(placements.begin(), placements.end(), [](const Path& path) {
            return ClipperLib::Orientation(path) && !path.empty();
        });
        const bool witnessed = outer != placements.end()
                               && deepPointsHoldAt(block, deepPoints, variants.probe, outer->front());
        if (!witnessed && deepPointsMiss(block, deepPoints, variants.probe))
            placements.clear();
    }
}

bool PlacementSearch::findBestPosition(const Paths& placementPaths, const SpriteToPack* sprite,
                                       ScoreKeeper& keeper) const
{
    std::vector<QPoint> points;
    for (const Path& path : placementPaths) {
        if (ClipperLib::Orientation(path))
            appendCandidatePoints(path, points);
    }
    findBestPlacementAroundPoints(points, sprite, keeper);
    return keeper.found;
}

void PlacementSearch::findPossiblePlacements(const SpriteToPack* sprite, const FreeBlock& block, Paths& result,
                                             bool secondPass, SearchExecutor& executor, bool narrow)
{
    Paths spritePaths;
    if (secondPass)
        ClipperHelper::offsetPathsDouble(sprite->pathsRef(), spritePaths, kSecondPassShrinkPixels, ClipperLib::jtSquare,
                                         kMiterLimit);
    else
        spritePaths = sprite->pathsRef();

    // The shifts of the block's raster at which the sprite's cell centres all land in the block (holes
    // taken as free) hold every translation of its inner-fit region: the quads of the differences far from
    // them cannot shape the region.
    std::optional<CellShifts> shifts;
    const std::size_t spriteVertices = std::size_t(ClipperHelper::vertexCount(spritePaths));
    if (narrow && spriteVertices * std::size_t(block.vertexCount()) >= kQuadsWorthShifts) {
        const CellRaster& raster = block.outerRaster();
        Path border;
        CellRaster(sprite->pathsRef(), 0.0, raster.cellUnits()).borderCentres(border);
        const Path sample = spreadSample(border, kShiftCentres);
        const ClipperLib::IntRect spriteBox = PackerHelper::unitBounds(spritePaths);
        const ClipperLib::IntRect blockBox = PackerHelper::unitBounds(block.paths());
        if (!sample.empty()) {
            shifts = raster.shiftsHolding(sample,
                                          {blockBox.left - spriteBox.left, blockBox.top - spriteBox.top,
                                           blockBox.right - spriteBox.right, blockBox.bottom - spriteBox.bottom},
                                          executor);
        }
    }
    Paths allowed;
    Paths forbidden;
    for (const Path& path : block.paths()) {
        if (ClipperLib::Orientation(path)) {
            Paths region;
            PackerHelper::possiblePlacementsInPolygon(spritePaths, path, region, shifts ? &*shifts : nullptr, executor);
            allowed.insert(allowed.end(), region.begin(), region.end());
        }
    }
    if (!allowed.empty()) {
        // Only the no-fit polygons' parts that reach the allowed set are subtracted.
        const ClipperLib::IntRect allowedBox = PackerHelper::unitBounds(allowed);
        for (const Path& path : block.paths()) {
            if (!ClipperLib::Orientation(path))
                PackerHelper::nonFitPolygon(spritePaths, path, allowedBox, forbidden, executor);
        }
    }
    result.clear();
    if (allowed.empty())
        return;
    ClipperHelper::calculatePathDifference(allowed, forbidden, result);
    if (secondPass)
        ClipperHelper::roundToScaleFactor(result);
}

void PlacementSearch::appendCandidatePoints(const Path& path, std::vector<QPoint>& points)
{
    Path corners = path;
    std::sort(corners.begin(), corners.end(),
              [](const IntPoint& a, const IntPoint& b) { return a.Y != b.Y ? a.Y < b.Y : a.X < b.X; });
    for (size_t i = 0; i < corners.size(); ++i) {
        if (i > 0 && corners[i] == corners[i - 1])
            continue;
        points.emplace_back(int(floorDiv(corners[i].X, kUnit)), int(floorDiv(corners[i].Y, kUnit)));
    }
}

namespace {

// Points per part of a candidate list scored on the pool: a part costs a few exact contact areas.
constexpr std::size_t kPointsPerPart = 16;

struct CandidatePart
{
    std::size_t first = 0;
    std::size_t end = 0;
    PlacementSearch::ScoreKeeper keeper;
};

} // namespace

// The parts keep their own bests and share the best exact score, so each part skips what cannot win
// anywhere. Taken in list order, a later part's best replaces an earlier one's only when strictly
// higher: the winner is the candidate a single keeper walking the whole list would keep, on any number
// of threads.
void PlacementSearch::findBestPlacementAroundPoints(const std::vector<QPoint>& points, const SpriteToPack* sprite,
                                                    ScoreKeeper& keeper) const
{
    if (points.size() < 2 * kPointsPerPart) {
        for (const QPoint& point : points)
            findBestPlacementAroundPoint(point, sprite, keeper);
        return;
    }
    // A keeper that shares its best has offered its exact scores already; one that does not holds only
    // exact scores.
    std::atomic<double> localShared{keeper.found ? keeper.bestScore : kMinusInfinity};
    std::atomic<double>* shared = keeper.sharedBest ? keeper.sharedBest : &localShared;
    std::vector<CandidatePart> parts((points.size() + kPointsPerPart - 1) / kPointsPerPart);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        parts[i].first = i * kPointsPerPart;
        parts[i].end = std::min(points.size(), parts[i].first + kPointsPerPart);
        parts[i].keeper.sharedBest = shared;
    }
    mExecutor.run(parts.size(), [&](std::size_t index) {
        CandidatePart& part = parts[index];
        for (std::size_t i = part.first; i < part.end; ++i)
            findBestPlacementAroundPoint(points[i], sprite, part.keeper);
    });
    for (const CandidatePart& part : parts) {
        if (part.keeper.found && part.keeper.bestScore > keeper.bestScore) {
            keeper.bestScore = part.keeper.bestScore;
            keeper.bestPosition = part.keeper.bestPosition;
            keeper.bestSprite = part.keeper.bestSprite;
            keeper.found = true;
        }
    }
}

void PlacementSearch::findBestPlacementAroundPoint(const QPoint& point, const SpriteToPack* sprite,
                                                   ScoreKeeper& keeper) const
{
    const int g = int(mSheet.grid);
    const QPoint snapped(floorToGrid(point.x(), g), floorToGrid(point.y(), g));
    const QPoint neighbours[] = {snapped, snapped + QPoint(g, 0), snapped + QPoint(0, g), snapped + QPoint(g, g)};
    const bool exact = snapped == point;
    // A candidate that cannot beat the best score leaves the keeper as it is, whether it is valid or
    // not; so when none of the four can, their overlap tests and contact areas are not needed.
    const double worthAbove = keeper.worthAbove();
    if (worthAbove > kMinusInfinity && scoreBound(sprite, neighbours, 4, worthAbove) <= worthAbove)
        return;
    for (const QPoint& candidate : neighbours) {
        if (tryPosition(candidate, sprite, keeper) && exact)
            return;
    }
}

double PlacementSearch::scoreBound(const SpriteToPack* sprite, const QPoint* positions, int count,
                                   double worthAbove) const
{
    // Growth costs are exact; the contact bound of the union of the halos' boxes covers each of them.
    double growth = kMinusInfinity;
    QRect haloArea;
    for (int i = 0; i < count; ++i) {
        if (mSheet.bounds.outsideSheet(sprite, positions[i]))
            continue;
        const double cost = mSheet.bounds.growthCost(sprite, positions[i]);
        if (cost == kMinusInfinity)
            continue;
        growth = std::max(growth, cost);
        haloArea |= sprite->scoringBox().translated(positions[i]);
    }
    if (growth == kMinusInfinity)
        return kMinusInfinity;
    thread_local std::vector<int> near;
    mSheet.occupied.entriesMeeting(haloArea, near);
    const double boxes = mSheet.occupied.contactBound(sprite, haloArea, near) + growth;
    const bool pixelStep = count == 4 && positions[1] == positions[0] + QPoint(1, 0)
                           && positions[2] == positions[0] + QPoint(0, 1)
                           && positions[3] == positions[0] + QPoint(1, 1);
    if (boxes <= worthAbove || !pixelStep)
        return boxes;
    // The halos at the four positions lie in the hull of the pixel step moved to the first.
    Path hull = sprite->scoringHullOfPixelStep();
    ClipperHelper::translatePath(hull, IntPoint(cInt(positions[0].x()) * kUnit, cInt(positions[0].y()) * kUnit));
    return std::min(boxes, mSheet.occupied.contactBoundInside(sprite, hull, near) + growth);
}

OccupiedSpace::Contact PlacementSearch::cachedScore(const SpriteToPack* sprite, const QPoint& position,
                                                    double worthAbove) const
{
    const int turn = normalizedQuarterTurn(sprite->rotationAngle());
    if (turn < 0)
        return scoreAbove(sprite, position, worthAbove);
    ScoreCache& cache = mScoreCache[turn / 90];
    const quint64 key = (quint64(quint32(position.x())) << 32) | quint32(position.y());
    {
        const std::lock_guard<std::mutex> locked(cache.lock);
        const auto found = cache.scores.find(key);
        // A bound kept in place of a score serves while it does not exceed what the position must beat.
        if (found != cache.scores.end() && (found->second.exact || found->second.area <= worthAbove))
            return found->second;
    }
    // Scored outside the lock; another thread scoring the same position gets the same answer.
    const OccupiedSpace::Contact contact = scoreAbove(sprite, position, worthAbove);
    const std::lock_guard<std::mutex> locked(cache.lock);
    cache.scores[key] = contact;
    return contact;
}

// Scores one position into the keeper; true when the position is valid at all.
bool PlacementSearch::tryPosition(const QPoint& position, const SpriteToPack* sprite, ScoreKeeper& keeper) const
{
    // A position that cannot beat the best one so far needs no exact contact area; its validity is
    // still decided.
    const OccupiedSpace::Contact score = cachedScore(sprite, position, keeper.worthAbove());
    keeper.offer(score.area, score.exact, position, sprite);
    return score.area > kMinusInfinity;
}

double PlacementSearch::scorePosition(const SpriteToPack* sprite, const QPoint& position) const
{
    return scoreAbove(sprite, position, kMinusInfinity).area;
}

OccupiedSpace::Contact PlacementSearch::scoreAbove(const SpriteToPack* sprite, const QPoint& position,
                                                   double worthAbove) const
{
    if (mSheet.bounds.outsideSheet(sprite, position))
        return {kMinusInfinity, true};
    // The size check is cheap and decides alone when it fails, so it goes before the contact measure.
    const double growth = mSheet.bounds.growthCost(sprite, position);
    if (growth == kMinusInfinity)
        return {kMinusInfinity, true};
    const OccupiedSpace::Contact contact = mSheet.occupied.contactAbove(sprite, position, worthAbove - growth);
    if (contact.area == kMinusInfinity)
        return {kMinusInfinity, true};
    return {contact.area + growth, contact.exact};
}

bool SheetBounds::outsideSheet(const SpriteToPack* sprite, const QPoint& position) const
{
    const QRect& box = sprite->AABB();
    return box.left() + position.x() < 0 || box.top() + position.y() < 0;
}

double SheetBounds::growthCost(const SpriteToPack* sprite, const QPoint& position) const
{
    const QSize box = adjusted(sprite, position);
    if (box == boundingBox)
        return 0.0;
    if (box.width() > maxSize.width() || box.height() > maxSize.height())
        return kMinusInfinity;
    return std::min(0.0, totalSpriteArea - double(box.width()) * double(box.height()));
}

QSize SheetBounds::adjusted(const SpriteToPack* sprite, const QPoint& position) const
{
    return fixed(unitedWith(sprite->AABB().translated(position)));
}

QSize SheetBounds::unitedWith(const QRect& rect) const
{
    const QRect extended = rect.adjusted(0, 0, borderPadding, borderPadding);
    return (QRect(QPoint(0, 0), boundingBox) | extended).size();
}

QSize SheetBounds::fixed(const QSize& size) const
{
    int w = size.width();
    int h = size.height();
    if (sizeMultiple > 1) {
        w = (w + sizeMultiple - 1) / sizeMultiple * sizeMultiple;
        h = (h + sizeMultiple - 1) / sizeMultiple * sizeMultiple;
    }
    if (powerOfTwo) {
        w = nextPowerOfTwo(w);
        h = nextPowerOfTwo(h);
    }
    if (square)
        w = h = std::max(w, h);
    return QSize(w, h);
}

} // namespace vx
