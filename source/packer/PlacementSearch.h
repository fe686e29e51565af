#pragma once

#include "packer/CellRaster.h"
#include "packer/FreeList.h"
#include "packer/SearchExecutor.h"
#include "packer/SpriteToPack.h"

#include <polyclipping/clipper.hpp>

#include <QList>
#include <QPoint>
#include <QSharedPointer>
#include <QSize>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace vx {

class IAbortCheck;

// The size rules of a sheet and the size what is placed on it needs: what a position's score charges for
// growing the sheet.
struct SheetBounds
{
    // The size the sheet must have to hold what is placed, and the size it may grow to.
    QSize boundingBox{-1, -1};
    QSize maxSize{-1, -1};
    // Of every sprite the sheet was offered: the sheet is charged for growing beyond it.
    double totalSpriteArea = 0.0;
    bool square = false;
    bool powerOfTwo = false;
    int sizeMultiple = 1;
    int borderPadding = 0;

    // The size the sheet would need with the sprite at the position.
    QSize adjusted(const SpriteToPack* sprite, const QPoint& position) const;
    QSize unitedWith(const QRect& rect) const;
    QSize fixed(const QSize& size) const;
    // Zero when the sheet keeps its size, minus infinity beyond the largest size, else the area beyond
    // what the sprites need, negative.
    double growthCost(const SpriteToPack* sprite, const QPoint& position) const;
    bool outsideSheet(const SpriteToPack* sprite, const QPoint& position) const;
};

// The quarter turns of the sprite being placed, with the points its blocks are probed with: made once
// per sprite for every block of both passes. Depends on the sprite alone.
struct SpriteVariants
{
    QList<QSharedPointer<SpriteToPack>> rotated;
    QList<const SpriteToPack*> sprites;
    // Per variant: the deep points (probe radius clearance), and the cells of the sampled pixel centres on
    // the blocks' one-pixel grid, turned.
    QList<ClipperLib::Path> deepPoints;
    QList<CellRaster::PointCells> rasterCells;
    double probe = 0.0;

    // The abort check (may be null) is asked between the steps; once it answers, AbortedError ends it.
    SpriteVariants(const SpriteToPack* sprite, bool allowRotation, const IAbortCheck* abortCheck = nullptr);
};

class AnswersAhead;

// Finds where one sprite goes on a sheet, on the calling thread: a snapshot of the sheet (free blocks,
// occupied outlines, size) and the sprite's variants in, the best placement out.
//
// For each free block the sprite matches (free-list order) and each quarter turn, cheap tests rule most
// attempts out before their geometry (box, cell raster, largest disk, deep points); the others get their
// placement region (inner-fit region of the block less the no-fit polygons of its holes), whose corners
// are the candidates, each scored by how much of its surroundings it touches and by how much it would
// grow the sheet. The first block with a valid position wins, and in it the best score; of equal scores
// the earlier variant, and in a variant the earlier candidate. A first pass takes the sprite as it is, a
// second one shrunk by a trace, so that an exact fit gives a region of some area.
//
// The attempts, the chunks of their Minkowski differences and long candidate lists are pure work items
// handed to the executor; they are reduced in the order above, so the placement does not depend on how
// or where they ran. Answers made ahead (AnswersAhead) only save work.
class PlacementSearch
{
public:
    using Path = ClipperLib::Path;
    using Paths = ClipperLib::Paths;

    struct Sheet
    {
        const FreeList& freeList;
        const OccupiedSpace& occupied;
        const SheetBounds& bounds;
        // Candidates are snapped to this many pixels.
        unsigned int grid = 1;
        // Once it answers, the search gives up and finds no placement; may be null.
        const IAbortCheck* stop = nullptr;
    };

    struct Placement
    {
        // The block it goes into, the variant placed and where its origin goes (pixels).
        FreeBlockPtr block;
        const SpriteToPack* sprite = nullptr;
        QPoint position;
    };

