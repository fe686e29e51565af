#include "packer/PackerHelper.h"
#include "packer/PoolExecutor.h"

#include "PathTestSupport.h"

#include "geometry/ClipperHelper.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <random>

using namespace vx;

using namespace packertest;

namespace {

// A 10 x 5 pixel rectangle turned around, and a sprite of concave and holed shapes for the grid tests,
// all in packing units.
Path lShape(cInt x, cInt y, cInt size, cInt arm)
{
    return scaled(Path{{x, y},
                       {x + arm, y},
                       {x + arm, y + size - arm},
                       {x + size, y + size - arm},
                       {x + size, y + size},
                       {x, y + size}});
}

Path triangle(cInt x, cInt y, cInt w, cInt h)
{
    return scaled(Path{{x, y}, {x + w, y + h}, {x, y + h}});
}

double overlap(const Paths& a, const Paths& b)
{
    return resultArea(ClipperLib::ctIntersection, a, b, ClipperLib::pftPositive);
}

// Samples translations at half pixels from `from` to `to` (so that most lie off every outline) and, at
// each sample off the region's outline, expects it inside the region exactly when `holds` is true of
// the sprite moved there.
template <typename Predicate>
void expectRegionOnGrid(const Paths& sprite, const Paths& region, cInt from, cInt to, Predicate holds)
{
    int inside = 0;
    for (cInt y = from; y < to; ++y) {
        for (cInt x = from; x < to; ++x) {
            const IntPoint t(x * kUnit + kUnit / 2, y * kUnit + kUnit / 2);
            const int in = pointInPaths(t, region);
            if (in < 0)
                continue;
            EXPECT_EQ(in == 1, holds(translated(sprite, t.X, t.Y))) << "translation " << t.X << "," << t.Y;
            inside += in;
        }
    }
    EXPECT_GT(inside, 0);
}

// Inner-fit region: the moved sprite lies inside the polygon.
void expectInnerFitRegion(const Paths& sprite, const Path& polygon, const Paths& region, cInt from, cInt to)
{
    const double spriteArea = filledArea(sprite);
    expectRegionOnGrid(sprite, region, from, to,
                       [&](const Paths& moved) { return overlap(moved, Paths{polygon}) == spriteArea; });
}

// No-fit polygon: the outline of some sprite path meets the obstacle's outline, that is the two overlap
// without one holding the other; with `overlapOnly`, simply the sprite overlaps the obstacle.
void expectNoFitPolygon(const Paths& sprite, const Path& obstacle, const Paths& nfp, cInt from, cInt to,
                        bool overlapOnly)
{
    const double obstacleArea = filledArea(Paths{obstacle});
    expectRegionOnGrid(sprite, nfp, from, to, [&](const Paths& moved) {
        if (overlapOnly)
            return overlap(moved, Paths{obstacle}) > 0;
        bool meets = false;
        for (Path path : moved) {
            if (!ClipperLib::Orientation(path))
                ClipperLib::ReversePath(path);
            const double common = overlap(Paths{path}, Paths{obstacle});
            meets = meets || (common > 0 && common < obstacleArea && common < ClipperLib::Area(path));
        }
        return meets;
    });
}

TEST(PackerHelper, ShapesBecomeOuterPathsFollowedByTheirHoles)
{
    const GPolygon outer{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const GPolygon hole = GPolygon{{2, 2}, {4, 2}, {4, 4}, {2, 4}}.reversed();
    ShapeWithHoles withoutOuter;
    withoutOuter.addHole(hole);
    const ShapeList shapes(QList<ShapeWithHoles>{ShapeWithHoles(outer, {hole}, QSize(16, 16)), withoutOuter,
                                                 ShapeWithHoles(outer, {}, QSize(16, 16))});

    Paths one;
    PackerHelper::addShapesWithHolesToPaths(shapes, one, one);
    ASSERT_EQ(one.size(), 4u);
    EXPECT_EQ(one[0], rectPath(0, 0, 10, 10));
    EXPECT_EQ(one[1], reversed(rectPath(2, 2, 2, 2)));
    EXPECT_EQ(one[2], one[1]); // the shape without outer polygon still gives its hole
    EXPECT_EQ(one[3], one[0]);
    EXPECT_TRUE(ClipperLib::Orientation(one[0]));
    EXPECT_FALSE(ClipperLib::Orientation(one[1]));

    Paths outers;
    Paths holes;
    PackerHelper::addShapesWithHolesToPaths(shapes, outers, holes);
    EXPECT_EQ(outers.size(), 2u);
    EXPECT_EQ(holes.size(), 2u);
}

TEST(PackerHelper, HolesBecomePolygonsAndOuterPathsAreDropped)
{
    const Path flat{{0, 0}, {10, 0}, {20, 0}};
    Paths out{rectPath(50, 50, 1, 1)};
    PackerHelper::appendHolesAsPolygons(Paths{rectPath(0, 0, 5, 5), reversed(rectPath(1, 1, 2, 2)), flat}, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1], rectPath(1, 1, 2, 2));
}

// A lattice's holes narrower than twice the padding close when it is grown; left out of the offset,
// they change nothing of what it gives. Holes that stay open, and one on the lowest row, are kept.
TEST(PackerHelper, HolesThatAGrowingClosesAreLeftOutAndTheGrownRegionIsTheSame)
{
    Paths lattice{rectPath(0, 0, 100, 60)};
    for (int x = 2; x < 90; x += 8)
        lattice.push_back(reversed(rectPath(x, 2, 5, 5 + x % 3)));
    lattice.push_back(reversed(rectPath(10, 20, 30, 20)));
    lattice.push_back(reversed(rectPath(60, 50, 4, 10)));
    const Paths kept = PackerHelper::withoutClosingHoles(lattice, 3.0 * kUnit);
    EXPECT_EQ(kept, (Paths{lattice.front(), lattice.at(lattice.size() - 2), lattice.back()}));
    for (const ClipperLib::JoinType join : {ClipperLib::jtSquare, ClipperLib::jtMiter}) {
        Paths whole;
        Paths fewer;
        ClipperHelper::offsetPaths(lattice, whole, 3, join, 2.0);
        ClipperHelper::offsetPaths(kept, fewer, 3, join, 2.0);
        EXPECT_EQ(fewer, whole) << join;
    }
}

TEST(PackerHelper, TouchingIsNoIntersection)
{
    const Paths square{rectPath(0, 0, 10, 10)};
    const Paths ring{rectPath(0, 0, 10, 10), reversed(rectPath(1, 1, 5, 5))};
    const struct
    {
        const char* name;
        Paths a;
        Path b;
        bool intersects;
    } cases[] = {
        {"shared edge", square, rectPath(10, 0, 10, 10), false},
        {"shared corner", square, rectPath(10, 10, 5, 5), false},
        {"one pixel deep", square, rectPath(9, 0, 10, 10), true},
        {"a sliver of 1e-4 square pixels", square, Path{{99999, 0}, {200000, 0}, {200000, 1}, {99999, 1}}, false},
        {"inside", square, rectPath(2, 2, 2, 2), true},
        {"inside a hole", ring, rectPath(2, 2, 2, 2), false},
        {"across a hole's edge", ring, rectPath(5, 2, 2, 2), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PackerHelper::doesIntersect(c.a, Paths{c.b}), c.intersects);
        EXPECT_EQ(PackerHelper::doesIntersect(c.b, c.a), c.intersects);
    }
    EXPECT_EQ(ClipperHelper::overlappingArea(square, Paths{rectPath(10, 0, 10, 10)}), 0.0);
}

TEST(PackerHelper, QuarterTurnsOfPaths)
{
    const Paths square{rectPath(0, 0, 1, 1)};
    const Path turned90{{0, 0}, {0, kUnit}, {-kUnit, kUnit}, {-kUnit, 0}};
    const Path turned180{{0, 0}, {-kUnit, 0}, {-kUnit, -kUnit}, {0, -kUnit}};
    const Path turned270{{0, 0}, {0, -kUnit}, {kUnit, -kUnit}, {kUnit, 0}};
    const struct
    {
        int angle;
        Path expected;
    } cases[] = {{0, square[0]},   {90, turned90},   {180, turned180},  {270, turned270}, {-90, turned270},
                 {-270, turned90}, {360, square[0]}, {-360, square[0]}, {450, turned90}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        Paths out{rectPath(5, 5, 5, 5), rectPath(6, 6, 6, 6)};
        PackerHelper::rotatePaths(square, c.angle, out);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0], c.expected);
        EXPECT_EQ(ClipperLib::Orientation(out[0]), true);
    }
    for (const int angle : {45, 1, -450, 100}) {
        SCOPED_TRACE(angle);
        Paths out;
        PackerHelper::rotatePaths(Paths{square[0], square[0]}, angle, out);
        EXPECT_EQ(out, Paths(2));
    }
}

