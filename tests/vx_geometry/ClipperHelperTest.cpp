#include "geometry/ClipperHelper.h"
#include "geometry/LineHelper.h"

#include "GeometryPrinters.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/core/GDebug.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

using namespace vx;

using ClipperLib::IntPoint;
using ClipperLib::Path;
using ClipperLib::Paths;

namespace ClipperLib {
// Readable failure messages for paths.
inline void PrintTo(const IntPoint& p, std::ostream* os)
{
    *os << "(" << p.X << "," << p.Y << ")";
}
} // namespace ClipperLib

namespace {

constexpr int kScale = ClipperHelper::kPixelScale;

GPolygon square(int x, int y, int side)
{
    return GPolygon{{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
}

Path pixelRect(int x, int y, int w, int h)
{
    Path path;
    ClipperHelper::createRect(path, x, y, w, h);
    return path;
}

// Outlines compared independently of the vertex Clipper starts them at.
QList<GPolygon> sorted(QList<GPolygon> polygons)
{
    for (GPolygon& p : polygons)
        p = ShapeWithHoles::sortPolygon(p);
    return polygons;
}

TEST(ClipperHelper, PathToPolygonRoundsHalfAwayFromZero)
{
    const struct
    {
        ClipperLib::cInt value;
        int scale;
        int expected;
    } cases[] = {
        {4999, kScale, 0},
        {5000, kScale, 1},
        {14999, kScale, 1},
        {15000, kScale, 2},
        {-4999, kScale, 0},
        {-5000, kScale, -1},
        {-15000, kScale, -2},
        {-14999, kScale, -1},
        {7, 1, 7},
        {-7, 1, -7},
        {5, 2, 3},
        {-5, 2, -3},
        {5368709120000LL, kScale, kMaxCoordinate},
        {-5368709120000LL, kScale, -kMaxCoordinate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " / " << c.scale);
        const GPolygon p = ClipperHelper::path2Polygon(Path{{c.value, -c.value}}, c.scale);
        ASSERT_EQ(p.size(), 1);
        EXPECT_EQ(p.first(), QPoint(c.expected, -c.expected));
    }
}

TEST(ClipperHelper, PathToPolygonRefusesWhatDoesNotFit)
{
    // Narrowing to 32 bits would wrap 2^32 to 0; the supported range ends at kMaxCoordinate anyway.
    EXPECT_THROW(ClipperHelper::path2Polygon(Path{{ClipperLib::cInt(1) << 32, 0}}, 1), Error);
    EXPECT_THROW(ClipperHelper::path2Polygon(Path{{0, kMaxCoordinate + 1LL}}, 1), Error);
    EXPECT_THROW(ClipperHelper::path2Polygon(Path{{0, (kMaxCoordinate + 1LL) * kScale}}, kScale), Error);
}

TEST(ClipperHelper, ConversionsRoundTripAndKeepOrder)
{
    const QList<GPolygon> polygons{square(0, 0, 3), GPolygon{}, GPolygon{{-4, 5}, {6, -7}, {1, 1}}};
    Paths paths{Path{{1, 1}}, Path{}, Path{}, Path{}};
    ClipperHelper::polygonList2Paths(polygons, paths, kScale);
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[2], (Path{{-40000, 50000}, {60000, -70000}, {10000, 10000}}));
    EXPECT_EQ(ClipperHelper::paths2PolygonList(paths, kScale), polygons);

    Path path{{9, 9}};
    ClipperHelper::polygon2Path(square(1, 2, 1), path, 1);
    EXPECT_EQ(path, (Path{{1, 2}, {2, 2}, {2, 3}, {1, 3}}));
    EXPECT_EQ(ClipperHelper::vertexCount(paths), 7);
}

TEST(ClipperHelper, RoundToScaleFactor)
{
    const struct
    {
        ClipperLib::cInt value;
        ClipperLib::cInt expected;
    } cases[] = {{4999, 0},       {5000, 10000},    {15000, 20000}, {-4999, 0},
                 {-5000, -10000}, {-15000, -20000}, {20000, 20000}};
    for (const auto& c : cases) {
        Paths paths{Path{{c.value, c.value}}};
        ClipperHelper::roundToScaleFactor(paths);
        EXPECT_EQ(paths[0][0], (IntPoint{c.expected, c.expected})) << c.value;
    }
}

TEST(ClipperHelper, BoundingBoxes)
{
    EXPECT_EQ(ClipperHelper::AABB(Path{{5000, 5000}, {25000, 15000}}), QRect(0, 0, 2, 1));
    // Width from the exact minimum: 0.5 .. 2.0 px spans 1.5 px, rounded up to 2, while x is floored to 0.
    EXPECT_EQ(ClipperHelper::AABB(Path{{5000, -5000}, {20000, 0}}), QRect(0, -1, 2, 1));
    EXPECT_EQ(ClipperHelper::AABB(Path{}), QRect(0, 0, 0, 0));
    EXPECT_EQ(ClipperHelper::AABB(Paths{}), QRect(0, 0, 0, 0));
    EXPECT_EQ(ClipperHelper::AABB(Paths{pixelRect(0, 0, 2, 2), Path{}, pixelRect(5, 6, 1, 1)}), QRect(0, 0, 6, 7));
}

TEST(ClipperHelper, RectanglesAndAreas)
{
    EXPECT_EQ(pixelRect(1, 2, 3, 4), (Path{{10000, 20000}, {40000, 20000}, {40000, 60000}, {10000, 60000}}));
    // x + width passes 2^31: the sum must not wrap before scaling.
    const Path wide = pixelRect(2147483000, 0, 1000, 1);
    EXPECT_EQ(wide[1].X, (2147483000LL + 1000) * kScale);

    Paths shapes{pixelRect(0, 0, 4, 4), pixelRect(1, 1, 2, 2)};
    ClipperHelper::makeClockwise(shapes[0]);
    std::reverse(shapes[1].begin(), shapes[1].end());
    EXPECT_DOUBLE_EQ(ClipperHelper::areaForPaths(shapes), 12.0);
    ClipperHelper::makeClockwise(shapes[1]);
    EXPECT_TRUE(ClipperLib::Orientation(shapes[1]));
    EXPECT_DOUBLE_EQ(ClipperHelper::areaForPaths(shapes), 20.0);

    EXPECT_DOUBLE_EQ(ClipperHelper::overlappingArea({pixelRect(0, 0, 4, 4)}, {pixelRect(2, 3, 4, 4)}), 2.0);
    EXPECT_DOUBLE_EQ(ClipperHelper::overlappingArea({pixelRect(0, 0, 4, 4)}, {pixelRect(4, 0, 4, 4)}), 0.0);

    Paths moved{pixelRect(0, 0, 1, 1)};
    ClipperHelper::translatePaths(moved, IntPoint{30000, -10000});
    EXPECT_EQ(moved[0], pixelRect(3, -1, 1, 1));
}

TEST(ClipperHelper, Differences)
{
    const Paths big{pixelRect(0, 0, 4, 4)};
    const Path middle = pixelRect(1, 1, 2, 2);
    Paths paths;
    ClipperHelper::calculatePathDifference(big, middle, paths);
    EXPECT_DOUBLE_EQ(ClipperHelper::areaForPaths(paths), 12.0);
    ClipperHelper::calculatePathDifference(big, Paths{middle}, paths);
    EXPECT_DOUBLE_EQ(ClipperHelper::areaForPaths(paths), 12.0);

    ClipperLib::PolyTree tree;
    ClipperHelper::calculatePathDifference(big, Paths{middle}, tree);
    const QList<ShapeWithHoles> shapes = ClipperHelper::polyTreeToShapeList(tree, QSize(8, 8));
    ASSERT_EQ(shapes.size(), 1);
    EXPECT_EQ(shapes[0].holeList().size(), 1);
    EXPECT_EQ(shapes[0].areaTimes2(), 24);
    EXPECT_EQ(shapes[0].imageSize(), QSize(8, 8));

    Paths intersection;
    ClipperHelper::calculatePathIntersection(big, Paths{middle}, intersection);
    EXPECT_DOUBLE_EQ(ClipperHelper::areaForPaths(intersection), 4.0);
}

TEST(ClipperHelper, PixelOffsets)
{
    const Path rect = pixelRect(0, 0, 2, 3);
    Paths result;
    ClipperHelper::offsetPath(rect, result, 1, ClipperLib::jtMiter, 2.0);
    EXPECT_DOUBLE_EQ(ClipperHelper::areaForPaths(result), 4.0 * 5.0);
    ClipperHelper::offsetPaths(Paths{rect}, result, -1, ClipperLib::jtSquare, 2.0);
    EXPECT_DOUBLE_EQ(ClipperHelper::areaForPaths(result), 0.0);
    ClipperHelper::offsetPathsDouble(Paths{rect}, result, 0.5, ClipperLib::jtMiter, 2.0);
    EXPECT_DOUBLE_EQ(ClipperHelper::areaForPaths(result), 3.0 * 4.0);

    // Zero copies the input untouched, overlaps and all; only the tree form runs the offset (a union).
    const Paths overlapping{rect, pixelRect(1, 0, 2, 3)};
    ClipperHelper::offsetPath(rect, result, 0, ClipperLib::jtMiter, 2.0);
    EXPECT_EQ(result, Paths{rect});
    ClipperHelper::offsetPaths(overlapping, result, 0, ClipperLib::jtMiter, 2.0);
    EXPECT_EQ(result, overlapping);
    ClipperHelper::offsetPathsDouble(overlapping, result, 0.0, ClipperLib::jtMiter, 2.0);
    EXPECT_EQ(result, overlapping);
    ClipperLib::PolyTree tree;
    ClipperHelper::offsetPaths(overlapping, tree, 0, ClipperLib::jtMiter, 2.0);
    ASSERT_EQ(tree.ChildCount(), 1);
    EXPECT_DOUBLE_EQ(ClipperLib::Area(tree.Childs[0]->Contour) / (double(kScale) * kScale), 9.0);
}

TEST(ClipperHelper, OffsetPolygonOnMergeGrid)
{
    const GPolygon triangle{{0, 0}, {10, 0}, {0, 10}};
    EXPECT_EQ(ClipperHelper::offsetPolygon(triangle, 0, 2), QList<GPolygon>{triangle});
    const QList<GPolygon> grown = ClipperHelper::offsetPolygon(square(0, 0, 10), 3, 2);
    EXPECT_EQ(sorted(grown), QList<GPolygon>{square(-3, -3, 16)});
    // A counter-clockwise polygon is grown outwards as well and comes back clockwise.
    EXPECT_EQ(sorted(ClipperHelper::offsetPolygon(square(0, 0, 10).reversed(), 3, 2)),
              QList<GPolygon>{square(-3, -3, 16)});
    EXPECT_TRUE(ClipperHelper::offsetPolygon(square(0, 0, 10), -6, 2).isEmpty());
}

TEST(ClipperHelper, PlaceholdersForHorizontalOverlaps)
{
    // Triangles whose only horizontal edge lies on y = 10, below it (clockwise) or above it.
    const auto clockwiseWithTop = [](int left, int right) {
        return Path{{left, 10}, {right, 10}, {(left + right) / 2, 20}};
    };
    const auto counterClockwiseWithTop = [](int left, int right) {
        return Path{{left, 10}, {right, 10}, {(left + right) / 2, 0}};
    };
    const struct
    {
        const char* name;
        Paths paths;
        Paths expected;
    } cases[] = {
        {"overlap", {clockwiseWithTop(0, 10), counterClockwiseWithTop(4, 20)}, {{{6, 8}, {8, 9}, {8, 12}, {6, 11}}}},
        {"touching ends", {clockwiseWithTop(0, 10), clockwiseWithTop(10, 20)}, {}},
        {"overlap of one unit",
         {clockwiseWithTop(0, 10), clockwiseWithTop(9, 20)},
         {{{9, 8}, {10, 9}, {10, 12}, {9, 11}}}},
        {"overlap of three units",
         {clockwiseWithTop(0, 10), clockwiseWithTop(7, 20)},
         {{{7, 8}, {10, 9}, {10, 12}, {7, 11}}}},
        {"hole owns the first edge",
         {counterClockwiseWithTop(0, 10), clockwiseWithTop(4, 20)},
         {{{6, 8}, {6, 11}, {8, 12}, {8, 9}}}},
        {"edge inside another",
         {clockwiseWithTop(0, 30), clockwiseWithTop(10, 15)},
         {{{11, 8}, {14, 9}, {14, 12}, {11, 11}}}},
        {"different rows", {clockwiseWithTop(0, 10), Path{{0, 11}, {10, 11}, {11, 20}}}, {}},
        {"single path", {clockwiseWithTop(0, 10)}, {}},
        {"no paths", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ClipperHelper::placeholdersForHorizontalOverlaps(c.paths), c.expected);
    }

    // Three edges on one row: every overlapping pair gets its placeholder, in sorted order.
    const Paths three{clockwiseWithTop(20, 40), clockwiseWithTop(0, 30), clockwiseWithTop(25, 50)};
    const Paths placeholders = ClipperHelper::placeholdersForHorizontalOverlaps(three);
    ASSERT_EQ(placeholders.size(), 3u);
    EXPECT_EQ(placeholders[0][0], (IntPoint{24, 8})); // 0..30 with 20..40: overlap 20..30
    EXPECT_EQ(placeholders[1][0], (IntPoint{26, 8})); // 0..30 with 25..50: overlap 25..30
    EXPECT_EQ(placeholders[2][0], (IntPoint{31, 8})); // 20..40 with 25..50: overlap 25..40
}

TEST(ClipperHelper, RemoveSelfIntersections)
{
    // A bow tie: two triangles meeting at (5, 5), one of them wound the other way.
    const GPolygon bowTie{{0, 0}, {10, 10}, {10, 0}, {0, 10}};
    const QList<GPolygon> result = ClipperHelper::removeSelfIntersections({bowTie});
    ASSERT_EQ(result.size(), 2);
    for (const GPolygon& p : result) {
        EXPECT_TRUE(p.isClockwise());
        EXPECT_EQ(p.size(), 3);
        EXPECT_EQ(p.areaTimes2(), 50);
    }
    const GPolygon triangle{{0, 0}, {10, 0}, {0, 10}};
    EXPECT_EQ(sorted(ClipperHelper::removeSelfIntersections(
                  {triangle.reversed(), GPolygon{{0, 0}, {5, 0}, {9, 0}}, GPolygon{}})),
              QList<GPolygon>{triangle});
    // A square passing one corner twice keeps its filling.
    const GPolygon twice{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const QList<GPolygon> filled = ClipperHelper::removeSelfIntersections({twice});
    ASSERT_EQ(filled.size(), 1);
    EXPECT_EQ(filled[0].areaTimes2(), 200);
}

// The union of polygons that are shapes of their own.
QList<GPolygon> unionOfEach(const QList<GPolygon>& polygons)
{
    std::vector<int> shapeOf(size_t(polygons.size()));
    std::iota(shapeOf.begin(), shapeOf.end(), 0);
    return ClipperHelper::mergeAndSimplifyPolygons(polygons, shapeOf);
}

TEST(ClipperHelper, MergeAndSimplifyPolygons)
{
    EXPECT_TRUE(unionOfEach({}).isEmpty());
    // A counter-clockwise square subtracts.
    // Side by side: one rectangle (Clipper keeps the vertices where the squares met).
    const QList<GPolygon> merged = unionOfEach({square(0, 0, 10), square(10, 0, 10)});
    ASSERT_EQ(merged.size(), 1);
    EXPECT_EQ(sorted({LineHelper::cleanColinearPoints(merged[0])}),
              QList<GPolygon>({GPolygon{{0, 0}, {20, 0}, {20, 10}, {0, 10}}}));
    const QList<GPolygon> withHole = ClipperHelper::mergeAndSimplifyPolygons(
        {square(0, 0, 30), square(10, 10, 10).reversed()}, {0, 0});
    ASSERT_EQ(withHole.size(), 2);
    qint64 total = 0;
    for (const GPolygon& p : withHole)
        total += p.areaTimes2();
    EXPECT_EQ(total, 2 * (900 - 100));
}

// A face of thousands of corners is made strictly simple without Clipper's pass that compares every
// point with every other: a figure eight of two squares meeting at a corner, each side in 300 steps,
// comes out as two outlines that pass no point twice.
TEST(ClipperHelper, MergeAndSimplifyPolygonsSplitsALongOutlineWhereItTouchesItself)
{
    GPolygon eight;
    const auto side = [&eight](QPoint from, QPoint step) {
        for (int k = 0; k < 300; ++k)
            eight.append(from + k * step);
    };
    side({0, 0}, {2, 0});
    side({600, 0}, {0, 2});
    side({600, 600}, {2, 0});
    side({1200, 600}, {0, 2});
    side({1200, 1200}, {-2, 0});
    side({600, 1200}, {0, -2});
    side({600, 600}, {-2, 0});
    side({0, 600}, {0, -2});
    ASSERT_GE(eight.size(), 2048);
    const QList<GPolygon> merged = ClipperHelper::mergeAndSimplifyPolygons({eight});
    ASSERT_EQ(merged.size(), 2);
    for (const GPolygon& outline : merged) {
        EXPECT_EQ(outline.areaTimes2(), 2 * 600 * 600);
        QList<QPoint> points = outline;
        std::sort(points.begin(), points.end());
        EXPECT_EQ(std::adjacent_find(points.begin(), points.end()), points.end());
    }
}

// One union of the polygons, strictly simple, with the bridges of horizontal overlaps.
QList<GPolygon> oneUnion(const QList<GPolygon>& polygons)
{
    Paths paths;
    ClipperHelper::polygonList2Paths(polygons, paths, 1);
    ClipperLib::SimplifyPolygons(paths, ClipperLib::pftPositive);
    const Paths bridges = ClipperHelper::placeholdersForHorizontalOverlaps(paths);
    paths.insert(paths.end(), bridges.begin(), bridges.end());
    ClipperLib::SimplifyPolygons(paths, ClipperLib::pftPositive);
    return ClipperHelper::paths2PolygonList(paths, 1);
}

// Outlines without the vertices on their straight stretches (where Clipper keeps some by the order in
// which it meets the edges on a line), each from its own first vertex, in one order: for comparing
// unions that met their edges in another order.
QList<GPolygon> inOneOrder(const QList<GPolygon>& polygons)
{
    QList<GPolygon> result;
    for (const GPolygon& polygon : polygons)
        result.append(LineHelper::cleanColinearPoints(polygon));
    result = sorted(result);
    std::sort(result.begin(), result.end(), [](const GPolygon& a, const GPolygon& b) {
        return std::lexicographical_compare(
            a.begin(), a.end(), b.begin(), b.end(),
            [](const QPoint& p, const QPoint& q) { return p.x() < q.x() || (p.x() == q.x() && p.y() < q.y()); });
    });
    return result;
}

// The area covered by one list and not the other, in square units.
double differingArea(const QList<GPolygon>& a, const QList<GPolygon>& b)
{
    Paths pa;
    Paths pb;
    Paths difference;
    ClipperHelper::polygonList2Paths(a, pa, 1);
    ClipperHelper::polygonList2Paths(b, pb, 1);
    ClipperLib::Clipper clipper;
    clipper.AddPaths(pa, ClipperLib::ptSubject, true);
    clipper.AddPaths(pb, ClipperLib::ptClip, true);
    clipper.Execute(ClipperLib::ctXor, difference, ClipperLib::pftPositive, ClipperLib::pftPositive);
    double area = 0.0;
    for (const Path& path : difference)
        area += std::abs(ClipperLib::Area(path));
    return area;
}

// Unions too large for one piece: islands that share no point give the outlines of one union, save
// vertices on straight stretches; a pile of polygons too entangled to be cut apart covers the same area.
TEST(ClipperHelper, ALargeUnionRunInPiecesCoversWhatOneUnionCovers)
{
    // 60 x 60 islands of two overlapping squares and a hole; every third row of islands runs into the
    // next along a horizontal edge, which the bridges join.
    QList<GPolygon> islands;
    for (int row = 0; row < 60; ++row) {
        for (int column = 0; column < 60; ++column) {
            const int x = column * 40;
            const int y = row * 40;
            const int height = row % 3 == 0 ? 40 : 30;
            islands += {square(x, y, 20),
                        GPolygon{{x + 10, y}, {x + 30, y}, {x + 30, y + height}, {x + 10, y + height}},
                        square(x + 12, y + 2, 4).reversed()};
        }
    }
    std::vector<int> islandOf;
    for (qsizetype i = 0; i < islands.size(); ++i)
        islandOf.push_back(int(i / 3));
    const QList<GPolygon> apart = ClipperHelper::mergeAndSimplifyPolygons(islands, islandOf);
    EXPECT_EQ(inOneOrder(apart), inOneOrder(oneUnion(islands)));

    // 12,000 squares strewn over one area, every one overlapping others.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> position(0, 2000);
    QList<GPolygon> pile;
    for (int i = 0; i < 12000; ++i)
        pile.append(square(position(random), position(random), 30));
    const QList<GPolygon> grouped = unionOfEach(pile);
    // Only the bridges across horizontal overlaps (a few square units each) may differ: where they
    // go depends on how the outlines run.
    const QList<GPolygon> one = oneUnion(pile);
    qint64 covered = 0;
    for (const GPolygon& polygon : one)
        covered += polygon.areaTimes2() / 2;
    EXPECT_GT(covered, 3000000);
    EXPECT_LT(differingArea(grouped, one), 1e-4 * double(covered));
}

qsizetype holeCount(const QList<GPolygon>& polygons)
{
    return std::count_if(polygons.begin(), polygons.end(), [](const GPolygon& p) { return p.areaTimes2() < 0; });
}

// The union of a list without shapes is one union of all its polygons: a small list gives what one
// positive union with its bridges gives; a counter-clockwise polygon subtracts from what the others
// cover, however many polygons the list holds and wherever the hole stands in it.
TEST(ClipperHelper, MergeAndSimplifyPolygonsOfAListUnitesThemAllUnderThePositiveRule)
{
    const struct
    {
        const char* name;
        QList<GPolygon> polygons;
        qsizetype outlines; // clockwise results
        qsizetype holes;
        qint64 areaTimes2;
    } cases[] = {
        {"nothing", {}, 0, 0, 0},
        {"two overlapping squares", {square(0, 0, 10), square(5, 5, 10)}, 1, 0, 2 * (200 - 25)},
        {"a counter-clockwise square inside", {square(0, 0, 30), square(10, 10, 10).reversed()}, 1, 1, 2 * 800},
        {"a counter-clockwise square first", {square(10, 10, 10).reversed(), square(0, 0, 30)}, 1, 1, 2 * 800},
        {"a counter-clockwise square alone", {square(10, 10, 10).reversed()}, 0, 0, 0},
        {"a counter-clockwise square over a corner", {square(0, 0, 20), square(10, 10, 20).reversed()}, 1, 0, 2 * 300},
        {"squares on one row, the hole's edge on the outline's",
         {square(0, 0, 30), square(10, 0, 10).reversed()},
         1,
         0,
         2 * 800},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<GPolygon> united = ClipperHelper::mergeAndSimplifyPolygons(c.polygons);
        EXPECT_EQ(sorted(united), sorted(oneUnion(c.polygons)));
        EXPECT_EQ(qsizetype(united.size()) - holeCount(united), c.outlines);
        EXPECT_EQ(holeCount(united), c.holes);
        qint64 area = 0;
        for (const GPolygon& polygon : united)
            area += polygon.areaTimes2();
        EXPECT_EQ(area, c.areaTimes2);
    }

    // 24 x 24 squares, each overlapping its neighbours, and a counter-clockwise square in the part of each
    // that no other covers, the holes listed after all squares: one piece of a union run in bands across
    // x, every hole cut from the squares.
    QList<GPolygon> squares;
    QList<GPolygon> holes;
    for (int row = 0; row < 24; ++row) {
        for (int column = 0; column < 24; ++column) {
            squares.append(square(column * 40, row * 40, 50));
            holes.append(square(column * 40 + 15, row * 40 + 15, 10).reversed());
        }
    }
    const QList<GPolygon> frames = ClipperHelper::mergeAndSimplifyPolygons(squares + holes);
    EXPECT_EQ(holeCount(frames), 24 * 24);
    EXPECT_EQ(differingArea(frames, oneUnion(squares + holes)), 0.0);
}

// A union of over a thousand entangled paths runs in bands across x, joined again where the bands meet:
// edges along the axes give the outlines of one union, slanted edges bend by less than a unit where they
// cross a cut.
TEST(ClipperHelper, AUnionInBandsCoversWhatOneUnionCovers)
{
    // A lattice of 30 x 30 strips with 1,000 small squares on its strips and in its holes.
    QList<GPolygon> lattice;
    for (int i = 0; i < 30; ++i) {
        lattice.append(GPolygon{{0, i * 40}, {1200, i * 40}, {1200, i * 40 + 10}, {0, i * 40 + 10}});
        lattice.append(GPolygon{{i * 40, 0}, {i * 40 + 10, 0}, {i * 40 + 10, 1200}, {i * 40, 1200}});
    }
    std::mt19937 random(5);
    for (int i = 0; i < 1000; ++i)
        lattice.append(square(int(random() % 1190), int(random() % 1190), 6));
    const QList<GPolygon> bandedLattice = unionOfEach(lattice);
    const QList<GPolygon> oneLattice = oneUnion(lattice);
    // Only the bridges across horizontal overlaps (a few square units each, some joining a hole to
    // another) may differ: where they go depends on how the outlines run.
    EXPECT_GT(holeCount(oneLattice), 800);
    EXPECT_NEAR(double(holeCount(bandedLattice)), double(holeCount(oneLattice)), 10.0);
    EXPECT_LT(differingArea(bandedLattice, oneLattice), 100.0);

    // A chain of 550 crossing pairs of slanted bars, each pair overlapping the next, a hole in each.
    QList<GPolygon> chain;
    for (int i = 0; i < 550; ++i) {
        const int x = i * 30;
        chain.append(GPolygon{{x, 0}, {x + 8, 0}, {x + 48, 100}, {x + 40, 100}});
        chain.append(GPolygon{{x + 40, 0}, {x + 48, 0}, {x + 8, 100}, {x, 100}});
    }
    const QList<GPolygon> banded = unionOfEach(chain);
    const QList<GPolygon> one = oneUnion(chain);
    double perimeter = 0;
    for (const GPolygon& polygon : one) {
        for (qsizetype i = 0; i < polygon.size(); ++i)
            perimeter += QLineF(polygon.at(i), polygon.at((i + 1) % polygon.size())).length();
    }
    EXPECT_GT(holeCount(one), 500);
    EXPECT_EQ(holeCount(banded), holeCount(one));
    EXPECT_LT(differingArea(banded, one), perimeter);
}

// An outline that touches itself comes apart into loops at the touching points, as Clipper's strictly
// simple pass cuts it: on unions of squares on a coarse grid, which touch at corners everywhere, the
// loops cover what the strictly simple union covers, as many outlines, none passing a point twice.
TEST(ClipperHelper, SplitAtRepeatedPointsCutsWhereStrictlySimpleCuts)
{
    Paths figureEight{{{0, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}, {0, 10}}};
    ClipperHelper::splitAtRepeatedPoints(figureEight);
    ASSERT_EQ(figureEight.size(), 2u);
    EXPECT_EQ(ClipperLib::Area(figureEight[0]), 100);
    EXPECT_EQ(ClipperLib::Area(figureEight[1]), 100);

    std::mt19937 random(11);
    for (int trial = 0; trial < 40; ++trial) {
        Paths squares;
        for (int i = 0; i < 60; ++i) {
            const int x = int(random() % 12) * 10;
            const int y = int(random() % 12) * 10;
            const int side = 10 * int(1 + random() % 2);
            squares.push_back(pixelRect(x, y, side, side));
        }
        Paths split;
        ClipperLib::Clipper clipper;
        clipper.AddPaths(squares, ClipperLib::ptSubject, true);
        clipper.Execute(ClipperLib::ctUnion, split, ClipperLib::pftPositive, ClipperLib::pftPositive);
        ClipperHelper::splitAtRepeatedPoints(split);
        Paths strict;
        ClipperLib::SimplifyPolygons(squares, strict, ClipperLib::pftPositive);

        EXPECT_EQ(split.size(), strict.size()) << trial;
        for (const Path& path : split) {
            Path sorted = path;
            std::sort(sorted.begin(), sorted.end(),
                      [](const IntPoint& a, const IntPoint& b) { return a.X < b.X || (a.X == b.X && a.Y < b.Y); });
            EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << trial;
        }
        ClipperLib::Clipper xorClipper;
        xorClipper.AddPaths(split, ClipperLib::ptSubject, true);
        xorClipper.AddPaths(strict, ClipperLib::ptClip, true);
        Paths difference;
        xorClipper.Execute(ClipperLib::ctXor, difference, ClipperLib::pftPositive, ClipperLib::pftPositive);
        EXPECT_TRUE(difference.empty()) << trial;
        EXPECT_DOUBLE_EQ(ClipperHelper::areaForPaths(split), ClipperHelper::areaForPaths(strict)) << trial;
    }
}

TEST(ClipperHelper, OffsetShape)
{
    const ShapeWithHoles frame(square(0, 0, 30), {square(10, 10, 10).reversed()}, QSize(7, 9));
    const ShapeWithHoles grown = ClipperHelper::offsetShape(frame, 2, 2);
    EXPECT_EQ(ShapeWithHoles::sortPolygon(grown.polygon()), square(-2, -2, 34));
    ASSERT_EQ(grown.holeList().size(), 1);
    EXPECT_EQ(ShapeWithHoles::sortPolygon(grown.holeList()[0]),
              ShapeWithHoles::sortPolygon(square(12, 12, 6).reversed()));
    EXPECT_EQ(grown.imageSize(), QSize(7, 9));

    // Two squares joined by a thin bar: shrinking splits them, and only the piece Clipper lists last
    // survives as the outer polygon.
    const GPolygon dumbbell{{0, 0},   {20, 0},  {20, 8},  {40, 8},  {40, 0},  {60, 0},
                            {60, 20}, {40, 20}, {40, 12}, {20, 12}, {20, 20}, {0, 20}};
    Path path;
    ClipperHelper::polygon2Path(dumbbell, path, 1);
    ClipperLib::ClipperOffset offset(2.0, 0.25);
    offset.AddPath(path, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
    Paths pieces;
    offset.Execute(pieces, -3.0);
    ASSERT_EQ(pieces.size(), 2u);
    const ShapeWithHoles shrunk = ClipperHelper::offsetShape(ShapeWithHoles(dumbbell, {}, QSize()), -3, 2);
    EXPECT_EQ(shrunk.polygon(), ClipperHelper::path2Polygon(pieces.back(), 1));
    EXPECT_EQ(shrunk.areaTimes2(), 2 * 14 * 14);

    EXPECT_TRUE(ClipperHelper::offsetShape(ShapeWithHoles(square(0, 0, 4), {}, QSize()), -3, 2).polygon().isEmpty());

    // A hole reaching below the outline stays a hole: the outline grows, the hole's area shrinks, and the
    // hole is cut from the outline (here a notch at its corner). Clipper's offset alone takes the path
    // with the lowest vertex for the outline, and the hole's area would become the shape.
    const ShapeWithHoles notched(square(10, 10, 10), {square(5, 15, 10).reversed()}, QSize());
    const ShapeWithHoles grownNotched = ClipperHelper::offsetShape(notched, 2, 2);
    EXPECT_EQ(grownNotched.polygon().boundingRect(), QRect(8, 8, 15, 15));
    EXPECT_TRUE(grownNotched.holeList().isEmpty());
    EXPECT_EQ(grownNotched.areaTimes2(), 2 * (14 * 14 - 5 * 5));
}

TEST(ClipperHelper, TreeWithIslandInHoleListsIslandFirst)
{
    // Outer 0..10 px with a hole 2..8, an island 4..6 inside the hole.
    Paths paths{pixelRect(0, 0, 10, 10), pixelRect(2, 2, 6, 6), pixelRect(4, 4, 2, 2)};
    std::reverse(paths[1].begin(), paths[1].end());
    ClipperLib::Clipper clipper;
    clipper.AddPaths(paths, ClipperLib::ptSubject, true);
    ClipperLib::PolyTree tree;
    clipper.Execute(ClipperLib::ctUnion, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    const QList<ShapeWithHoles> shapes = ClipperHelper::polyTreeToShapeList(tree, QSize(16, 16));
    ASSERT_EQ(shapes.size(), 2);
    EXPECT_EQ(shapes[0].areaTimes2(), 2 * 4);
    EXPECT_TRUE(shapes[0].holeList().isEmpty());
    EXPECT_EQ(shapes[1].areaTimes2(), 2 * (100 - 36));
    EXPECT_EQ(shapes[1].holeList().size(), 1);
    EXPECT_EQ(ShapeWithHoles::sortPolygon(shapes[1].polygon()), square(0, 0, 10));
}

TEST(ClipperHelper, PointInLogRecordIsWrittenInPixels)
{
    LogCapture capture;
    GDebug(DEBG, "ClipperHelperTest") << IntPoint{15000, -25000} << IntPoint{123456789, 0} << "end";
    EXPECT_EQ(capture.texts(), QStringList{QStringLiteral("(1.5,-2.5) (12345.7,0) end ")});
}

} // namespace
