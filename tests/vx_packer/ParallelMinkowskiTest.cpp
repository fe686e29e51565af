#include "packer/ParallelMinkowski.h"
#include "packer/PoolExecutor.h"

#include "PathTestSupport.h"

#include <gtest/gtest.h>

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <random>

using namespace vx;

using namespace ClipperLib;
using namespace packer;
using namespace packertest;

namespace {

SearchExecutor& onThisThread()
{
    return SearchExecutor::inlineExecutor();
}

// Runs on the global pool (a QtConcurrent map per list), as a search outside a packer's run does.
SearchExecutor& onThePool()
{
    static PoolExecutor executor;
    return executor;
}

// `count` unit quads side by side, four points each.
Paths unitQuads(std::size_t count)
{
    Paths quads;
    for (std::size_t i = 0; i < count; ++i) {
        const cInt x = cInt(i) * 2;
        quads.push_back(Path{{x, 0}, {x + 1, 0}, {x + 1, 1}, {x, 1}});
    }
    return quads;
}

TEST(ParallelMinkowski, ChunksCoverAbout125QuadsAndOnlyFourOrMoreGoToThePool)
{
    const struct
    {
        std::size_t quads;
        std::vector<std::pair<std::size_t, std::size_t>> chunks;
        bool pool;
    } cases[] = {
        {0, {{0, 0}}, false},
        {1, {{0, 1}}, false},
        {249, {{0, 249}}, false},
        {250, {{0, 125}, {125, 250}}, false},
        {499, {{0, 166}, {166, 332}, {332, 499}}, false},
        {500, {{0, 125}, {125, 250}, {250, 375}, {375, 500}}, true},
        {501, {{0, 125}, {125, 250}, {250, 375}, {375, 501}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quads);
        const std::vector<MinkowskiChunkRange> ranges = MinkowskiChunkRanges(unitQuads(c.quads));
        ASSERT_EQ(ranges.size(), c.chunks.size());
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            EXPECT_EQ(ranges[i].first, c.chunks[i].first);
            EXPECT_EQ(ranges[i].end, c.chunks[i].second);
        }
        EXPECT_EQ(MinkowskiChunksGoToExecutor(ranges.size()), c.pool);
    }
}

TEST(ParallelMinkowski, ChunksFollowPointsNotPaths)
{
    // Two paths of 1000 points: four chunks, the first three empty, the last holding both.
    Paths paths(2, Path(1000, IntPoint(0, 0)));
    const std::vector<MinkowskiChunkRange> ranges = MinkowskiChunkRanges(paths);
    ASSERT_EQ(ranges.size(), 4u);
    EXPECT_EQ(ranges[2].end, 0u);
    EXPECT_EQ(ranges[3].first, 0u);
    EXPECT_EQ(ranges[3].end, 2u);
}

TEST(ParallelMinkowski, QuadsOfASumAndADifference)
{
    const Path poly{{0, 0}, {1, 0}, {1, 1}};
    const Path path{{10, 10}, {20, 10}};
    Paths quads;
    MinkowskiQuads(poly, path, quads, true, false);
    // One row step (open path of two points) times three poly edges.
    ASSERT_EQ(quads.size(), 3u);
    for (const Path& quad : quads) {
        EXPECT_EQ(quad.size(), 4u);
        EXPECT_TRUE(Orientation(quad));
    }
    EXPECT_EQ(quads[0][0], IntPoint(10, 10));

    MinkowskiQuads(poly, path, quads, false, true);
    ASSERT_EQ(quads.size(), 6u); // closed: both row steps
    for (const Path& quad : quads)
        for (const IntPoint& p : quad)
            EXPECT_TRUE(p.X >= 9 && p.X <= 20 && p.Y >= 9 && p.Y <= 10) << p.X << "," << p.Y;

    MinkowskiQuads(Path{}, path, quads, false, true);
    EXPECT_TRUE(quads.empty());
    MinkowskiQuads(poly, Path{}, quads, true, false);
    EXPECT_TRUE(quads.empty());
}

TEST(ParallelMinkowski, DifferenceOfASquareWithItselfIsTheDoubledSquareAboutTheOrigin)
{
    const Path square = rectPath(0, 0, 10, 10);
    for (SearchExecutor* executor : {&onThisThread(), &onThePool()}) {
        Paths solution;
        MinkowskiDiff(square, square, solution, *executor);
        ASSERT_EQ(solution.size(), 1u);
        EXPECT_TRUE(Orientation(solution[0]));
        EXPECT_EQ(xorArea(solution, Paths{rectPath(-10, -10, 20, 20)}), 0.0);
        EXPECT_EQ(solution[0].size(), 4u);
    }
}

TEST(ParallelMinkowski, EmptySolutionStaysEmpty)
{
    for (SearchExecutor* executor : {&onThisThread(), &onThePool()}) {
        Paths solution;
        Minkowski(solution, *executor);
        EXPECT_TRUE(solution.empty());
        MinkowskiDiff(Path{}, rectPath(0, 0, 1, 1), solution, *executor);
        EXPECT_TRUE(solution.empty());
    }
}

// The chunked union covers the same region as Clipper's one-call union (up to rounding), and its paths are the same
// whatever the number of threads, also when the caller is itself a task of the saturated pool (where
// waiting for the map without lending out the caller's slot deadlocked).
TEST(ParallelMinkowski, SameRegionAsClipperAndSamePathsOnAnyNumberOfThreads)
{
    std::mt19937 random(21);
    const struct
    {
        int spriteVertices;
        int obstacleVertices;
    } cases[] = {{3, 5}, {12, 40}, {50, 120}, {60, 200}};
    PoolSize pool;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.obstacleVertices);
        const Path sprite = starPath(random, c.spriteVertices, 0, 0, 20 * kUnit, 60 * kUnit);
        const Path obstacle = starPath(random, c.obstacleVertices, 500 * kUnit, 400 * kUnit, 100 * kUnit, 300 * kUnit);

