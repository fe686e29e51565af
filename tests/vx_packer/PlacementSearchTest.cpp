#include "PackingTestSupport.h"
#include "PathTestSupport.h"

#include "packer/PlacementSearch.h"
#include "packer/PolyPacker.h"
#include "packer/PoolExecutor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <optional>
#include <random>

using namespace vx;

using namespace packingtest;
using ClipperLib::cInt;
using ClipperLib::IntPoint;
using ClipperLib::Path;
using ClipperLib::Paths;
using packertest::PoolSize;

namespace {

std::optional<PlacementSearch::Placement> findOnThisThread(const PolyPacker& packer, const SpriteVariants& variants,
                                                           const AnswersAhead* ahead = nullptr)
{
    PlacementSearch search(packer.searchSheet(), SearchExecutor::inlineExecutor());
    return search.find(variants, ahead);
}

void expectSamePlacement(const std::optional<PlacementSearch::Placement>& a,
                         const std::optional<PlacementSearch::Placement>& b)
{
    ASSERT_EQ(a.has_value(), b.has_value());
    if (!a)
        return;
    EXPECT_EQ(a->block, b->block);
    EXPECT_EQ(a->sprite, b->sprite);
    EXPECT_EQ(a->position, b->position);
}

} // namespace

// The search alone, on this thread: the sheet as the packer left it and a sprite in, where it goes out.
TEST(PlacementSearch, FindsThePlaceOnTheSheetAsItIs)
{
    // A 56 x 56 ring on a 64 x 64 sheet leaves room only in its 30 x 30 hole.
    const TestSprite ring(rect(0, 0, 56, 56), {rect(13, 13, 30, 30)});
    PolyPacker packer;
    configure(packer);
    packer.addPolySprite(&ring);
    packer.pack(64, 64, false);
    ASSERT_EQ(packer.results().size(), 1);
    const QRect hole = QRect(13, 13, 30, 30).translated(packer.results().constFirst().position());

    const TestSprite square(rect(0, 0, 10, 10));
    const SpriteToPack nested(&square);
    const std::optional<PlacementSearch::Placement> inHole = findOnThisThread(packer, SpriteVariants(&nested, true));
    ASSERT_TRUE(inHole);
    const QRect placed = inHole->sprite->AABB().translated(inHole->position);
    EXPECT_TRUE(hole.adjusted(kDistance, kDistance, -kDistance, -kDistance).contains(placed));

    // Too large for the hole (the second pass finds no exact fit either).
    const TestSprite large(rect(0, 0, 27, 27));
    const SpriteToPack tooLarge(&large);
    EXPECT_FALSE(findOnThisThread(packer, SpriteVariants(&tooLarge, true)));

    // On an empty 32 x 32 sheet a 28 x 28 sprite fits only touching all four borders: only the second
    // pass, with the sprite shrunk by a trace, finds that position.
    PolyPacker empty;
    configure(empty);
    empty.pack(32, 32, false);
    const TestSprite exact(rect(0, 0, 28, 28));
    const SpriteToPack fits(&exact);
    const std::optional<PlacementSearch::Placement> exactly = findOnThisThread(empty, SpriteVariants(&fits, true));
    ASSERT_TRUE(exactly);
    EXPECT_EQ(exactly->sprite->AABB().translated(exactly->position).topLeft(), QPoint(kDistance, kDistance));
}

// Answers made ahead for a sprite on the sheet before the placement in between (the tests of every
// block and variant, the regions of the small ones) only save work: the search finds what it finds
// without them, and what it finds with its work on the pool.
TEST(PlacementSearch, AnswersMadeAheadAndThreadsChangeNothing)
{
    std::mt19937 random(31);
    const std::vector<std::unique_ptr<TestSprite>> sprites = randomSprites(random, 40);
    PolyPacker packer;
    configure(packer);
    PoolSize pool;
    pool.set(8);
    PoolExecutor onThePool;
    int regionsAhead = 0;
    for (std::size_t k = 0; k + 1 < sprites.size(); ++k) {
        SCOPED_TRACE(k);
        const SpriteToPack next(sprites[k + 1].get());
        const auto variants = std::make_shared<const SpriteVariants>(&next, true);
        const auto ahead = std::make_shared<AnswersAhead>(
            variants, PlacementSearch::matchingBlocks(packer.freeList(), variants->sprites.first()));
        for (std::size_t i = 0; i < ahead->size(); ++i)
            ahead->make(i);
        for (int block = 0; std::size_t(block) * 4 < ahead->size(); ++block) {
            for (int variant = 0; variant < 4; ++variant)
                regionsAhead += ahead->region(block, variant) ? 1 : 0;
        }
        packer.addPolySprite(sprites[k].get());
        packer.pack(256, 256, false);

        const std::optional<PlacementSearch::Placement> alone = findOnThisThread(packer, *variants);
        expectSamePlacement(findOnThisThread(packer, *variants, ahead.get()), alone);
        PlacementSearch onPool(packer.searchSheet(), onThePool);
        expectSamePlacement(onPool.find(*variants, ahead.get()), alone);
        if (HasFailure())
            break;
    }
    EXPECT_GT(regionsAhead, 0);
}