    // The best candidate so far. Keepers that score parts of one candidate list at the same time may
    // share the best exact score any of them has found: a candidate whose score lies below it cannot
    // win, whatever keeper met it first, so its exact contact area is not needed (a candidate that only
    // equals it still needs one, as the earlier of equal scores wins). Such a keeper's best may then be
    // an upper bound of a candidate that cannot win in place of its score.
    struct ScoreKeeper
    {
        bool found = false;
        double bestScore;
        QPoint bestPosition;
        const SpriteToPack* bestSprite = nullptr;
        std::atomic<double>* sharedBest = nullptr;
        ScoreKeeper();
        // Scores at most this need no exact contact area.
        double worthAbove() const;
        void offer(double score, bool exact, const QPoint& position, const SpriteToPack* sprite);
    };

    // Attempts of sprite variants in free blocks since the program started (every search and thread),
    // for benchmarks: how many were made, how many each test left, and how many gave no region.
    struct SearchCounts
    {
        unsigned long long attempts;        // variants that fit the block's box
        unsigned long long afterRaster;     // left after the cell raster
        unsigned long long afterDisk;       // left after the largest-disk test
        unsigned long long afterDeepPoints; // inner-fit regions computed (after the deep-point test in small blocks)
        unsigned long long emptyRegions;    // of those, how many were empty
    };
    static SearchCounts searchCounts();

    // The tests before an attempt's geometry: box, cell raster, largest disk, deep points.
    static constexpr int kTestsBeforeGeometry = 4;

    // The sheet must not change while the search lives.
    PlacementSearch(const Sheet& sheet, SearchExecutor& executor);
    PlacementSearch(const PlacementSearch&) = delete;
    PlacementSearch& operator=(const PlacementSearch&) = delete;

    // The best placement of one of the variants, or none (also once the sheet's stop check has answered).
    // `ahead`, when not null, holds answers made
    // ahead for these variants in the blocks of the sheet then.
    std::optional<Placement> find(const SpriteVariants& variants, const AnswersAhead* ahead = nullptr);

    // The free blocks the sprite matches by area and box (some turn of it), in free-list order.
    static QList<FreeBlockPtr> matchingBlocks(const FreeList& freeList, const SpriteToPack* sprite);

    // How many of the tests before an attempt's geometry the variant passes in the block, in their order:
    // kTestsBeforeGeometry when it gets to the geometry. Depends on the block and the variant alone.
    static int testsPassed(const SpriteVariants& variants, int variant, const FreeBlock& block);
    // The geometry of an attempt that passed its tests: the placement region of the variant in the block,
    // left empty when no position of it can be valid (the region is empty, or a large block fails the
    // deep points). Depends on the block, the variant and the pass alone.
    static void placementRegion(const SpriteVariants& variants, int variant, const FreeBlock& block, bool secondPass,
                                SearchExecutor& executor, Paths& placements);
    // The inner-fit region of the sprite in the block less the no-fit polygons of the block's holes. With
    // `narrow`, the block's raster narrows down which parts of the Minkowski differences are computed;
    // the result is the same.
    static void findPossiblePlacements(const SpriteToPack* sprite, const FreeBlock& block, Paths& result,
                                       bool secondPass, SearchExecutor& executor, bool narrow = true);

