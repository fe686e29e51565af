#include "shapes/PolygonsToShapes.h"

#include "ShapeTestSupport.h"

#include "../../bench/common/OverlapLayouts.h"
#include "../vx_geometry/StopAtQuestion.h"
#include "ChildProcesses.h"
#include "LogCapture.h"
#include "UvLayouts.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/core/StoppableCall.h"

#include <gtest/gtest.h>

#include <QThread>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace vx;

using shapetest::FakeList;
using shapetest::uvRect;

namespace {

constexpr int kGrid = 1 << 20;
constexpr int kPixel = kGrid / 1024;

GPolygon square(int left, int top, int size)
{
    return GPolygon{QPoint(left, top), QPoint(left + size, top), QPoint(left + size, top + size),
                    QPoint(left, top + size)};
}

int countLinesWith(const QStringList& lines, const QString& text)
{
    int count = 0;
    for (const QString& line : lines)
        count += line.contains(text) ? 1 : 0;
    return count;
}

} // namespace

TEST(PolygonsToShapes, EmptyInputGivesNoShapes)
{
    PolygonsToShapes merger;
    EXPECT_TRUE(merger.merge({}, kPixel).isEmpty());
}

TEST(PolygonsToShapes, ContainmentCases)
{
    const GPolygon outer = square(0, 0, 100);
    const ShapeWithHoles ring(outer, {square(40, 40, 20).makeCounterClockwise()}, QSize(0, 0));
    struct Case
    {
        const char* name;
        GPolygon polygon;
        bool contained;
    };
    const Case cases[] = {
        {"inside", square(10, 10, 5), true},
        {"all points on the outline", square(0, 0, 100), false},
        {"no points", GPolygon(), false},
        {"outside", square(200, 0, 5), false},
        {"inside the hole", square(45, 45, 5), false},
        {"first point on outline decides nothing, next inside", GPolygon{QPoint(0, 10), QPoint(10, 10), QPoint(10, 20)},
         true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PolygonsToShapes::shapeContainsPolygon(ring, c.polygon), c.contained) << c.name;
    EXPECT_EQ(PolygonsToShapes::containsPoint(outer, QPoint(50, 50)), 0);
    EXPECT_EQ(PolygonsToShapes::containsPoint(outer, QPoint(100, 50)), 1);
    EXPECT_EQ(PolygonsToShapes::containsPoint(outer, QPoint(150, 50)), 2);
}

TEST(PolygonsToShapes, OneSquareIsOneShapeWithItsPolygon)
{
    FakeList list({uvRect(0.25, 0.25, 0.75, 0.75)});
    PolygonsToShapes merger;
    LogCapture capture;
    const QList<PolyShape> shapes = merger.merge({&list}, kPixel);
    ASSERT_EQ(shapes.size(), 1);
    ASSERT_EQ(shapes[0].polygonLists().size(), 1);
    EXPECT_EQ(shapes[0].polygonLists()[0].polygonList(), &list);
    EXPECT_EQ(shapes[0].polygonLists()[0].polygonIndices(), QList<int>{0});
    EXPECT_EQ(shapes[0].shape().polygon().first(), QPoint(kGrid / 4, kGrid / 4));
    EXPECT_TRUE(PolygonsToShapes::checkMergeResult({&list}, shapes));
    EXPECT_TRUE(capture.lines().isEmpty());
}

TEST(PolygonsToShapes, ShapesSortByFirstPointXBeforeY)
{
    // Shape a starts lower but further left than shape b.
    FakeList list({uvRect(0.5, 0.0, 0.6, 0.1), uvRect(0.1, 0.8, 0.2, 0.9)});
    PolygonsToShapes merger;
    const QList<PolyShape> shapes = merger.merge({&list}, kPixel);
    ASSERT_EQ(shapes.size(), 2);
    EXPECT_EQ(shapes[0].polygonLists()[0].polygonIndices(), QList<int>{1});
    EXPECT_EQ(shapes[1].polygonLists()[0].polygonIndices(), QList<int>{0});
}

TEST(PolygonsToShapes, PolygonInTwoGrownShapesBelongsToTheFirstOnly)
{
    // Two squares three units apart: a sliver polygon in the gap lies inside both grown outlines.
    const QList<GPolygon> polygons{square(0, 0, 100), square(103, 0, 100),
                                   GPolygon{QPoint(101, 50), QPoint(102, 50), QPoint(102, 51)}};
    FakeList list(QList<QPolygonF>(polygons.size()));
    PolygonsToShapes merger;
    merger.initBoundingBoxes({polygons});
    merger.clearAssignedPolygons(3);
    const ShapeWithHoles a(square(0, 0, 100), {}, QSize(0, 0));
    const ShapeWithHoles b(square(103, 0, 100), {}, QSize(0, 0));
    const QList<PolygonSubList> first = merger.findShapePolygons(a, {polygons}, {&list});
    merger.markPolygonsAsAssigned(first);
    const QList<PolygonSubList> second = merger.findShapePolygons(b, {polygons}, {&list});
    ASSERT_EQ(first.size(), 1);
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(first[0].polygonIndices(), QList<int>({0, 2}));
    EXPECT_EQ(second[0].polygonIndices(), QList<int>{1});
}

// A polygon whose corner lies on the side of another island's outline goes to its own island, which
// its area lies in, whatever the order of the islands and whether the polygon is thick enough to hold
// a point well inside it or a sliver a few units thin.
TEST(PolygonsToShapes, APolygonWhoseCornerLiesOnAnotherIslandsSideGoesToItsOwnIsland)
{
    // A square from texel 200 to 300; the corner lies half-way along its right or left side, a unit
    // outside it (a corner exactly on the side would join the two into one island). The
    // sliver reaches about 100 texels from it and is 11 units thick at its far end, too thin to hold a
    // point well inside, yet a texel of area whose far corners round to two texels, so that no
    // placeholder joins it to the square.
    const GPolygon island = square(200 * kPixel, 200 * kPixel, 100 * kPixel);
    const int right = 300 * kPixel + 1;
    const int left = 200 * kPixel - 1;
    const int middle = 250 * kPixel;
    const int reach = 100 * kPixel + kPixel / 2 - 7;
    struct Case
    {
        const char* name;
        QList<GPolygon> polygons; // the last one is the polygon whose first corner is on a side
        int neighbour;            // a polygon of the island whose side it is
    };
    const Case cases[] = {
        {"on the right side",
         {island, GPolygon{{right, middle}, {right + 40000, middle - 20000}, {right + 40000, middle + 30000}}},
         0},
        {"on the left side",
         {island, GPolygon{{left, middle}, {left - 40000, middle + 30000}, {left - 40000, middle - 20000}}},
         0},
        {"a sliver on the right side",
         {island,
          GPolygon{{right, middle}, {right + reach, middle + reach + 11}, {right + reach + 11, middle + reach}}},
         0},
        {"a sliver on the left side",
         {island, GPolygon{{left, middle}, {left - reach - 11, middle - reach}, {left - reach, middle - reach - 11}}},
         0},
        {"in a hole, on its side",
         {GPolygon{{100000, 100000}, {400000, 100000}, {400000, 200000}, {100000, 200000}},
          GPolygon{{100000, 300000}, {400000, 300000}, {400000, 400000}, {100000, 400000}},
          GPolygon{{100000, 200000}, {200000, 200000}, {200000, 300000}, {100000, 300000}},
          GPolygon{{300000, 200000}, {400000, 200000}, {400000, 300000}, {300000, 300000}},
          GPolygon{{200001, 250000}, {260000, 220000}, {260000, 280000}}},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QPolygonF> uvs;
        for (const GPolygon& polygon : c.polygons) {
            QPolygonF uv;
            for (const QPoint& p : polygon)
                uv.append(QPointF(p) / kGrid);
            uvs.append(uv);
        }
        FakeList list(uvs);
        const QList<PolyShape> shapes = PolygonsToShapes().merge({&list}, kPixel);
        const int polygon = int(c.polygons.size()) - 1;
        const auto shapeOf = [&shapes](int index) {
            for (qsizetype s = 0; s < shapes.size(); ++s) {
                for (const PolygonSubList& subList : shapes.at(s).polygonLists()) {
                    if (subList.polygonIndices().contains(index))
                        return s;
                }
            }
            return qsizetype(-1);
        };
        ASSERT_GE(shapeOf(polygon), 0);
        EXPECT_NE(shapeOf(polygon), shapeOf(c.neighbour));
        EXPECT_TRUE(
            shapes.at(shapeOf(polygon)).shape().polygon().boundingRect().contains(c.polygons.last().boundingRect()));
        EXPECT_TRUE(PolygonsToShapes::checkMergeResult({&list}, shapes));
    }
}

TEST(PolygonsToShapes, UnclaimedPolygonsBecomePlaceholders)
{
    const QList<GPolygon> polygons{square(10, 20, 5), GPolygon()};
    FakeList list(QList<QPolygonF>(polygons.size()));
    PolygonsToShapes merger;
    merger.initBoundingBoxes({polygons});
    merger.clearAssignedPolygons(2);
    LogCapture capture;
    const QList<PolyShape> placeholders = merger.createShapesForUnassignedPolygons({polygons}, {&list});
    ASSERT_EQ(placeholders.size(), 2);
    EXPECT_EQ(placeholders[0].shape().polygon(), square(10, 20, 6));
    EXPECT_EQ(placeholders[0].polygonLists()[0].polygonIndices(), QList<int>{0});
    EXPECT_TRUE(placeholders[1].shape().polygon().isEmpty());
    EXPECT_EQ(placeholders[1].polygonLists()[0].polygonIndices(), QList<int>{1});
    EXPECT_EQ(countLinesWith(capture.lines(),
                             QStringLiteral("self-intersecting sub-pixel polygon detected; inserting placeholder")),
              2);
}

TEST(PolygonsToShapes, PolygonWithoutPointsSortsLast)
{
    FakeList list({QPolygonF(), uvRect(0.5, 0.5, 0.6, 0.6)});
    PolygonsToShapes merger;
    const QList<PolyShape> shapes = merger.merge({&list}, kPixel);
    ASSERT_EQ(shapes.size(), 2);
    EXPECT_EQ(shapes[0].polygonLists()[0].polygonIndices(), QList<int>{1});
    EXPECT_TRUE(shapes[1].shape().polygon().isEmpty());
}

TEST(PolygonsToShapes, CheckMergeResultReportsFaults)
{
    FakeList list({uvRect(0.25, 0.25, 0.75, 0.75)});
    PolygonsToShapes merger;
    const QList<PolyShape> shapes = merger.merge({&list}, kPixel);
    ASSERT_EQ(shapes.size(), 1);
    {
        LogCapture capture;
        const PolyShape bare(shapes[0].shape(), {});
        EXPECT_FALSE(PolygonsToShapes::checkMergeResult({&list}, {shapes[0], bare}));
        EXPECT_EQ(countLinesWith(capture.lines(), QStringLiteral("shape without polygons:")), 1);
    }
    {
        LogCapture capture;
        EXPECT_FALSE(PolygonsToShapes::checkMergeResult({&list}, {shapes[0], shapes[0]}));
        EXPECT_EQ(countLinesWith(capture.lines(), QStringLiteral("polygon assigned twice:")), 1);
    }
    {
        LogCapture capture;
        EXPECT_FALSE(PolygonsToShapes::checkMergeResult({&list}, {}));
        EXPECT_EQ(countLinesWith(capture.lines(), QStringLiteral("polygon not assigned:")), 1);
    }
}

// A shape too large to grow through Clipper's offset takes the polygons inside it or less than the
// growth outside, and leaves those in its holes unless they come as close to the hole's outline.
TEST(PolygonsToShapes, ALargeShapeTakesThePolygonsWithinTwoUnits)
{
    // A square 20,000 units wide whose top edge zigzags a unit up and down, with a square hole.
    GPolygon outline;
    for (int x = 0; x < 20000; x += 2) {
        outline.append(QPoint(x, 0));
        outline.append(QPoint(x + 1, 1));
    }
    outline += GPolygon{QPoint(20000, 0), QPoint(20000, 20000), QPoint(0, 20000)};
    const ShapeWithHoles shape(outline, {square(1000, 1000, 1000).makeCounterClockwise()}, QSize(0, 0));
    ASSERT_GT(shape.vertexCount(), PolygonsToShapes::kOffsetVertices);
    struct Case
    {
        const char* name;
        GPolygon polygon;
        bool taken;
    };
    const Case cases[] = {
        {"inside", square(5000, 5000, 10), true},
        {"on the outline", square(0, 10000, 10), true},
        {"a unit outside", GPolygon{QPoint(20001, 500), QPoint(20005, 500), QPoint(20005, 505)}, true},
        {"three units outside", GPolygon{QPoint(20003, 500), QPoint(20005, 500), QPoint(20005, 505)}, false},
        {"far away", square(30000, 500, 10), false},
        {"inside the hole", square(1400, 1400, 10), false},
        {"in the hole a unit from its outline", GPolygon{QPoint(1001, 1500), QPoint(1010, 1500), QPoint(1010, 1510)},
         true},
        {"on the hole's outline", square(1000, 1500, 10), true},
    };
    QList<GPolygon> polygons;
    for (const Case& c : cases)
        polygons.append(c.polygon);
    FakeList list(QList<QPolygonF>(polygons.size()));
    PolygonsToShapes merger;
    merger.initBoundingBoxes({polygons});
    merger.clearAssignedPolygons(int(polygons.size()));
    const QList<PolygonSubList> found = merger.findShapePolygons(shape, {polygons}, {&list});
    const QList<int> taken = found.isEmpty() ? QList<int>() : found.first().polygonIndices();
    for (qsizetype i = 0; i < polygons.size(); ++i)
        EXPECT_EQ(taken.contains(int(i)), cases[i].taken) << cases[i].name;
}

// The shape of (x, y) corners, clockwise, from its topmost leftmost corner.
GPolygon outlineOf(std::initializer_list<QPoint> corners)
{
    return ShapeWithHoles::sortPolygon(GPolygon(QList<QPoint>(corners)).makeClockwise());
}

// A shape as clipShapes gives it, from its topmost leftmost corner, the holes by their first corners.
QList<GPolygon> cornersOf(ShapeWithHoles shape)
{
    shape.sortPolygons();
    QList<GPolygon> holes = shape.holeList();
    for (GPolygon& hole : holes)
        hole = ShapeWithHoles::sortPolygon(hole.makeClockwise());
    std::sort(holes.begin(), holes.end(), [](const GPolygon& a, const GPolygon& b) {
        return std::pair(a.first().y(), a.first().x()) < std::pair(b.first().y(), b.first().x());
    });
    return QList<GPolygon>{shape.polygon()} + holes;
}

// A shape cut to the area (0, 0)-(100, 100) keeps its holes inside the area as they are, with the piece of
// its outline that holds them, loses those outside it, and has those the border crosses cut out of the
// pieces they meet, as notches. An outline the border splits becomes a shape for each piece.
TEST(PolygonsToShapes, ClippingToTheTextureKeepsEachHoleWithThePieceThatHoldsIt)
{
    const QRect area(0, 0, 101, 101);
    const auto hole = [](int left, int top, int size) { return square(left, top, size).makeCounterClockwise(); };
    struct Case
    {
        const char* name;
        GPolygon outline;
        QList<GPolygon> holes;
        // Each piece's outline and holes (clockwise), from its topmost leftmost corner.
        QList<QList<GPolygon>> pieces;
    };
    const Case cases[] = {
        {"inside the area, untouched",
         square(10, 10, 80),
         {hole(20, 20, 10), hole(50, 50, 10)},
         {{square(10, 10, 80), square(20, 20, 10), square(50, 50, 10)}}},
        {"holes inside, outside and across the border",
         square(-10, -10, 100),
         {hole(40, 40, 10), hole(-8, -8, 5), hole(-5, 20, 10)},
         {{outlineOf({{0, 0}, {90, 0}, {90, 90}, {0, 90}, {0, 30}, {5, 30}, {5, 20}, {0, 20}}), square(40, 40, 10)}}},
        // Two legs joined above the area: one piece each, each with its own hole; a hole crossing the
        // top border notches the left leg only, and the hole in the bar above the area goes.
        {"legs split by the border",
         outlineOf({{10, -20}, {90, -20}, {90, 80}, {60, 80}, {60, -5}, {40, -5}, {40, 80}, {10, 80}}),
         {hole(20, 40, 10), hole(70, 50, 10), hole(15, -3, 5), hole(45, -15, 5)},
         {{outlineOf({{10, 0}, {15, 0}, {15, 2}, {20, 2}, {20, 0}, {40, 0}, {40, 80}, {10, 80}}), square(20, 40, 10)},
          {outlineOf({{60, 0}, {90, 0}, {90, 80}, {60, 80}}), square(70, 50, 10)}}},
        // An L and a bar joined left of the area: the bar lies in the L's box, and its hole in both
        // pieces' boxes goes to the bar, which holds it.
        {"a piece in the box of another",
         outlineOf(
             {{-20, 0}, {80, 0}, {80, 80}, {60, 80}, {60, 20}, {-10, 20}, {-10, 40}, {40, 40}, {40, 80}, {-20, 80}}),
         {hole(10, 50, 10), hole(65, 50, 10), hole(20, 5, 10)},
         {{outlineOf({{0, 0}, {80, 0}, {80, 80}, {60, 80}, {60, 20}, {0, 20}}), square(20, 5, 10), square(65, 50, 10)},
          {outlineOf({{0, 40}, {40, 40}, {40, 80}, {0, 80}}), square(10, 50, 10)}}},
        {"wholly outside", square(200, 10, 50), {hole(210, 20, 10)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ShapeWithHoles shape(c.outline.makeClockwise(), c.holes, QSize(0, 0));
        ASSERT_EQ(shape.holeList().size(), c.holes.size());
        QList<QList<GPolygon>> pieces;
        for (const ShapeWithHoles& piece : PolygonsToShapes::clipShapes(ShapeList(QList<ShapeWithHoles>{shape}), area))
            pieces.append(cornersOf(piece));
        std::sort(pieces.begin(), pieces.end(), [](const QList<GPolygon>& a, const QList<GPolygon>& b) {
            const QPoint pa = a.first().first();
            const QPoint pb = b.first().first();
            return std::pair(pa.y(), pa.x()) < std::pair(pb.y(), pb.x());
        });
        QList<QList<GPolygon>> expected;
        for (const QList<GPolygon>& piece : c.pieces) {
            QList<GPolygon> clockwise;
            for (const GPolygon& polygon : piece)
                clockwise.append(ShapeWithHoles::sortPolygon(polygon.makeClockwise()));
            expected.append(clockwise);
        }
        EXPECT_EQ(pieces, expected);
    }
}

// A stop answered to any question of a merge whose faces overlap into large outlines, or one with
// many holes, ends the merge with AbortedError.
TEST(PolygonsToShapes, AStopAnsweredToAnyQuestionEndsAMergeOfOverlappingFaces)
{
    for (const auto& [name, count] : {std::pair("lattice", 300), std::pair("shifted-faces", 1200),
                                      std::pair("turned-bars", 600), std::pair("own-squares", 2400)}) {
        SCOPED_TRACE(name);
        const overlaplayouts::OverlapLayout* layout = overlaplayouts::layoutNamed(name);
        ASSERT_TRUE(layout);
        const overlaplayouts::LayoutSet set = layout->set(count);
        std::vector<std::unique_ptr<FakeList>> lists;
        QList<PolygonList*> pointers;
        for (const QList<QPolygonF>& model : set.models) {
            lists.push_back(std::make_unique<FakeList>(model));
            pointers.append(lists.back().get());
        }
        const int pixelSize = kGrid / set.texturePixels;
        StopAtQuestion never(0);
        EXPECT_FALSE(PolygonsToShapes().merge(pointers, pixelSize, &never).isEmpty());
        ASSERT_GT(never.questions(), 4);
        const int n = never.questions();
        expectEachStopEndsTheWork({n / 4, n / 2, 3 * n / 4, n}, [&](const IAbortCheck* check) {
            PolygonsToShapes().merge(pointers, pixelSize, check);
        });
    }
}

// A disc of the given number of corners round the texture's centre, in UV.
QPolygonF circleFace(int corners)
{
    QPolygonF face;
    for (int i = 0; i < corners; ++i) {
        const double angle = 2 * M_PI * i / corners;
        face.append(QPointF(0.5 + 0.4 * std::cos(angle), 0.5 + 0.4 * std::sin(angle)));
    }
    return face;
}

// Regression: joining the bands of a union of many rings, and splitting its outlines where they touch
// themselves, asked for no stop, nor did the walk along the fused outlines and its sorts: a stop waited
// on them for a second and more. Every step of a large merge now asks so often that a stop is heard
// within a small part of a second of processor time, wherever it comes, on one processor as on all.
// Nothing stops here: the check notes the longest stretch of processor time between its questions.
TEST(PolygonsToShapes, EveryStepOfALargeMergeAsksForTheStopOften)
{
    // The work between two questions is a few milliseconds; a step that does not ask takes seconds.
#if defined(__SANITIZE_ADDRESS__)
    // Checked code runs a few times slower, and asks as often.
    constexpr qint64 kLongestWaitMs = 400;
#else
    constexpr qint64 kLongestWaitMs = 100;
#endif
    const struct
    {
        const char* name;
        QList<QPolygonF> faces;
        int texture;
    } layouts[] = {
        {"rings in a U", vxtest::ringsInAU(8000, vxtest::ringsInAUTexture(8000)), vxtest::ringsInAUTexture(8000)},
        {"framed lattice", vxtest::framedLattice(10000, vxtest::framedLatticeTexture(10000)),
         vxtest::framedLatticeTexture(10000)},
        // The cap of a cylinder of 6,000 sides, one face: its stalks are sought edge by edge.
        {"face of many corners", {circleFace(6000)}, 4096},
    };
    // Works that stops in earlier tests left running would take processor time of their own.
    while (stoppableWorkLeftRunning() > 0)
        QThread::msleep(5);
    for (const auto& layout : layouts) {
        FakeList list(layout.faces);
        for (const bool oneProcessor : {false, true}) {
            SCOPED_TRACE(std::string(layout.name) + (oneProcessor ? ", one processor" : ", every processor"));
            const vxtest::OnOneProcessor bound(oneProcessor);
            const LongestWaitForAQuestion check;
            EXPECT_FALSE(PolygonsToShapes().merge({&list}, kGrid / layout.texture, &check).isEmpty());
            EXPECT_LT(check.longestMs(), kLongestWaitMs);
        }
    }
}