        Paths reference;
        ClipperLib::MinkowskiDiff(sprite, obstacle, reference);

        Paths single;
        MinkowskiDiff(sprite, obstacle, single, onThisThread());
        // Intersection points are rounded to whole units at a different stage of the union, so the
        // outlines may differ by a unit here and there.
        EXPECT_LT(xorArea(single, reference), 1e-6 * filledArea(reference));

        for (const int threads : {1, 2, 8}) {
            SCOPED_TRACE(threads);
            pool.set(threads);
            Paths parallel;
            MinkowskiDiff(sprite, obstacle, parallel, onThePool());
            EXPECT_EQ(parallel, single);

            Paths fromPoolTask = QtConcurrent::run([&] {
                                     Paths result;
                                     MinkowskiDiff(sprite, obstacle, result, onThePool());
                                     return result;
                                 }).result();
            EXPECT_EQ(fromPoolTask, single);
        }
    }
}

// The difference narrowed to a box and tests makes each chunk's quads in that chunk's own union, side by
// side. Its paths must be those of uniting all quads chunk by chunk with each quad left out made four
// equal points, on any number of threads. The tests keep what reaches the left third of the region's
// box, so whole rows of edges drop out and rows end inside chunks.
TEST(ParallelMinkowski, ANarrowedDifferenceUnitesTheQuadsKeptInTheirChunksOnAnyNumberOfThreads)
{
    std::mt19937 random(5);
    const Path sprite = starPath(random, 37, 0, 0, 20 * kUnit, 60 * kUnit);
    const Path obstacle = starPath(random, 150, 500 * kUnit, 400 * kUnit, 100 * kUnit, 300 * kUnit);
    const auto bounds = [](const Paths& paths) {
        IntRect r{paths.front().front().X, paths.front().front().Y, paths.front().front().X, paths.front().front().Y};
        for (const Path& path : paths) {
            for (const IntPoint& p : path)
                r = {std::min(r.left, p.X), std::min(r.top, p.Y), std::max(r.right, p.X), std::max(r.bottom, p.Y)};
        }
        return r;
    };
    const auto meets = [](const IntRect& a, const IntRect& b) {
        return a.left <= b.right && a.right >= b.left && a.top <= b.bottom && a.bottom >= b.top;
    };
    Paths quads;
    MinkowskiQuads(sprite, obstacle, quads, false, true);
    const IntRect box = bounds(quads);
    const IntRect window{box.left, box.top, box.left + (box.right - box.left) / 3, box.bottom};
    const QuadBoxTest reachesWindow = [&](const IntRect& r) { return meets(r, window); };
    const QuadTest quadReachesWindow = [&](const Path& quad) { return meets(bounds(Paths{quad}), window); };

    std::size_t left = 0;
    for (Path& quad : quads) {
        if (!meets(bounds(Paths{quad}), window)) {
            quad.assign(4, quad.front());
            ++left;
        }
    }
    ASSERT_GT(left, quads.size() / 2);
    ASSERT_LT(left, quads.size());
    Paths expected = quads;
    Minkowski(expected, onThisThread());

    PoolSize pool;
    Paths single;
    MinkowskiDiff(sprite, obstacle, box, single, onThisThread(), reachesWindow, quadReachesWindow);
    EXPECT_EQ(single, expected);
    for (const int threads : {1, 2, 8}) {
        SCOPED_TRACE(threads);
        pool.set(threads);
        Paths parallel;
        MinkowskiDiff(sprite, obstacle, box, parallel, onThePool(), reachesWindow, quadReachesWindow);
        EXPECT_EQ(parallel, expected);
    }
}

