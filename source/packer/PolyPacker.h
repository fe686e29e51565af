#pragma once

#include "packer/FreeList.h"
#include "packer/SpriteToPack.h"

#include <polyclipping/clipper.hpp>

#include <QList>
#include <QPoint>
#include <QSharedPointer>
#include <QSize>
#include <QString>

#include <atomic>
#include <mutex>
#include <unordered_map>
#include <vector>

class IAbortCheck;
class PolySprite;

// Places polygon sprites (outlines with holes) on one rectangular sheet without overlap, turned by any
// quarter turn when allowed. A no-fit-polygon packer: for each sprite and free block it computes the exact
// set of translations at which the sprite fits (inner-fit region of the block minus the no-fit polygons of
// the block's holes), takes the corners of that set as candidates, and scores each by how much of its
// surroundings it touches and by how much it would grow the sheet beyond the area the sprites need.
//
// Background: J. A. Bennell, J. F. Oliveira, "The geometry of nesting problems: a tutorial", European
// Journal of Operational Research 184 (2008) 397-415, for no-fit and inner-fit polygons.
//
// Copies share the free blocks and occupied outlines (never changed once made), so saving and restoring a
// packer around a batch is cheap. Copy only while no sprites are pending.
class PolyPacker
{
public:
    using Paths = ClipperLib::Paths;

    class PlacedSprite
    {
    public:
        PlacedSprite(const PolySprite* sprite, const QPoint& position, int angle)
            : mSprite(sprite), mPosition(position), mAngle(angle)
        {
        }
        const PolySprite* sprite() const { return mSprite; }
        // Where the turned sprite's own pixel origin lands on the sheet.
        QPoint position() const { return mPosition; }
        int angle() const { return mAngle; }

    private:
        const PolySprite* mSprite;
        QPoint mPosition;
        int mAngle;
    };

    class ProgressListener
    {
    public:
        virtual ~ProgressListener() = default;
        virtual void packProgress(PlacedSprite& placed) = 0;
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

    PolyPacker() = default;

    void addPolySprite(const PolySprite* sprite);
    void addPolySprites(const QList<const PolySprite*>& sprites);

    void setSizeConstraints(bool square, bool powerOfTwo, const QSize& fixedSize, int sizeMultiple);
    void setPaddings(int borderPadding, int shapePadding);
    void setAllowRotation(bool allow);
    void setGrid(unsigned int grid);
    void setAbortCheck(const IAbortCheck* abortCheck);
    void setProgressListener(ProgressListener* listener);

    // Packs all pending sprites into a sheet of at most width x height. The first call (or reinit)
    // starts the sheet; later calls continue it, and a smaller size shrinks it in place.
    void pack(int width, int height, bool reinit);

    QList<PlacedSprite> results() const { return mResults; }
    QList<const PolySprite*> unpackedSprites() const { return mUnpackedSprites; }
    // The size the sheet must have to hold what is placed.
    QSize size() const { return mBoundingBox; }
    QSize maxSize() const { return mMaxSize; }
    void updateMaxSize(int width, int height);

    QString stats() const;
    // Attempts of sprite variants in free blocks since the program started (every packer and thread),
    // for benchmarks: how many were made, how many each test left, and how many gave no region.
    struct SearchCounts
    {
        unsigned long long attempts;      // variants that fit the block's box
        unsigned long long afterRaster;   // left after the cell raster
        unsigned long long afterDisk;     // left after the largest-disk test
        unsigned long long afterDeepPoints; // inner-fit regions computed (after the deep-point test in small blocks)
        unsigned long long emptyRegions;  // of those, how many were empty
    };
    static SearchCounts searchCounts();

    // Parts of the placement search, usable on their own.
    bool findBestPosition(const Paths& placementPaths, const SpriteToPack* sprite, ScoreKeeper& keeper) const;
    // With `narrow`, the block's raster narrows down which parts of the Minkowski differences are
    // computed; the result is the same.
    void findPossiblePlacements(const SpriteToPack* sprite, const FreeBlock& block, Paths& result, bool secondPass,
                                bool narrow = true) const;
    double scorePosition(const SpriteToPack* sprite, const QPoint& position) const;
    // The score, or when it cannot exceed worthAbove, an upper bound of it at most worthAbove (exact false).
    OccupiedSpace::Contact scoreAbove(const SpriteToPack* sprite, const QPoint& position, double worthAbove) const;
    QSize adjustedBoundingBox(const SpriteToPack* sprite, const QPoint& position) const;
    bool pathBoundingBoxIsOutsideTextureRectangle(const SpriteToPack* sprite, const QPoint& position) const;
    double costForExtendingTheBoundingBox(const SpriteToPack* sprite, const QPoint& position) const;
    QSize uniteWithBoundingBox(const QRect& rect) const;
    QSize fixSizeConstraints(const QSize& size) const;

    const FreeList& freeList() const { return mFreeList; }
    const OccupiedSpace& occupiedSpace() const { return mOccupiedSpace; }

private:
    using SpritePtr = QSharedPointer<SpriteToPack>;