// A long candidate list is scored in parts (the executor's items), each part skipping what cannot beat the best
// score found anywhere. The winner must still be the candidate a single keeper walking the list in
// order keeps: the earliest of equal scores, around each pixel the first valid neighbour ending the
// search, and a best score the keeper brings along kept against equal ones.
TEST(PlacementSearch, ALongCandidateListKeepsTheWinnerOfASingleWalkInOrder)
{
    // Equal squares in a regular grid: positions at the same offset from different squares touch the
    // same amount, so many candidates tie.
    std::vector<std::unique_ptr<TestSprite>> placed;
    placed.reserve(25);
    for (int i = 0; i < 25; ++i)
        placed.push_back(std::make_unique<TestSprite>(rect(0, 0, 30, 30)));
    PolyPacker packer;
    configure(packer);
    packer.addPolySprites(pointers(placed));
    packer.pack(256, 256, false);
    ASSERT_EQ(packer.results().size(), 25);

    const PlacementSearch onThisThread(packer.searchSheet(), SearchExecutor::inlineExecutor());
    const TestSprite small(rect(0, 0, 9, 9));
    const SpriteToPack sprite(&small);
    // The squares lie in rows 32 pixels apart; below the third row, positions at the same offset from
    // the squares above them tie. Between them, corners inside squares (no valid neighbour), some twice.
    std::mt19937 random(7);
    std::uniform_int_distribution<cInt> fraction(0, 9999);
    Path corners;
    for (int k = 1; k <= 3; ++k) {
        for (int offset = 0; offset < 22; ++offset) {
            corners.emplace_back(cInt(34 + 32 * k + offset) * 10000 + fraction(random), 98 * 10000 + fraction(random));
            corners.emplace_back(cInt(40 + 32 * k + offset / 2) * 10000 + fraction(random),
                                 cInt(40 + offset) * 10000 + fraction(random));
        }
    }
    for (int i = 0; i < 20; ++i)
        corners.push_back(corners[std::size_t(i) * 6]);
    std::shuffle(corners.begin(), corners.end(), random);
    if (!ClipperLib::Orientation(corners))
        ClipperLib::ReversePath(corners);

    // The single walk, by the packer's own score.
    Path sorted = corners;
    std::sort(sorted.begin(), sorted.end(),
              [](const IntPoint& a, const IntPoint& b) { return a.Y != b.Y ? a.Y < b.Y : a.X < b.X; });
    const auto floorPixel = [](cInt v) { return int(v >= 0 ? v / 10000 : -((-v + 9999) / 10000)); };
    double best = -std::numeric_limits<double>::infinity();
    QPoint bestPosition;
    int ties = 0;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (i > 0 && sorted[i] == sorted[i - 1])
            continue;
        const QPoint p(floorPixel(sorted[i].X), floorPixel(sorted[i].Y));
        for (const QPoint& n : {p, p + QPoint(1, 0), p + QPoint(0, 1), p + QPoint(1, 1)}) {
            const double score = onThisThread.scorePosition(&sprite, n);
            if (score == best)
                ++ties;
            if (score > best) {
                best = score;
                bestPosition = n;
                ties = 0;
            }
            if (score > -std::numeric_limits<double>::infinity())
                break;
        }
    }
    ASSERT_GT(best, -std::numeric_limits<double>::infinity());
    ASSERT_GT(ties, 0) << "the case must hold ties for the best score";

    PoolSize pool;
    PoolExecutor onThePool;
    for (int threads : {0, 1, 2, 8}) {
        // No threads: the search on this thread alone.
        pool.set(std::max(1, threads));
        const PlacementSearch search(packer.searchSheet(), threads == 0 ? SearchExecutor::inlineExecutor() : onThePool);
        PlacementSearch::ScoreKeeper keeper;
        EXPECT_TRUE(search.findBestPosition(Paths{corners}, &sprite, keeper));
        EXPECT_EQ(keeper.bestScore, best) << threads;
        EXPECT_EQ(keeper.bestPosition, bestPosition) << threads;
        EXPECT_EQ(keeper.bestSprite, &sprite);

        // A keeper that already holds the best score from an earlier variant keeps it.
        PlacementSearch::ScoreKeeper earlier;
        earlier.found = true;
        earlier.bestScore = best;
        earlier.bestPosition = QPoint(-1, -1);
        search.findBestPosition(Paths{corners}, &sprite, earlier);
        EXPECT_EQ(earlier.bestPosition, QPoint(-1, -1)) << threads;
        EXPECT_EQ(earlier.bestSprite, nullptr) << threads;

        // Parts found elsewhere (a later part, another keeper) may already hold the best score: a
        // candidate that only equals it is still scored exactly, as it may be the earliest.
        std::atomic<double> shared{best};
        PlacementSearch::ScoreKeeper sharing;
        sharing.sharedBest = &shared;
        search.findBestPosition(Paths{corners}, &sprite, sharing);
        EXPECT_EQ(sharing.bestScore, best) << threads;
        EXPECT_EQ(sharing.bestPosition, bestPosition) << threads;
    }
}