// Each union of the merge tree runs as soon as its two inputs exist, on whichever thread finished the
// second. The paths must be those of uniting level by level, neighbours in pairs and the odd one out
// going up alone, as each union still gets the same inputs in the same order (chunk counts up to 13
// here, so odd levels occur).
TEST(ParallelMinkowski, TheMergeTreeGivesThePathsOfUnitingLevelByLevel)
{
    const auto unite = [](Paths paths) {
        Clipper clipper;
        clipper.AddPaths(paths, ptSubject, true);
        clipper.Execute(ctUnion, paths, pftNonZero, pftNonZero);
        return paths;
    };
    std::mt19937 random(5);
    PoolSize pool;
    for (const int obstacleVertices : {60, 90, 130, 190}) {
        SCOPED_TRACE(obstacleVertices);
        const Path sprite = starPath(random, 9, 0, 0, 20 * kUnit, 60 * kUnit);
        const Path obstacle = starPath(random, obstacleVertices, 500 * kUnit, 400 * kUnit, 100 * kUnit, 300 * kUnit);
        Paths quads;
        MinkowskiQuads(sprite, obstacle, quads, false, true);
        const std::vector<MinkowskiChunkRange> ranges = MinkowskiChunkRanges(quads);
        ASSERT_GE(ranges.size(), 4u);

        std::vector<Paths> level;
        level.reserve(ranges.size());
        for (const MinkowskiChunkRange& range : ranges)
            level.push_back(
                unite(Paths(quads.begin() + std::ptrdiff_t(range.first), quads.begin() + std::ptrdiff_t(range.end))));
        while (level.size() > 1) {
            std::vector<Paths> upper;
            for (std::size_t i = 0; i < level.size(); i += 2) {
                if (i + 1 == level.size()) {
                    upper.push_back(level[i]);
                    continue;
                }
                Paths both = level[i];
                both.insert(both.end(), level[i + 1].begin(), level[i + 1].end());
                upper.push_back(unite(both));
            }
            level = upper;
        }
        // The chunked union drops slivers of rounding less than a unit wide; these cases leave none.
        const Paths expected = level.front();

        for (const int threads : {1, 2, 8}) {
            SCOPED_TRACE(threads);
            pool.set(threads);
            for (int repeat = 0; repeat < 3; ++repeat) {
                Paths united = quads;
                Minkowski(united, onThePool());
                EXPECT_EQ(united, expected);
            }
        }
    }
}

// Results rounded on their own can leave gaps of a unit or two where they meet; a long difference on many
// chunks ends with the same paths as Clipper's one union (here an outline and a hole), no hairline holes.
TEST(ParallelMinkowski, NoHairlineGapsWhereChunkResultsMeet)
{
    std::mt19937 random(112);
    const Path sprite = wavyPath(random, 50, 0, 0, 40, 6, 7);
    const Path block = wavyPath(random, 1000, 600, 600, 500, 25, 40);
    Paths reference;
    ClipperLib::MinkowskiDiff(sprite, block, reference);
    Paths united;
    MinkowskiDiff(sprite, block, united, onThisThread());
    EXPECT_EQ(united.size(), reference.size());
    EXPECT_LT(xorArea(united, reference), 1e-6 * filledArea(reference));
}

TEST(ParallelMinkowski, ClipperRangeErrorsReachTheCallerInBothBranches)
{
    for (const std::size_t count : {10u, 600u}) {
        for (SearchExecutor* executor : {&onThisThread(), &onThePool()}) {
            Paths quads = unitQuads(count);
            quads[count / 2][1].X = hiRange + 1;
            EXPECT_THROW(Minkowski(quads, *executor), clipperException);
        }
    }
}

TEST(ParallelMinkowski, SumOfAPatternWithClosedPathsIsFilled)
{
    const Path pattern = rectPath(0, 0, 2, 2);
    const Paths paths{rectPath(0, 0, 10, 10), rectPath(20, 0, 5, 5)};
    Paths slow;
    MinkowskiSum_slow(pattern, paths, slow, true);
    Paths reference;
    ClipperLib::MinkowskiSum(pattern, paths, reference, true);
    EXPECT_EQ(xorArea(slow, reference), 0.0);
    EXPECT_DOUBLE_EQ(filledArea(slow), double((12 * 12 + 7 * 7) * kUnit * kUnit));

    // The one-path sum without the path's inside: a ring.
    Paths ring;
    MinkowskiSum(pattern, paths[0], ring, true, onThePool());
    EXPECT_DOUBLE_EQ(filledArea(ring), double((12 * 12 - 8 * 8) * kUnit * kUnit));

    MinkowskiSum_slow(pattern, Paths{}, slow, true);
    EXPECT_TRUE(slow.empty());
}

} // namespace