    void init(int width, int height);
    void shrink(int width, int height);
    void updateMinBoundingBox();
    void sortSpritesToPack();
    void moveRemainingSpritesToUnpacked();
    struct Variants;
    struct TestsAhead;
    class TestingAhead;
    void packSprite(const Variants& variants, const TestsAhead* ahead);
    // The blocks of a first pass that placed nothing, and per block and variant in their order whether
    // the attempt got past the tests that do not depend on the pass.
    struct FirstPass
    {
        QList<FreeBlockPtr> blocks;
        std::vector<bool> geometry;
    };
    // The free blocks the sprite matches by area and box (some turn of it), in free-list order.
    QList<FreeBlockPtr> matchingBlocks(const SpriteToPack* sprite);
    // `ahead` holds answers of the tests before the geometry for some of the blocks, or is null.
    bool packInFreeBlockList(const Variants& variants, bool secondPass, FirstPass& firstPass, const TestsAhead* ahead);
    // How many of the tests before an attempt's geometry the variant passes in the block, in their order
    // (box, cell raster, largest disk, deep points in a small block): kTestsBeforeGeometry when it gets
    // to the geometry. Depends on the block and the variant alone.
    static int testsPassed(const Variants& variants, int variant, const FreeBlock& block);
    // Makes side by side what the large blocks in `blocks` that are new since the tests ahead (position
    // -1) keep for the tests and the region.
    static void makeAnswersOfNewBlocks(const Variants& variants, const QList<FreeBlockPtr>& blocks,
                                       const std::vector<int>& aheadPositions);
    // The best position of one variant in one block into the keeper; `abandoned` is asked between the
    // costly steps and ends the attempt early (its result is not needed then). `geometry` is set when
    // the attempt goes past the tests before its geometry, which must not depend on the pass; with
    // `testsKnownPassed` they are not run again.
    // `known`, when not null, is the attempt's region made ahead (its tests passed): the attempt only scores it.
    template<typename Abandoned>
    void attemptInFreeBlock(const Variants& variants, int variant, const FreeBlock& block, bool secondPass,
                            bool testsKnownPassed, ScoreKeeper& keeper, Abandoned abandoned, bool& geometry,
                            const Paths* known = nullptr) const;
    // The geometry of an attempt that passed its tests: the placement region of the variant in the block,
    // left empty when no position of it can be valid (the region is empty, or a large block fails the
    // deep points). Depends on the block, the variant and the pass alone.
    void placementRegion(const Variants& variants, int variant, const FreeBlock& block, bool secondPass,
                         Paths& placements) const;
    void findBestPositionInPlacementPath(const ClipperLib::Path& path, const SpriteToPack* sprite,
                                         ScoreKeeper& keeper) const;
    // The pixel points a placement path's corners give, in the order they are examined.
    static void appendCandidatePoints(const ClipperLib::Path& path, std::vector<QPoint>& points);
    // Examines the points in order into the keeper; long lists in parts on the pool, reduced in order.
    void findBestPlacementAroundPoints(const std::vector<QPoint>& points, const SpriteToPack* sprite,
                                      ScoreKeeper& keeper) const;
    void findBestPlacementAroundPoint(const QPoint& point, const SpriteToPack* sprite, ScoreKeeper& keeper) const;
    bool tryPosition(const QPoint& position, const SpriteToPack* sprite, ScoreKeeper& keeper) const;
    // An upper bound of the scores of the sprite at all of the positions (minus infinity when none is
    // inside the sheet's size), without overlap tests; a dearer, tighter one where the first exceeds
    // worthAbove and the positions are the four of a pixel step.
    double scoreBound(const SpriteToPack* sprite, const QPoint* positions, int count, double worthAbove) const;
    OccupiedSpace::Contact cachedScore(const SpriteToPack* sprite, const QPoint& position, double worthAbove) const;
    void placeSprite(const SpriteToPack* sprite, const QPoint& position);

    OccupiedSpace mOccupiedSpace;
    FreeList mFreeList;
    QList<SpritePtr> mPendingSprites;
    QList<PlacedSprite> mResults;
    QList<const PolySprite*> mUnpackedSprites;
    QSize mMaxSize{-1, -1};
    QSize mFixedSize{-1, -1};
    double mTotalSpriteArea = 0.0;
    QSize mBoundingBox{-1, -1};
    bool mPowerOfTwo = false;
    bool mSquare = false;
    int mBorderPadding = 0;
    int mShapePadding = 0;
    bool mAllowRotation = false;
    int mSizeMultiple = 1;
    const IAbortCheck* mAbortCheck = nullptr;
    ProgressListener* mProgressListener = nullptr;
    unsigned int mGrid = 1;
    // Scores already taken while one sprite is packed, per quarter turn and position: the corners of
    // the placement regions (and of the regions of both passes and of every block) round to the same
    // pixels again and again, and nothing a score depends on changes before the sprite is placed.
    // A bound kept in place of a score serves as long as it does not exceed what a position must beat.
    // The variants of one sprite are tried in several blocks at once, so the cache is locked; a copy of
    // a packer starts with an empty one (copies are made between sprites).
    struct ScoreCache
    {
        std::unordered_map<quint64, OccupiedSpace::Contact> scores;
        std::mutex lock;
        ScoreCache() = default;
        ScoreCache(const ScoreCache&) {}
        ScoreCache& operator=(const ScoreCache&) { return *this; }
    };
    mutable ScoreCache mScoreCache[4];
};