    // The candidates of the region's outer paths into the keeper; true when it holds one.
    bool findBestPosition(const Paths& placementPaths, const SpriteToPack* sprite, ScoreKeeper& keeper) const;
    double scorePosition(const SpriteToPack* sprite, const QPoint& position) const;
    // The score, or when it cannot exceed worthAbove, an upper bound of it at most worthAbove (exact false).
    OccupiedSpace::Contact scoreAbove(const SpriteToPack* sprite, const QPoint& position, double worthAbove) const;

private:
    // The blocks of a first pass that placed nothing, and per block and variant in their order whether
    // the attempt got past the tests that do not depend on the pass.
    struct FirstPass
    {
        QList<FreeBlockPtr> blocks;
        std::vector<bool> geometry;
    };
    std::optional<Placement> searchPass(const SpriteVariants& variants, bool secondPass, FirstPass& firstPass,
                                        const AnswersAhead* ahead);
    bool stopAsked() const;
    void makeAnswersOfNewBlocks(const SpriteVariants& variants, const QList<FreeBlockPtr>& blocks,
                                const std::vector<int>& aheadPositions);
    // The best position of one variant in one block into the keeper; `abandoned` is asked between the
    // costly steps and ends the attempt early (its result is not needed then). `geometry` is set when
    // the attempt goes past the tests before its geometry; with `testsKnownPassed` they are not run
    // again. `known`, when not null, is the attempt's region made ahead: the attempt only scores it.
    template <typename Abandoned>
    void attemptInFreeBlock(const SpriteVariants& variants, int variant, const FreeBlock& block, bool secondPass,
                            bool testsKnownPassed, ScoreKeeper& keeper, Abandoned abandoned, bool& geometry,
                            const Paths* known) const;
    // The pixel points a placement path's corners give, in the order they are examined.
    static void appendCandidatePoints(const Path& path, std::vector<QPoint>& points);
    // Examines the points in order into the keeper; long lists in parts, reduced in order.
    void findBestPlacementAroundPoints(const std::vector<QPoint>& points, const SpriteToPack* sprite,
                                       ScoreKeeper& keeper) const;
    void findBestPlacementAroundPoint(const QPoint& point, const SpriteToPack* sprite, ScoreKeeper& keeper) const;
    bool tryPosition(const QPoint& position, const SpriteToPack* sprite, ScoreKeeper& keeper) const;
    // An upper bound of the scores of the sprite at all of the positions (minus infinity when none is
    // inside the sheet's size), without overlap tests; a dearer, tighter one where the first exceeds
    // worthAbove and the positions are the four of a pixel step.
    double scoreBound(const SpriteToPack* sprite, const QPoint* positions, int count, double worthAbove) const;
    OccupiedSpace::Contact cachedScore(const SpriteToPack* sprite, const QPoint& position, double worthAbove) const;

    Sheet mSheet;
    SearchExecutor& mExecutor;
    // Scores already taken in this search, per quarter turn and position: the corners of the placement
    // regions (and of the regions of both passes and of every block) round to the same pixels again and
    // again, and nothing a score depends on changes during the search. A bound kept in place of a score
    // serves as long as it does not exceed what a position must beat. Items on several threads score at
    // once, so the cache is locked.
    struct ScoreCache
    {
        std::unordered_map<quint64, OccupiedSpace::Contact> scores;
        std::mutex lock;
    };
    mutable ScoreCache mScoreCache[4];
};

// The tests of a sprite's attempts in the blocks it matches on the sheet as it is now, and the
// first-pass regions of the small blocks it passes them in, made ahead of its search while the sprite
// before it is placed. Both depend on the block and the variant alone, and blocks never change, so in
// the sprite's own search an answer holds for every block the placement in between left alone: the
// search starts with the attempts that get to their geometry and only scores the regions made here.
class AnswersAhead : public WorkAhead
{
public:
    // The variants are kept while items may run.
    AnswersAhead(std::shared_ptr<const SpriteVariants> variants, QList<FreeBlockPtr> blocks);

    const SpriteVariants& variants() const { return *mVariants; }

    // Items are blocks times variants, blocks in free-list order.
    std::size_t size() const override { return mSize; }
    void make(std::size_t index) override;

    // Where each of the given blocks is among the tested ones (-1: not there). Blocks keep their order
    // in the free list; a placement takes one out and puts new ones in.
    std::vector<int> positionsOf(const QList<FreeBlockPtr>& now) const;
    // The number of tests the variant passes in the block at the position, or -1 when not known (yet).
    int passed(int position, int variant) const;
    // The first-pass region of the variant in the block at the position (empty: no valid position), or
    // null when not made (yet).
    const ClipperLib::Paths* region(int position, int variant) const;

private:
    // Per block and variant: not tested, being tested, or kTested plus the number of tests passed.
    static constexpr std::uint8_t kNotTested = 0;
    static constexpr std::uint8_t kTesting = 1;
    static constexpr std::uint8_t kTested = 2;

    const std::shared_ptr<const SpriteVariants> mVariants;
    const int mVariantCount;
    // Of each variant's outline (turns keep it).
    const std::size_t mSpriteVertices;
    const QList<FreeBlockPtr> mBlocks;
    const std::size_t mSize;
    std::unique_ptr<std::atomic<std::uint8_t>[]> mResults;
    // Per block and variant, whether mRegions holds its region.
    std::unique_ptr<std::atomic<bool>[]> mRegionMade;
    std::unique_ptr<ClipperLib::Paths[]> mRegions;
};

} // namespace vx