TEST(PackerHelper, FourQuarterTurnsGiveTheOriginalAndBoxesTurnWithTheirPaths)
{
    std::mt19937 random(4);
    std::uniform_int_distribution<int> coordinate(-300, 300);
    std::uniform_int_distribution<int> extent(1, 120);
    for (int i = 0; i < 50; ++i) {
        const Paths paths{starPath(random, 9, coordinate(random) * double(kUnit), coordinate(random) * double(kUnit),
                                   5.0 * kUnit, 50.0 * kUnit),
                          rectPath(coordinate(random), coordinate(random), extent(random), extent(random))};
        for (const int step : {90, -90, 180, 270}) {
            Paths turned = paths;
            for (int k = 0; k < 4; ++k)
                PackerHelper::rotatePaths(turned, step, turned);
            EXPECT_EQ(turned, paths);
        }

        const Paths rect{paths[1]};
        const QRect box = ClipperHelper::AABB(rect);
        QRect turnedBox = box;
        for (const int angle : {90, 180, 270, -90}) {
            Paths turned;
            PackerHelper::rotatePaths(rect, angle, turned);
            EXPECT_EQ(PackerHelper::rotateBox(box, angle), ClipperHelper::AABB(turned)) << angle;
        }
        for (int k = 0; k < 4; ++k)
            turnedBox = PackerHelper::rotateBox(turnedBox, 90);
        EXPECT_EQ(turnedBox, box);
    }
}

