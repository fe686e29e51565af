#include "geometry/PolyMerger.h"

#include "geometry/ClipperHelper.h"
#include "geometry/LineHelper.h"

#include "GeometryPrinters.h"
#include "StopAtQuestion.h"
#include "TestSupport.h"
#include "UvLayouts.h"
#include "qel_tools/core/IAbortCheck.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <functional>
#include <numeric>
#include <random>
#include <sstream>

using namespace vx;

namespace {

// Grid units per texel in these tests.
constexpr int kTexel = 10;

GPolygon square(int x, int y, int side)
{
    return GPolygon{{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
}

GPolygon sorted(const GPolygon& p)
{
    return ShapeWithHoles::sortPolygon(p);
}

// Outlines compared without the points where Clipper's output runs straight on (it keeps the points
// where input polygons met) and independently of the start vertex.
GPolygon outline(const GPolygon& p)
{
    return sorted(LineHelper::cleanColinearPoints(p));
}

QList<GPolygon> outlines(const QList<GPolygon>& polygons)
{
    QList<GPolygon> result;
    for (const GPolygon& p : polygons)
        result.append(outline(p));
    return result;
}

qint64 totalAreaTimes2(const ShapeList& shapes)
{
    qint64 area = 0;
    for (const ShapeWithHoles& s : shapes)
        area += s.areaTimes2();
    return area;
}

TEST(PolyMerger, EmptyInput)
{
    EXPECT_TRUE(PolyMerger::run({}, kTexel).isEmpty());
    EXPECT_TRUE(PolyMerger::run({GPolygon{}}, kTexel).isEmpty());
}

TEST(PolyMerger, Cases)
{
    // Eight texels around a missing ninth.
    QList<GPolygon> ring;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            if (x != 1 || y != 1)
                ring.append(square(x * kTexel, y * kTexel, kTexel));
    const GPolygon smallTriangle{{0, 0}, {8, 0}, {0, 8}}; // doubled area 64 < 2 * 10 * 10
    const QList<GPolygon> grownTriangle = ClipperHelper::offsetPolygon(smallTriangle, kTexel, 2);
    const GPolygon stalk{{0, 0}, {50, 0}};

    const struct
    {
        const char* name;
        QList<GPolygon> input;
        GPolygon outer;
        QList<GPolygon> holes;
    } cases[] = {
        {"one texel", {square(0, 0, kTexel)}, square(0, 0, kTexel), {}},
        {"neighbours sharing an edge",
         {square(0, 0, kTexel), square(kTexel, 0, kTexel)},
         GPolygon{{0, 0}, {20, 0}, {20, 10}, {0, 10}},
         {}},
        {"two triangles of a square",
         {GPolygon{{0, 0}, {30, 0}, {30, 30}}, GPolygon{{0, 0}, {30, 30}, {0, 30}}},
         square(0, 0, 30),
         {}},
        // Wrongly wound faces are turned round; each also gets a placeholder one texel wider.
        {"counter-clockwise neighbours",
         {square(0, 0, 30).reversed(), square(30, 0, 30).reversed()},
         GPolygon{{-10, -10}, {70, -10}, {70, 40}, {-10, 40}},
         {}},
        {"overlapping", {square(0, 0, 30), square(20, 0, 30)}, GPolygon{{0, 0}, {50, 0}, {50, 30}, {0, 30}}, {}},
        {"same polygon twice", {square(0, 0, 30), square(0, 0, 30)}, square(0, 0, 30), {}},
        {"ring around a missing texel", ring, square(0, 0, 30), {sorted(square(10, 10, 10).reversed())}},
        {"collapsed to a point", {GPolygon{{50, 60}, {50, 60}, {50, 60}}}, square(40, 50, 20), {}},
        {"single point", {GPolygon{{50, 60}}}, square(40, 50, 20), {}},
        {"sub-texel triangle", {smallTriangle}, sorted(grownTriangle.value(0)), {}},
        {"two distinct points", {stalk}, sorted(LineHelper::expandLine(QLine(0, 0, 50, 0), kTexel)), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShapeList shapes = PolyMerger::run(c.input, kTexel);
        ASSERT_EQ(shapes.size(), 1);
        EXPECT_EQ(outline(shapes[0].polygon()), c.outer);
        EXPECT_EQ(outlines(shapes[0].holeList()), c.holes);
        EXPECT_EQ(shapes[0].imageSize(), QSize(0, 0));
    }
}

// A copy from another start point goes; one running the other way stays, as it may be widened where
// the clockwise one is not.
TEST(PolyMerger, WithoutCopies)
{
    const GPolygon triangle{{0, 0}, {10, 0}, {10, 10}};
    const GPolygon other{{0, 0}, {10, 10}, {0, 10}};
    const GPolygon rotated{{10, 10}, {0, 0}, {10, 0}};
    EXPECT_EQ(PolyMerger::withoutCopies({triangle, rotated, triangle.reversed(), other, triangle, other}),
              (QList<GPolygon>{triangle, triangle.reversed(), other}));
    EXPECT_EQ(PolyMerger::withoutCopies({rotated, triangle}), QList<GPolygon>{rotated});
}

TEST(PolyMerger, CornerTouchingSquaresBecomeOneShape)
{
    const ShapeList shapes = PolyMerger::run({square(0, 0, 20), square(20, 20, 20)}, kTexel);
    ASSERT_EQ(shapes.size(), 1);
    const GPolygon& outer = shapes[0].polygon();
    EXPECT_EQ(outer.size(), 8);
    EXPECT_EQ(outer.count(QPoint(20, 20)), 2);
    EXPECT_EQ(shapes[0].areaTimes2(), 2 * 800);
    EXPECT_TRUE(shapes[0].holeList().isEmpty());
}

TEST(PolyMerger, NestedShapesGetTheirOwnHoles)
{
    // A frame 0..100 with a hole 10..90; inside the hole a frame 30..70 with a hole 40..60. Each frame
    // is made of four clockwise bars (the merger's callers pass clockwise faces only).
    const auto frame = [](int at, int size, int bar) {
        const int end = at + size - bar;
        return QList<GPolygon>{
            GPolygon{{at, at}, {at + size, at}, {at + size, at + bar}, {at, at + bar}},
            GPolygon{{at, end}, {at + size, end}, {at + size, at + size}, {at, at + size}},
            GPolygon{{at, at + bar}, {at + bar, at + bar}, {at + bar, end}, {at, end}},
            GPolygon{{end, at + bar}, {at + size, at + bar}, {at + size, end}, {end, end}},
        };
    };
    ShapeList shapes = PolyMerger::run(frame(0, 100, 10) + frame(30, 40, 10), kTexel);
    ASSERT_EQ(shapes.size(), 2);
    if (outline(shapes[0].polygon()) != square(0, 0, 100))
        std::swap(shapes[0], shapes[1]);
    EXPECT_EQ(outline(shapes[0].polygon()), square(0, 0, 100));
    EXPECT_EQ(outlines(shapes[0].holeList()), QList<GPolygon>{sorted(square(10, 10, 80).reversed())});
    EXPECT_EQ(outline(shapes[1].polygon()), square(30, 30, 40));
    EXPECT_EQ(outlines(shapes[1].holeList()), QList<GPolygon>{sorted(square(40, 40, 20).reversed())});
}

TEST(PolyMerger, PlaceholdersForCollapsedPolygons)
{
    const GPolygon big = square(0, 0, 30);
    // Large enough on the grid, but flat at texel resolution.
    const GPolygon thin{{0, 0}, {100, 0}, {0, 3}};
    // Large enough, but at texel resolution its notch touches the top edge.
    const GPolygon foldsAtTexels{{0, 0}, {100, 0}, {100, 100}, {52, 4}, {0, 100}};
    const struct
    {
        const char* name;
        GPolygon polygon;
        QList<GPolygon> expected;
    } cases[] = {
        {"large clockwise", big, {}},
        {"exactly one texel", square(0, 0, kTexel), {}},
        {"below one texel", square(0, 0, 9), ClipperHelper::offsetPolygon(square(0, 0, 9), kTexel, 2)},
        {"counter-clockwise", big.reversed(), ClipperHelper::offsetPolygon(big.reversed(), kTexel, 2)},
        {"single point", GPolygon{{5, 5}, {5, 5}}, {LineHelper::expandPoint(QPoint(5, 5), kTexel)}},
        {"stalk", GPolygon{{0, 0}, {30, 0}}, {LineHelper::expandLine(QLine(0, 0, 30, 0), kTexel)}},
        {"empty", GPolygon{}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PolyMerger::placeholdersForCollapsedPolygons({c.polygon}, kTexel), c.expected);
    }
    for (const GPolygon& p : {thin, foldsAtTexels}) {
        ASSERT_GE(p.areaTimes2(), 2 * kTexel * kTexel);
        EXPECT_EQ(PolyMerger::placeholdersForCollapsedPolygons({p}, kTexel),
                  ClipperHelper::offsetPolygon(p, kTexel, 2));
    }
}

TEST(PolyMerger, MergeMeshPolygons)
{
    const struct
    {
        const char* name;
        QList<GPolygon> input;
        QList<GPolygon> expected;
    } cases[] = {
        {"shared diagonal cancels",
         {GPolygon{{0, 0}, {10, 0}, {10, 10}}, GPolygon{{0, 0}, {10, 10}, {0, 10}}},
         {GPolygon{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}},
        {"two points cancel themselves", {GPolygon{{0, 0}, {10, 0}}}, {}},
        {"same polygon twice is traced twice",
         {square(0, 0, 10), square(0, 0, 10)},
         {square(0, 0, 10), square(0, 0, 10)}},
        {"zero-length edges cancel in pairs",
         {GPolygon{{0, 0}, {0, 0}, {0, 0}, {10, 0}, {10, 10}, {0, 10}}},
         {square(0, 0, 10)}},
        {"polygon and its reverse vanish", {square(0, 0, 10), square(0, 0, 10).reversed()}, {}},
        // At (10, 10) the edge to the greatest end point, (20, 10), is followed first: one outline
        // passes the corner twice.
        {"corner touch",
         {square(0, 0, 10), square(10, 10, 10)},
         {GPolygon{{0, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}, {0, 10}}}},
        {"empty", {GPolygon{}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PolyMerger::mergeMeshPolygons(c.input), c.expected);
    }

    // A hole keeps its own outline, counter-clockwise.
    QList<GPolygon> ring;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            if (x != 1 || y != 1)
                ring.append(square(x * 10, y * 10, 10));
    const QList<GPolygon> fused = PolyMerger::mergeMeshPolygons(ring);
    ASSERT_EQ(fused.size(), 2);
    EXPECT_EQ(fused[0].areaTimes2(), 2 * 900);
    EXPECT_EQ(fused[1].areaTimes2(), -2 * 100);
}

TEST(PolyMerger, JoinTwoPolygonsAtAPoint)
{
    const GPolygon a{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const GPolygon b{{20, 10}, {20, 20}, {10, 20}, {10, 10}};
    const GPolygon joined = PolyMerger::mergeConnectedPolygons(a, b, QPoint(10, 10));
    EXPECT_EQ(joined, GPolygon({{0, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}, {0, 10}}));
    EXPECT_EQ(joined.areaTimes2(), a.areaTimes2() + b.areaTimes2());
}

TEST(PolyMerger, MergeConnectedPolygons)
{
    const GPolygon a = square(0, 0, 10);
    const GPolygon b = square(10, 10, 10);
    const GPolygon c = square(20, 0, 10);
    // c touches b at (20, 10) and a at nothing; b touches a at (10, 10): all end up in one polygon.
    const QList<GPolygon> joined = PolyMerger::mergeConnectedPolygons({a, c, b});
    ASSERT_EQ(joined.size(), 1);
    EXPECT_EQ(joined[0].size(), 12);
    EXPECT_EQ(joined[0].areaTimes2(), 3 * 200);

    // A hole touching a shape it neither lies in nor holds stays apart, and takes over the points it shares.
    const GPolygon hole = square(10, 10, 5).reversed();
    const QList<GPolygon> withHole = PolyMerger::mergeConnectedPolygons({a, hole, GPolygon{}});
    EXPECT_EQ(withHole, (QList<GPolygon>{a, hole}));

    // Separate polygons stay apart and keep their order.
    EXPECT_EQ(PolyMerger::mergeConnectedPolygons({c, a}), (QList<GPolygon>{c, a}));
}

// An island whose corner meets the rim of the hole it lies in is joined with the hole, whichever of the
// two comes first: the keyhole hole leaves the island out.
TEST(PolyMerger, IslandTouchingItsHoleJoinsTheHole)
{
    const GPolygon outer = square(0, 0, 40);
    const GPolygon hole = square(10, 10, 20).reversed();
    const GPolygon island{{10, 10}, {20, 15}, {15, 20}};
    for (const QList<GPolygon>& order : {QList<GPolygon>{outer, hole, island}, QList<GPolygon>{outer, island, hole},
                                         QList<GPolygon>{island, hole, outer}}) {
        const QList<GPolygon> joined = PolyMerger::mergeConnectedPolygons(order);
        ASSERT_EQ(joined.size(), 2);
        const qsizetype at = joined.indexOf(outer);
        ASSERT_GE(at, 0);
        const GPolygon& keyhole = joined[1 - at];
        EXPECT_EQ(keyhole.size(), 7);
        EXPECT_EQ(keyhole.areaTimes2(), hole.areaTimes2() + island.areaTimes2());
    }
}

// A hole goes to the shape whose outline holds its area. An island in the hole that touches its outline
// at a corner (the hole's top-left corner, which Qt counts as inside the island) holds none of it.
TEST(PolyMerger, AHoleGoesToTheShapeThatHoldsItsAreaNotToAnIslandTouchingIt)
{
    const GPolygon outer = square(0, 0, 40);
    const GPolygon hole = square(10, 10, 20).reversed();
    const GPolygon islands[] = {GPolygon{{10, 10}, {20, 15}, {15, 20}}, square(10, 10, 5),
                                GPolygon{{30, 30}, {25, 30}, {25, 25}}};
    for (const GPolygon& island : islands) {
        for (const bool islandFirst : {false, true}) {
            QList<ShapeWithHoles> shapes{ShapeWithHoles(outer, {}, QSize(0, 0)),
                                         ShapeWithHoles(island, {}, QSize(0, 0))};
            if (islandFirst)
                std::swap(shapes[0], shapes[1]);
            PolyMerger::assignHolesToShapes(shapes, {hole});
            const ShapeWithHoles& frame = islandFirst ? shapes[1] : shapes[0];
            const ShapeWithHoles& inside = islandFirst ? shapes[0] : shapes[1];
            EXPECT_EQ(frame.holeList(), QList<GPolygon>{hole}) << island.toString(QStringLiteral("c++")).toStdString();
            EXPECT_TRUE(inside.holeList().isEmpty());
        }
    }
    // A polygon all of whose points lie on an outline is held by its area: inside a square, not in the
    // mouth of a C.
    const GPolygon c{{0, 0}, {10, 0}, {10, 2}, {2, 2}, {2, 8}, {10, 8}, {10, 10}, {0, 10}};
    EXPECT_TRUE(PolyMerger::polygonContainsPolygon(square(0, 0, 10), GPolygon{{0, 0}, {10, 10}, {0, 10}}));
    EXPECT_FALSE(PolyMerger::polygonContainsPolygon(c, GPolygon{{2, 5}, {10, 2}, {10, 8}}));
}

// How many of the shapes cover the point: inside the outer polygon and inside none of its holes, both by
// the odd-even rule, so that an island joined into its hole as a keyhole lies outside the hole.
int coverCount(const QList<ShapeWithHoles>& shapes, const QPoint& p)
{
    return int(std::count_if(shapes.begin(), shapes.end(), [&p](const ShapeWithHoles& shape) {
        return shape.polygon().containsPoint(p, Qt::OddEvenFill)
               && std::none_of(shape.holeList().begin(), shape.holeList().end(),
                               [&p](const GPolygon& h) { return h.containsPoint(p, Qt::OddEvenFill); });
    }));
}

// Whether every point of a grid of `step` over the faces' box that lies inside a face is covered by exactly
// one shape, and every point outside all faces by none; points on a face's outline decide nothing. On
// failure the points covered wrong, and the first of them.
::testing::AssertionResult facesCoveredOnce(const QList<GPolygon>& faces, const QList<ShapeWithHoles>& shapes, int step)
{
    QRect box;
    std::vector<ClipperHelper::Path> paths(size_t(faces.size()));
    for (qsizetype k = 0; k < faces.size(); ++k) {
        box |= faces.at(k).boundingRect();
        ClipperHelper::polygon2Path(faces.at(k), paths[size_t(k)], 1);
    }
    int wrong = 0;
    std::ostringstream first;
    for (int y = box.top() + step / 2; y <= box.bottom(); y += step) {
        for (int x = box.left() + step / 2; x <= box.right(); x += step) {
            int inside = 0;
            bool onOutline = false;
            for (const ClipperHelper::Path& path : paths) {
                const int at = ClipperLib::PointInPolygon(ClipperLib::IntPoint(x, y), path);
                inside += at == 1 ? 1 : 0;
                onOutline = onOutline || at == -1;
            }
            if (onOutline)
                continue;
            const int covered = coverCount(shapes, QPoint(x, y));
            if (covered != inside && ++wrong == 1)
                first << "(" << x << ", " << y << ") lies in " << inside << " faces, covered by " << covered
                      << " shapes";
        }
    }
    if (wrong == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " points covered wrong, first " << first.str();
}

// The shapes of the polygons as the merge makes them of the union's outlines.
QList<ShapeWithHoles> shapesOfOutlines(const QList<GPolygon>& outlines)
{
    QList<ShapeWithHoles> shapes;
    QList<GPolygon> holes;
    PolyMerger::collectShapesAndHoles(PolyMerger::mergeConnectedPolygons(outlines), shapes, holes);
    PolyMerger::assignHolesToShapes(shapes, holes);
    return shapes;
}

// Two holes of a board that meet at a corner, an island touching that corner from inside each: the islands
// touch each other, but one lying in one hole and one in the other, neither joins a hole with the other,
// whatever the order of the outlines; nor where the two holes come as one outline passing the corner
// twice.
TEST(PolyMerger, IslandsOfTwoHolesMeetingAtACornerStayOutOfTheOtherHole)
{
    const GPolygon board = square(0, 0, 400);
    const GPolygon first = square(100, 100, 100).reversed();
    const GPolygon second = square(200, 200, 100).reversed();
    const GPolygon both{{100, 100}, {100, 200}, {200, 200}, {200, 300}, {300, 300}, {300, 200}, {200, 200}, {200, 100}};
    ASSERT_LT(both.areaTimes2(), 0);
    const GPolygon inFirst = GPolygon{{200, 200}, {160, 180}, {180, 160}}.makeClockwise();
    const GPolygon inSecond = GPolygon{{200, 200}, {240, 220}, {220, 240}}.makeClockwise();
    // The board's squares of 100 but those left out.
    const auto cells = [](const QList<QPoint>& leftOut) {
        QList<GPolygon> faces;
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                if (!leftOut.contains(QPoint(x, y)))
                    faces.append(square(100 * x, 100 * y, 100));
            }
        }
        return faces;
    };
    const struct
    {
        const char* name;
        QList<GPolygon> outlines;
        QList<GPolygon> faces;
    } cases[] = {
        {"two holes",
         {board, first, second, inFirst, inSecond},
         cells({{1, 1}, {2, 2}}) + QList<GPolygon>{inFirst, inSecond}},
        {"one hole passing the corner twice",
         {board, both, inFirst, inSecond},
         cells({{1, 1}, {2, 2}}) + QList<GPolygon>{inFirst, inSecond}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> order(size_t(c.outlines.size()));
        std::iota(order.begin(), order.end(), 0);
        int wrongOrders = 0;
        do {
            QList<GPolygon> outlines;
            for (const int k : order)
                outlines.append(c.outlines.at(k));
            const ::testing::AssertionResult covered = facesCoveredOnce(c.faces, shapesOfOutlines(outlines), kTexel);
            if (!covered && ++wrongOrders == 1)
                ADD_FAILURE() << "outlines in the order " << ::testing::PrintToString(order) << ": "
                              << covered.message();
        } while (std::next_permutation(order.begin(), order.end()));
        EXPECT_EQ(wrongOrders, 0);
    }
}

// A shape, a hole of it and a second shape outside all meeting at one vertex: the second shape used to
// be joined with the hole, so that it was lost from the coverage while the hole was filled.
TEST(PolyMerger, ShapeTouchingAHoleAtTheRimKeepsItsArea)
{
    const GPolygon outer{{0, 0}, {15, 0}, {30, 0}, {30, 30}, {0, 30}};
    const GPolygon hole{{20, 10}, {15, 0}, {10, 10}};
    const GPolygon above{{15, 0}, {10, -10}, {20, -10}};
    for (const QList<GPolygon>& order : {QList<GPolygon>{outer, hole, above}, QList<GPolygon>{hole, above, outer},
                                         QList<GPolygon>{hole, outer, above}}) {
        QList<ShapeWithHoles> shapes;
        QList<GPolygon> holes;
        PolyMerger::collectShapesAndHoles(PolyMerger::mergeConnectedPolygons(order), shapes, holes);
        PolyMerger::assignHolesToShapes(shapes, holes);
        qint64 area = 0;
        for (const ShapeWithHoles& shape : shapes)
            area += shape.areaTimes2();
        EXPECT_EQ(area, 1800 - 100 + 100);
        // Covered: inside some outer polygon (odd-even, so a hole joined into the outline as a keyhole
        // counts as open) and inside none of its holes.
        const auto covered = [&shapes](const QPoint& p) {
            return std::any_of(shapes.begin(), shapes.end(), [&p](const ShapeWithHoles& shape) {
                return shape.polygon().containsPoint(p, Qt::OddEvenFill)
                       && std::none_of(shape.holeList().begin(), shape.holeList().end(),
                                       [&p](const GPolygon& h) { return h.containsPoint(p, Qt::OddEvenFill); });
            });
        };
        EXPECT_TRUE(covered(QPoint(15, -5)));
        EXPECT_TRUE(covered(QPoint(5, 20)));
        EXPECT_FALSE(covered(QPoint(15, 7)));
    }
}

// The four faces of a square frame of `side` at (x, y) with walls `wall` thick, from two outer corners
// to two inner ones each: neighbours share their slanted edges, so the faces fuse into an outline and
// a hole before the union.
QList<GPolygon> frameFaces(int x, int y, int side, int wall)
{
    const QPoint outer[4] = {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
    const QPoint inner[4] = {{x + wall, y + wall},
                             {x + side - wall, y + wall},
                             {x + side - wall, y + side - wall},
                             {x + wall, y + side - wall}};
    QList<GPolygon> faces;
    for (int k = 0; k < 4; ++k)
        faces.append(GPolygon{outer[k], outer[(k + 1) % 4], inner[(k + 1) % 4], inner[k]});
    return faces;
}

// Forty cells of a column inside a U-shaped face whose box holds them all, so that the union meets them as
// one piece of more outlines and holes than one Clipper call takes: in each cell a frame of 100 with a
// hole of 60, and with it an island in the hole, a square over the hole, the same frame again in
// triangles, or a bar over part of the hole. Each hole is cut from its frame whatever group of the union
// it falls in: an island in it stays a shape of its own, and what another face covers of it is filled.
TEST(PolyMerger, AHoleIsCutFromItsOutlineInAUnionOfManyGroups)
{
    constexpr int kCells = 40;
    const auto triangles = [](int x, int y) {
        QList<GPolygon> faces;
        for (const GPolygon& face : frameFaces(x, y, 100, 20)) {
            faces.append(GPolygon{face.at(0), face.at(1), face.at(2)});
            faces.append(GPolygon{face.at(0), face.at(2), face.at(3)});
        }
        return faces;
    };
    const struct
    {
        const char* name;
        std::function<QList<GPolygon>(int x, int y)> more; // faces besides the frame at (x, y)
        int shapes;                                        // in each cell
        int holes;
        qint64 area;
    } cases[] = {
        {"an island in the hole", [](int x, int y) { return QList<GPolygon>{square(x + 40, y + 40, 20)}; }, 2, 1,
         6400 + 400},
        {"a square over the hole", [](int x, int y) { return QList<GPolygon>{square(x + 10, y + 10, 80)}; }, 1, 0,
         10000},
        {"the frame again in triangles, an island in the hole",
         [&](int x, int y) { return triangles(x, y) + QList<GPolygon>{square(x + 40, y + 40, 20)}; }, 2, 1, 6400 + 400},
        {"a bar over part of the hole",
         [](int x, int y) {
             return QList<GPolygon>{GPolygon{{x + 10, y + 10}, {x + 90, y + 10}, {x + 90, y + 50}, {x + 10, y + 50}}};
         },
         1, 1, 10000 - 60 * 30},
    };
    const int bottom = 100 + 120 * kCells;
    const GPolygon u{{100, 80}, {140, 80}, {140, bottom},      {360, bottom},
                     {360, 80}, {400, 80}, {400, bottom + 40}, {100, bottom + 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<GPolygon> faces{u};
        for (int k = 0; k < kCells; ++k)
            faces += frameFaces(200, 100 + 120 * k, 100, 20) + c.more(200, 100 + 120 * k);
        const ShapeList shapes = PolyMerger::run(faces, kTexel);
        qsizetype holes = 0;
        for (const ShapeWithHoles& shape : shapes)
            holes += shape.holeList().size();
        EXPECT_EQ(shapes.size(), 1 + kCells * c.shapes);
        EXPECT_EQ(holes, kCells * c.holes);
        EXPECT_EQ(totalAreaTimes2(shapes), u.areaTimes2() + 2 * kCells * c.area);
    }
}

// Faces of a frame from (0, 0) to (300, 300) round a hole from (100, 100) to (200, 200), a kite from the
// hole's top-left corner to its bottom-right one, and triangles beside the kite at those two corners: in
// any order of the faces, each face is covered once.
TEST(PolyMerger, AKiteTouchingTwoCornersOfItsHoleWithTrianglesBesideItInAnyOrder)
{
    const QList<GPolygon> faces = frameFaces(0, 0, 300, 100)
                                  + QList<GPolygon>{
                                      GPolygon{{100, 100}, {170, 130}, {200, 200}, {130, 170}}.makeClockwise(),
                                      GPolygon{{100, 100}, {150, 100}, {150, 110}}.makeClockwise(),
                                      GPolygon{{100, 100}, {110, 150}, {100, 150}}.makeClockwise(),
                                      GPolygon{{200, 200}, {150, 200}, {150, 190}}.makeClockwise(),
                                      GPolygon{{200, 200}, {200, 150}, {190, 150}}.makeClockwise(),
                                  };
    // A seeded sample of the 362,880 orders: all of them take a minute.
    std::vector<int> order(size_t(faces.size()));
    std::iota(order.begin(), order.end(), 0);
    std::mt19937 random(181);
    int wrongOrders = 0;
    for (int round = 0; round < 3000; ++round) {
        std::shuffle(order.begin(), order.end(), random);
        QList<GPolygon> ordered;
        for (const int k : order)
            ordered.append(faces.at(k));
        const ::testing::AssertionResult covered = facesCoveredOnce(faces, PolyMerger::run(ordered, kTexel), kTexel);
        if (!covered && ++wrongOrders == 1)
            ADD_FAILURE() << "faces in the order " << ::testing::PrintToString(order) << ": " << covered.message();
    }
    EXPECT_EQ(wrongOrders, 0);
}

// Random boards of squares some of which are left out, holes meeting at corners, and triangle islands
// touching the holes' corners from inside (vxtest::cornerTouchingHoles): each face is covered once.
TEST(PolyMerger, RandomBoardsOfHolesMeetingAtCornersWithIslandsThere)
{
    int wrongBoards = 0;
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        QList<GPolygon> faces;
        for (const QPolygonF& face : vxtest::cornerTouchingHoles(seed, 6, 10))
            faces.append(GPolygon(face.toPolygon()) * double(kTexel));
        const ::testing::AssertionResult covered = facesCoveredOnce(faces, PolyMerger::run(faces, kTexel), kTexel);
        if (!covered && ++wrongBoards <= 3)
            ADD_FAILURE() << "seed " << seed << ": " << covered.message();
    }
    EXPECT_EQ(wrongBoards, 0);
}

TEST(PolyMerger, InnerShapeAndContainment)
{
    ShapeWithHoles outer(square(0, 0, 100), {}, QSize(0, 0));
    ShapeWithHoles middle(square(10, 10, 80), {}, QSize(0, 0));
    ShapeWithHoles inner(square(20, 20, 10), {}, QSize(0, 0));
    EXPECT_EQ(PolyMerger::innerShape({&outer}), &outer);
    EXPECT_EQ(PolyMerger::innerShape({&outer, &middle, &inner}), &inner);
    EXPECT_EQ(PolyMerger::innerShape({&inner, &outer}), &inner);

    EXPECT_TRUE(PolyMerger::polygonContainsPolygon(square(0, 0, 10), square(2, 2, 2)));
    EXPECT_FALSE(PolyMerger::polygonContainsPolygon(square(0, 0, 10), square(20, 2, 2)));
    EXPECT_FALSE(PolyMerger::polygonContainsPolygon(square(0, 0, 10), GPolygon{}));
    // The first point off the outline decides.
    EXPECT_TRUE(PolyMerger::polygonContainsPolygon(square(0, 0, 10), square(5, 5, 20)));
}

TEST(PolyMerger, HoleWithoutShapeIsDropped)
{
    QList<ShapeWithHoles> shapes{ShapeWithHoles(square(0, 0, 10), {}, QSize(0, 0))};
    PolyMerger::assignHolesToShapes(shapes, {square(50, 50, 5).reversed()});
    EXPECT_TRUE(shapes[0].holeList().isEmpty());

    QList<GPolygon> holes;
    PolyMerger::collectShapesAndHoles({square(0, 0, 10), square(2, 2, 2).reversed(), GPolygon{{1, 1}, {2, 2}}}, shapes,
                                      holes);
    EXPECT_EQ(shapes.size(), 2);
    EXPECT_EQ(holes.size(), 2);
}

// A jittered grid mesh with faces left out: the shapes must cover exactly the faces' total area (their
// interiors are disjoint), with outer polygons clockwise and holes counter-clockwise. Faces are large
// enough that no placeholder is made. (One Clipper union of all faces can come out a few units short.)
TEST(PolyMerger, RandomMeshCoversTheUnionArea)
{
    std::mt19937 random(4711);
    for (int round = 0; round < 20; ++round) {
        constexpr int n = 12;
        constexpr int step = 1000;
        std::uniform_int_distribution<int> jitter(-250, 250);
        std::bernoulli_distribution keep(0.8);
        QPoint grid[n + 1][n + 1];
        for (int y = 0; y <= n; ++y)
            for (int x = 0; x <= n; ++x)
                grid[y][x] = QPoint(x * step + jitter(random), y * step + jitter(random));
        QList<GPolygon> faces;
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                if (!keep(random))
                    continue;
                const QPoint a = grid[y][x], b = grid[y][x + 1], c = grid[y + 1][x + 1], d = grid[y + 1][x];
                if ((x + y + round) % 3 == 0)
                    faces.append(GPolygon{a, b, c, d});
                else {
                    faces.append(GPolygon{a, b, c});
                    faces.append(GPolygon{a, c, d});
                }
            }
        }
        SCOPED_TRACE(round);
        ASSERT_TRUE(PolyMerger::placeholdersForCollapsedPolygons(faces, 100).isEmpty());
        qint64 facesAreaTimes2 = 0;
        for (const GPolygon& face : faces)
            facesAreaTimes2 += face.areaTimes2();
        const ShapeList shapes = PolyMerger::run(faces, 100);
        EXPECT_EQ(totalAreaTimes2(shapes), facesAreaTimes2);
        for (const ShapeWithHoles& shape : shapes) {
            EXPECT_TRUE(shape.polygon().isClockwise());
            for (const GPolygon& hole : shape.holeList())
                EXPECT_LT(hole.areaTimes2(), 0);
        }
    }
}

} // namespace

namespace {

// The UV triangles of the artist-made models in the shared benchmark data ("SET name", then
// "T u1 v1 u2 v2 u3 v3" per triangle), on the merge grid of 2^20 units per side, made clockwise.
QList<QList<GPolygon>> realUvSets()
{
    const QString relative = QStringLiteral("bench/uv/real.tri");
    QFile file(vxtest::dataPath(relative));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QList<QList<GPolygon>> sets;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.first() == "SET") {
            sets.append(QList<GPolygon>());
        } else if (fields.size() == 7 && fields.first() == "T" && !sets.isEmpty()) {
            GPolygon triangle;
            for (int i = 0; i < 3; ++i)
                triangle.append(QPoint(toCoordinate(fields[1 + 2 * i].toDouble() * (1 << 20)),
                                       toCoordinate((1.0 - fields[2 + 2 * i].toDouble()) * (1 << 20))));
            sets.last().append(triangle.makeClockwise());
        }
    }
    return sets;
}

// On real meshes the merged shapes cover the region that one Clipper union of all faces and
// placeholders covers, up to less than one texel: Clipper's rounding and the bridges over shared
// horizontal edges differ a little between one union over all faces and the union of the fused
// outlines. The region is compared, not only the area: a hole given to the wrong shape or an outline
// joined into a hole keeps the total area but not the covered texels.
TEST(PolyMerger, RealUvSetsCoverTheSameRegionAsOneUnion)
{
    const QList<QList<GPolygon>> sets = realUvSets();
    if (sets.isEmpty())
        GTEST_SKIP() << "shared UV data not found";
    constexpr int pixelSize = (1 << 20) / 1024;
    for (qsizetype i = 0; i < sets.size(); ++i) {
        SCOPED_TRACE(i);
        const QList<GPolygon>& faces = sets.at(i);
        ClipperLib::Paths reference;
        ClipperHelper::polygonList2Paths(ClipperHelper::removeSelfIntersections(faces)
                                             + PolyMerger::placeholdersForCollapsedPolygons(faces, pixelSize),
                                         reference, 1);
        ClipperLib::SimplifyPolygons(reference, ClipperLib::pftPositive);

        const ShapeList shapes = PolyMerger::run(faces, pixelSize);
        ClipperLib::Paths merged;
        ClipperLib::Path path;
        for (const ShapeWithHoles& shape : shapes) {
            EXPECT_TRUE(shape.polygon().isClockwise());
            EXPECT_EQ(shape.imageSize(), QSize(0, 0));
            ClipperHelper::polygon2Path(shape.polygon(), path, 1);
            merged.push_back(path);
            for (const GPolygon& hole : shape.holeList()) {
                EXPECT_LT(hole.areaTimes2(), 0);
                ClipperHelper::polygon2Path(hole, path, 1);
                merged.push_back(path);
            }
        }
        ClipperLib::Clipper clipper;
        clipper.AddPaths(merged, ClipperLib::ptSubject, true);
        clipper.AddPaths(reference, ClipperLib::ptClip, true);
        ClipperLib::Paths difference;
        clipper.Execute(ClipperLib::ctXor, difference, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        double differenceArea = 0;
        for (const ClipperLib::Path& p : difference)
            differenceArea += std::abs(ClipperLib::Area(p));
        EXPECT_LT(differenceArea, double(pixelSize) * pixelSize);
    }
}

} // namespace

// A large merge asks the abort check throughout, and whichever question is answered with "stop" ends
// it at once.
TEST(PolyMerger, AStopAnsweredToAnyQuestionEndsTheMerge)
{
    // Islands smaller than a texel in a grid: their placeholders overlap into one large union.
    QList<GPolygon> grid;
    for (int row = 0; row < 150; ++row) {
        for (int column = 0; column < 150; ++column)
            grid.append(GPolygon{{column * 6, row * 6}, {column * 6 + 4, row * 6}, {column * 6, row * 6 + 4}});
    }
    // Triangles stacked on one edge, united in groups, with copies of each.
    QList<GPolygon> stack;
    for (int i = 0; i < 6000; ++i)
        stack.append(GPolygon{{0, 0}, {1000, 0}, {i % 2000, 1000}});
    for (const QList<GPolygon>& faces : {grid, stack}) {
        StopAtQuestion never(0);
        EXPECT_FALSE(PolyMerger::run(faces, kTexel, &never).isEmpty());
        ASSERT_GT(never.questions(), 20);
        expectEachStopEndsTheWork({1, never.questions() / 2, never.questions()},
                                  [&faces](const IAbortCheck* check) { PolyMerger::run(faces, kTexel, check); });
    }
}