TEST(PackerHelper, QuarterTurnsOfPixelBoxes)
{
    const QRect box(QPoint(0, 0), QPoint(9, 4));
    EXPECT_EQ(PackerHelper::rotateBox(box, 0), box);
    EXPECT_EQ(PackerHelper::rotateBox(box, 90), QRect(QPoint(-5, 0), QPoint(-1, 9)));
    EXPECT_EQ(PackerHelper::rotateBox(box, 180), QRect(QPoint(-10, -5), QPoint(-1, -1)));
    EXPECT_EQ(PackerHelper::rotateBox(box, 270), QRect(QPoint(0, -10), QPoint(4, -1)));
    EXPECT_EQ(PackerHelper::rotateBox(box, -90), PackerHelper::rotateBox(box, 270));
    EXPECT_EQ(PackerHelper::rotateBox(box, 30), QRect());
    EXPECT_EQ(PackerHelper::rotateBox(box, -450), QRect());
}

TEST(PackerHelper, SquareInSquareFitsAtTheTranslationsOfTheRemainingSpace)
{
    Paths out{rectPath(-5, -5, 1, 1)};
    PackerHelper::possiblePlacementsInPolygon(rectPath(0, 0, 40, 40), rectPath(0, 0, 100, 100), out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(xorArea(Paths{out[1]}, Paths{rectPath(0, 0, 60, 60)}), 0.0);
    EXPECT_TRUE(ClipperLib::Orientation(out[1]));

    // A region too small for the sprite, in either form.
    Paths none;
    PackerHelper::possiblePlacementsInPolygon(rectPath(0, 0, 40, 40), rectPath(0, 0, 30, 100), none);
    EXPECT_TRUE(none.empty());
    none = {rectPath(0, 0, 1, 1)};
    PackerHelper::possiblePlacementsInPolygon(Paths{rectPath(0, 0, 40, 40)}, rectPath(0, 0, 30, 100), none);
    EXPECT_TRUE(none.empty());
    none = {rectPath(0, 0, 1, 1)};
    PackerHelper::possiblePlacementsInPolygon(Paths{rectPath(0, 0, 40, 40), reversed(rectPath(10, 10, 5, 5))},
                                              rectPath(0, 0, 30, 100), none);
    EXPECT_TRUE(none.empty());
    none = {rectPath(0, 0, 1, 1)};
    PackerHelper::possiblePlacementsInPolygon(Paths{}, rectPath(0, 0, 30, 100), none);
    EXPECT_TRUE(none.empty());
}

TEST(PackerHelper, InnerFitRegionsMatchBruteForce)
{
    const Path region = lShape(0, 0, 60, 24);
    const struct
    {
        const char* name;
        Paths sprite;
    } cases[] = {
        {"square", {rectPath(0, 0, 10, 10)}},
        {"triangle", {triangle(0, 0, 20, 12)}},
        {"L shape", {lShape(0, 0, 18, 6)}},
        {"ring", {rectPath(0, 0, 14, 14), reversed(rectPath(4, 4, 6, 6))}},
        {"sprite off the origin", {triangle(-7, 3, 9, 16)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Paths result;
        PackerHelper::possiblePlacementsInPolygon(c.sprite, region, result);
        expectInnerFitRegion(c.sprite, region, result, -10, 70);
    }
}

TEST(PackerHelper, NoFitPolygonsMatchBruteForce)
{
    const struct
    {
        const char* name;
        Paths sprite;
        Path obstacle;
        bool overlapOnly;
    } cases[] = {
        // Neither can hold the other: the no-fit polygon is exactly the set of overlapping translations.
        {"square and square", {rectPath(0, 0, 10, 10)}, rectPath(20, 20, 12, 8), true},
        {"triangle and L shape", {triangle(0, 0, 20, 14)}, lShape(20, 20, 20, 6), true},
        {"L shape and thinner L shape", {lShape(0, 0, 16, 5)}, lShape(20, 15, 18, 4), true},
        {"ring and rectangle",
         {rectPath(0, 0, 14, 14), reversed(rectPath(4, 4, 6, 6))},
         rectPath(20, 20, 12, 20),
         true},
        // A sprite that fits inside the obstacle, and a ring whose hole the obstacle fits in: only the
        // translations at which outlines meet are covered.
        {"small square in large L", {rectPath(0, 0, 4, 4)}, lShape(20, 20, 30, 12), false},
        {"ring around small square",
         {rectPath(0, 0, 20, 20), reversed(rectPath(4, 4, 12, 12))},
         rectPath(30, 30, 5, 5),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Paths nfp;
        PackerHelper::nonFitPolygon(c.sprite, c.obstacle, nfp);
        expectNoFitPolygon(c.sprite, c.obstacle, nfp, -5, 60, c.overlapOnly);
    }
}

TEST(PackerHelper, NoFitPolygonsAndInnerFitRegionsAreTheSameOnAnyNumberOfThreads)
{
    std::mt19937 random(7);
    const Paths sprite{starPath(random, 40, 0, 0, 10 * kUnit, 30 * kUnit), reversed(rectPath(-3, -3, 6, 6))};
    const Path block = starPath(random, 300, 400 * kUnit, 400 * kUnit, 250 * kUnit, 380 * kUnit);
    const int saved = QThreadPool::globalInstance()->maxThreadCount();
    PoolExecutor onThePool;
    Paths nfpReference;
    Paths ifpReference;
    // Zero: on this thread alone.
    for (const int threads : {0, 1, 2, 8}) {
        QThreadPool::globalInstance()->setMaxThreadCount(std::max(1, threads));
        SearchExecutor& executor = threads == 0 ? SearchExecutor::inlineExecutor() : onThePool;
        Paths nfp;
        Paths ifp;
        PackerHelper::nonFitPolygon(sprite, block, nfp, executor);
        PackerHelper::possiblePlacementsInPolygon(sprite, block, ifp, nullptr, executor);
        if (threads == 0) {
            nfpReference = nfp;
            ifpReference = ifp;
            EXPECT_FALSE(nfp.empty());
            EXPECT_FALSE(ifp.empty());
        }
        EXPECT_EQ(nfp, nfpReference) << threads;
        EXPECT_EQ(ifp, ifpReference) << threads;
    }
    QThreadPool::globalInstance()->setMaxThreadCount(saved);
}

TEST(SimplifyFreePolygon, IslandsComeBeforeTheOuterPathAroundThem)
{
    // An outer square with a hole holding an island, and a second square beside it.
    ClipperLib::Clipper clipper;
    clipper.AddPaths(Paths{rectPath(0, 0, 100, 100), reversed(rectPath(20, 20, 60, 60)), rectPath(40, 40, 20, 20),
                           rectPath(200, 0, 10, 10)},
                     ClipperLib::ptSubject, true);
    ClipperLib::PolyTree tree;
    clipper.Execute(ClipperLib::ctUnion, tree, ClipperLib::pftPositive, ClipperLib::pftPositive);

    QList<Paths> groups{Paths{rectPath(1, 1, 1, 1)}};
    SimplifyFreePolygon(256, 256).simplify(tree, groups);
    ASSERT_EQ(groups.size(), 4);
    QList<double> areas;
    for (const Paths& group : groups)
        areas.append(filledArea(group) / double(kUnit * kUnit));
    // Clipper orders the top-level squares by itself; the island always precedes its surrounding square.
    const qsizetype outerIndex = areas.indexOf(100.0 * 100 - 60 * 60);
    const qsizetype islandIndex = areas.indexOf(20.0 * 20);
    ASSERT_GE(outerIndex, 1);
    ASSERT_GE(islandIndex, 1);
    EXPECT_LT(islandIndex, outerIndex);
    EXPECT_EQ(groups[outerIndex].size(), 2u);
    EXPECT_EQ(groups[islandIndex].size(), 1u);

    ClipperLib::PolyTree empty;
    QList<Paths> none;
    SimplifyFreePolygon(256, 256).simplify(empty, none);
    EXPECT_TRUE(none.isEmpty());
}

TEST(SimplifyFreePolygon, EmptyContoursAndGroupsAreDropped)
{
    QList<Paths> groups{Paths{Path{}, rectPath(0, 0, 2, 2), Path{}, rectPath(5, 5, 1, 1)}, Paths{Path{}}, Paths{}};
    QList<Paths> out;
    SimplifyFreePolygon(10, 10).appendOptimizedPaths(groups, out);
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out[0], (Paths{rectPath(0, 0, 2, 2), rectPath(5, 5, 1, 1)}));
}

// A free region of 120 x 120 pixels whose lower left half is cut off by a staircase of one-pixel steps,
// and the same staircase triangle as a hole of a larger region: the reduction leaves few vertices and
// never adds free space, so the outline shrinks and the hole grows.
TEST(SimplifyFreePolygon, ReducedFreeOutlinesAndHolesGiveUpSpaceButNeverGainIt)
{
    Path stairs{{0, 0}, {120, 0}, {120, 120}};
    for (cInt i = 120; i > 0; --i) {
        stairs.push_back({i - 1, i});
        if (i > 1)
            stairs.push_back({i - 1, i - 1});
    }
    stairs = scaled(stairs);
    ASSERT_TRUE(ClipperLib::Orientation(stairs));
    const Paths cases[] = {
        {stairs},
        {rectPath(-10, -10, 140, 140), reversed(stairs)},
    };
    const SimplifyFreePolygon simplifier(256, 256);
    for (const Paths& free : cases) {
        SCOPED_TRACE(free.size());
        Paths reduced = free;
        simplifier.optimizePath(free.back(), reduced.back());
        EXPECT_EQ(ClipperLib::Orientation(reduced.back()), ClipperLib::Orientation(free.back()));
        EXPECT_LT(reduced.back().size(), 10u);
        EXPECT_EQ(resultArea(ClipperLib::ctDifference, reduced, free, ClipperLib::pftPositive), 0.0);
        const double lost = resultArea(ClipperLib::ctDifference, free, reduced, ClipperLib::pftPositive);
        EXPECT_GT(lost, 0.0);
        EXPECT_LT(lost, 0.02 * filledArea(free));
    }
}

} // namespace

// The disk tests that let the packer pass over blocks without a Minkowski difference: an answer on the
// wrong side would drop placements that exist.
TEST(PackerHelper, DiskTestsBoundTheLargestDiskOfARegionFromBothSides)
{
    const double tolerance = PackerHelper::kErosionArcTolerance;
    // In a corner of a band w wide around a convex corner, the disk touching both outer sides and the
    // corner point has the radius w sqrt2 / (1 + sqrt2), more than w / 2.
    const double corner = std::sqrt(2.0) / (1.0 + std::sqrt(2.0));
    const struct
    {
        const char* name;
        Paths region;
        double largest; // units
    } cases[] = {
        {"rectangle 20 x 10", {rectPath(0, 0, 20, 10)}, 5.0 * kUnit},
        {"ring 10 wide around a hole",
         {rectPath(0, 0, 30, 30), reversed(rectPath(10, 10, 10, 10))},
         10.0 * corner * kUnit},
        {"thin L", {lShape(0, 0, 40, 6)}, 6.0 * corner * kUnit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(PackerHelper::holdsNoDisk(c.region, c.largest - 1.0));
        EXPECT_TRUE(PackerHelper::holdsNoDisk(c.region, c.largest + 2.0 * tolerance));
        const double radius = PackerHelper::inscribedRadius(c.region);
        EXPECT_LE(radius, c.largest + tolerance); // the chords let the erosion reach a little further
        EXPECT_GE(radius, c.largest - 2.0 * tolerance);
    }
    EXPECT_EQ(PackerHelper::inscribedRadius(Paths{}), 0.0);
}

// The overlap tests cut the placed outlines down to what lies around the sprite: any region inside the
// box must come out the same, holes and concave outlines included.
TEST(PackerHelper, CuttingFarChainsKeepsEveryOverlapInsideTheBox)
{
    std::mt19937 random(20261212);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const Paths placed{starPath(random, 120, 50.0 * kUnit, 50.0 * kUnit, 15.0 * kUnit, 45.0 * kUnit),
                           reversed(starPath(random, 40, 50.0 * kUnit, 50.0 * kUnit, 4.0 * kUnit, 12.0 * kUnit))};
        const Paths sprite{starPath(random, 30, (20.0 + round * 1.5) * kUnit, 45.0 * kUnit, 3.0 * kUnit, 9.0 * kUnit)};
        const Paths cut = PackerHelper::withoutFarChains(placed, PackerHelper::unitBounds(sprite));
        EXPECT_DOUBLE_EQ(overlap(sprite, cut), overlap(sprite, placed));
        EXPECT_EQ(PackerHelper::overlapsMoreThanATrace(sprite, cut),
                  PackerHelper::overlapsMoreThanATrace(sprite, placed));
        EXPECT_LT(ClipperHelper::vertexCount(cut), ClipperHelper::vertexCount(placed));
    }
}

// The vertex blocks let the walk pass over runs of vertices beyond the same sides of the box at once: it
// must keep exactly the vertices the plain walk keeps, for boxes inside, across and beside the path.
TEST(PackerHelper, CuttingFarChainsByBlocksKeepsTheSameVertices)
{
    std::mt19937 random(20261214);
    std::uniform_int_distribution<cInt> corner(-90 * kUnit, 90 * kUnit);
    std::uniform_int_distribution<cInt> size(0, 50 * kUnit);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const Path path = starPath(random, 5 + round % 9 * 25, 0.0, 0.0, 10.0 * kUnit, 60.0 * kUnit);
        const VertexBlocks blocks(path);
        const cInt left = corner(random);
        const cInt top = corner(random);
        const ClipperLib::IntRect box{left, top, left + size(random), top + size(random)};
        Path plain;
        Path byBlocks;
        PackerHelper::forEachNearVertex(path, box, [&plain](const IntPoint& p) { plain.push_back(p); });
        PackerHelper::forEachNearVertex(path, blocks, box, [&byBlocks](const IntPoint& p) { byBlocks.push_back(p); });
        EXPECT_EQ(byBlocks, plain);
    }
}

// The near test measures only the edges whose boxes come that near, and answers as the whole distance.
TEST(PackerHelper, WithinDistanceAnswersAsTheDistanceToTheOutline)
{
    std::mt19937 random(17);
    const Path path = starPath(random, 200, 0, 0, 20 * kUnit, 60 * kUnit);
    std::uniform_int_distribution<cInt> coordinate(-70 * kUnit, 70 * kUnit);
    std::uniform_int_distribution<cInt> jitter(-120, 120);
    int near = 0;
    for (int i = 0; i < 2000; ++i) {
        // Half of the points just beside a vertex, where the answer turns.
        const IntPoint& vertex = path[std::size_t(i) % path.size()];
        const IntPoint p = i % 2 == 0 ? IntPoint(coordinate(random), coordinate(random))
                                      : IntPoint(vertex.X + jitter(random), vertex.Y + jitter(random));
        for (const cInt distance : {cInt(0), cInt(10), cInt(100), cInt(5 * kUnit)}) {
            const bool within = PackerHelper::withinDistance(p, path, distance);
            EXPECT_EQ(within, PackerHelper::distanceToOutline(p, path) <= double(distance)) << p.X << "," << p.Y;
            near += within ? 1 : 0;
        }
    }
    EXPECT_GT(near, 500);
}

// The banded outline answers every point as Clipper and the whole-outline measure do: points anywhere,
// on vertices and edges (Clipper's -1), just beside vertices, on outlines with horizontal and vertical
// runs and with spikes that fold back on themselves.
TEST(PackerHelper, EdgeBandsAnswerAsTheWholeOutline)
{
    std::mt19937 random(20261214);
    const Path staircase = scaled(Path{{0, 0}, {8, 0}, {8, 3}, {5, 3}, {5, 6}, {9, 6}, {9, 9}, {2, 9}, {2, 5}, {0, 5}});
    const Path spiked = scaled(Path{{0, 0}, {6, 0}, {6, 3}, {12, 3}, {6, 3}, {6, 6}, {0, 6}});
    const std::vector<Path> paths{starPath(random, 200, 0, 0, 20 * kUnit, 60 * kUnit),
                                  reversed(starPath(random, 7, 0, 0, 5 * kUnit, 9 * kUnit)),
                                  staircase,
                                  spiked,
                                  scaled(Path{{0, 0}, {4, 4}}),
                                  rectPath(0, 0, 0, 0)};
    std::uniform_int_distribution<cInt> coordinate(-70 * kUnit, 70 * kUnit);
    std::uniform_int_distribution<cInt> jitter(-12, 12);
    std::uniform_int_distribution<int> kind(0, 3);
    for (std::size_t p = 0; p < paths.size(); ++p) {
        SCOPED_TRACE(p);
        const Path& path = paths[p];
        const EdgeBands bands(path);
        for (int i = 0; i < 4000; ++i) {
            const IntPoint& a = path[std::size_t(i) % path.size()];
            const IntPoint& b = path[std::size_t(i + 1) % path.size()];
            IntPoint point;
            switch (kind(random)) {
            case 0:
                point = IntPoint(coordinate(random) / (p == 0 ? 1 : 5), coordinate(random) / (p == 0 ? 1 : 5));
                break;
            case 1:
                point = a;
                break;
            case 2:
                point = IntPoint(a.X + (b.X - a.X) / 2, a.Y + (b.Y - a.Y) / 2);
                break;
            default:
                point = IntPoint(a.X + jitter(random), a.Y + jitter(random));
                break;
            }
            ASSERT_EQ(bands.pointInPolygon(point, path), ClipperLib::PointInPolygon(point, path))
                << point.X << "," << point.Y;
            for (const cInt distance : {cInt(0), cInt(10), cInt(3 * kUnit)})
                ASSERT_EQ(bands.withinDistance(point, path, distance),
                          PackerHelper::withinDistance(point, path, distance))
                    << point.X << "," << point.Y << " within " << distance;
        }
    }
}
