/*
 * Checks shapes made of one outer polygon with holes, and lists of them, against hand-worked
 * values: which polygons construction keeps, doubled areas, moves and turns, vertex lists, bounds
 * and hashes. With y pointing down, clockwise outlines have positive area, so outer outlines are
 * built clockwise and holes are mostly made by reversing a square. The hash follows the vertex
 * order, so two shapes drawn from different start vertices compare and hash alike only after
 * sortPolygons has run on both. Each test builds its own shapes, and the random one uses a fixed
 * seed, so no state passes between tests.
 */
#include "geometry/ShapeWithHoles.h"

#include "GeometryPrinters.h"

#include <gtest/gtest.h>

#include <QHash>

#include <random>

using namespace vx;

namespace {

// The points run clockwise with y down, so the result serves as an outer outline as it stands and
// needs reversed() to pass the constructor as a hole. Its doubled area is 2 * side * side, for
// example 200 for side 10.
GPolygon square(int x, int y, int side)
{
    return GPolygon{{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
}

// Gives the same closed outline from another start vertex: the index wraps at the end, so the
// cyclic order and the orientation stay. For points A, B, C and start 1 the result is B, C, A.
GPolygon rotatedOrder(const GPolygon& p, int start)
{
    GPolygon r;
    for (int i = 0; i < p.size(); ++i)
        r.append(p.at((start + i) % p.size()));
    return r;
}

TEST(ShapeWithHoles, DefaultShape)
{
    const ShapeWithHoles shape;
    EXPECT_TRUE(shape.polygon().isEmpty());
    EXPECT_TRUE(shape.holeList().isEmpty());
    EXPECT_EQ(shape.imageSize(), QSize(-1, -1));
    EXPECT_EQ(shape.areaTimes2(), 0);
    EXPECT_EQ(shape.vertexCount(), 0);
}

// The constructor filters what it is given. An outer polygon needs three points and a positive
// area, or the shape loses its outer polygon and its holes. A hole goes if it has fewer than three
// points or is clockwise, while one of zero area stays. A rejected counter-clockwise outer still
// leaves its signed area behind, -200, with no hole subtracted.
TEST(ShapeWithHoles, ConstructionKeepsOnlyUsablePolygons)
{
    const GPolygon outer = square(0, 0, 10);
    const GPolygon hole = square(3, 3, 4).reversed();
    const struct
    {
        const char* name;
        GPolygon outer;
        QList<GPolygon> holes;
        GPolygon expectedOuter;
        int expectedHoles;
        qint64 expectedAreaTimes2;
    } cases[] = {
        {"outer with one hole", outer, {hole}, outer, 1, 200 - 32},
        {"outer of two points", GPolygon{{0, 0}, {5, 5}}, {hole}, {}, 0, 0},
        {"counter-clockwise outer", outer.reversed(), {hole}, {}, 0, -200},
        {"colinear outer", GPolygon{{0, 0}, {5, 0}, {9, 0}}, {hole}, {}, 0, 0},
        {"clockwise hole dropped", outer, {hole.reversed()}, outer, 0, 200},
        {"hole of two points dropped", outer, {GPolygon{{1, 1}, {2, 2}}}, outer, 0, 200},
        {"zero-area hole of three points kept", outer, {GPolygon{{1, 1}, {2, 1}, {3, 1}}}, outer, 1, 200},
        {"two holes", outer, {hole, square(1, 1, 1).reversed()}, outer, 2, 200 - 32 - 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ShapeWithHoles shape(c.outer, c.holes, QSize(64, 32));
        EXPECT_EQ(shape.polygon(), c.expectedOuter);
        EXPECT_EQ(shape.holeList().size(), c.expectedHoles);
        EXPECT_EQ(shape.areaTimes2(), c.expectedAreaTimes2);
        EXPECT_FLOAT_EQ(shape.area(), float(c.expectedAreaTimes2) * 0.5f);
        EXPECT_EQ(shape.imageSize(), QSize(64, 32));
    }
    EXPECT_FLOAT_EQ(ShapeWithHoles(outer, {hole}, QSize()).area(), 84.0f);
}

// Unlike the constructor, addHole filters nothing. A clockwise hole still lowers the area, by its
// absolute value: 200 - 32 for a side of 4. The two-point hole changes no area but counts in
// holeList and vertexCount.
TEST(ShapeWithHoles, AddHoleTakesAnyPolygon)
{
    ShapeWithHoles shape(square(0, 0, 10), {}, QSize(8, 8));
    const GPolygon clockwiseHole = square(3, 3, 4);
    shape.addHole(clockwiseHole);
    EXPECT_EQ(shape.holeList(), QList<GPolygon>{clockwiseHole});
    EXPECT_EQ(shape.areaTimes2(), 200 - 32);
    shape.addHole(GPolygon{{1, 1}, {2, 2}});
    EXPECT_EQ(shape.holeList().size(), 2);
    EXPECT_EQ(shape.areaTimes2(), 200 - 32);
    EXPECT_EQ(shape.vertexCount(), 4 + 4 + 2);
}

TEST(ShapeWithHoles, TranslatesAndRotates)
{
    const GPolygon outer{{0, 0}, {20, 0}, {20, 10}, {0, 10}};
    const GPolygon hole = GPolygon{{2, 2}, {2, 8}, {6, 8}};
    ShapeWithHoles shape(outer, {hole}, QSize(20, 10));
    const qint64 area = shape.areaTimes2();

    ShapeWithHoles inBox = shape;
    inBox.rotateInBox(90, QSize(20, 10));
    EXPECT_EQ(inBox.polygon(), outer.rotatedInBox(90, QSize(20, 10)));
    EXPECT_EQ(inBox.holeList(), QList<GPolygon>{hole.rotatedInBox(90, QSize(20, 10))});
    // The image size is not transposed by a quarter turn; it stays 20 by 10.
    EXPECT_EQ(inBox.imageSize(), QSize(20, 10));
    EXPECT_EQ(inBox.areaTimes2(), area);

    ShapeWithHoles turned(GPolygon{{3, 4}, {5, 4}, {5, 6}}, {}, QSize());
    turned.rotate(180);
    // rotate turns about the origin, so 180 degrees negates both coordinates.
    EXPECT_EQ(turned.polygon(), (GPolygon{{-3, -4}, {-5, -4}, {-5, -6}}));

    ShapeWithHoles empty = shape;
    // An angle of 45 degrees empties the polygons, but the hole list keeps its entry, now an empty
    // polygon.
    empty.rotate(45);
    EXPECT_TRUE(empty.polygon().isEmpty());
    EXPECT_TRUE(empty.holeList().at(0).isEmpty());

    shape.translate(5, -1);
    EXPECT_EQ(shape.polygon(), (GPolygon{{5, -1}, {25, -1}, {25, 9}, {5, 9}}));
    EXPECT_EQ(shape.holeList().at(0), (GPolygon{{7, 1}, {7, 7}, {11, 7}}));
    EXPECT_EQ(shape.areaTimes2(), area);
}

// Top-left means the smallest y first, then the smallest x: (4, 0) wins over (0, 9). The list is
// only turned, not reordered, and among equal top-left points the first one leads, so the repeated
// (2, 1) stays together at the front.
TEST(ShapeWithHoles, SortPolygonStartsAtTheTopLeftPoint)
{
    const struct
    {
        GPolygon input;
        GPolygon expected;
    } cases[] = {
        {{{5, 5}, {9, 1}, {2, 1}, {2, 1}}, {{2, 1}, {2, 1}, {5, 5}, {9, 1}}},
        {{{4, 0}, {8, 0}, {0, 9}}, {{4, 0}, {8, 0}, {0, 9}}},
        {{{8, 0}, {0, 9}, {4, 0}}, {{4, 0}, {8, 0}, {0, 9}}},
        {{{1, 2}}, {{1, 2}}},
        {{}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShapeWithHoles::sortPolygon(c.input), c.expected)
            << c.input.toString(QStringLiteral("c++")).toStdString();
}

// Random outlines with a unique top-left point: whichever vertex an outline starts at, the canonical
// form and the hash after sortPolygons are the same.
TEST(ShapeWithHoles, CanonicalFormAndHashAreStableUnderRotationOfTheVertexOrder)
{
    std::mt19937 random(7);
    // Coordinates start at 1, so that no random vertex can tie with (0, 0) as the top-left point.
    std::uniform_int_distribution<int> coordinate(1, 1000);
    for (int round = 0; round < 200; ++round) {
        // A star-shaped outline around (500, 500) with a dedicated top-left vertex at (0, 0).
        GPolygon outer{{0, 0}};
        for (int i = 0; i < 7; ++i)
            outer.append(QPoint(coordinate(random), coordinate(random)));
        // An outline of zero area has no orientation, and the constructor would drop it.
        if (outer.areaTimes2() == 0)
            continue;
        GPolygon hole{{400, 450}, {450, 400}, {500, 450}};
        ShapeWithHoles reference(outer.makeClockwise(), {hole.makeCounterClockwise()}, QSize(1024, 512));
        reference.sortPolygons();
        const size_t referenceHash = qHash(reference);
        // Start 0 would repeat the reference order, and the hashes expected to differ would be
        // equal.
        for (int start = 1; start < outer.size(); ++start) {
            // The hole is turned by start % 3, which leaves it as it was at starts 3 and 6; the
            // outer outline is turned at every start.
            ShapeWithHoles shape(rotatedOrder(reference.polygon(), start),
                                 {rotatedOrder(reference.holeList().at(0), start % 3)}, QSize(1024, 512));
            ASSERT_NE(qHash(shape), referenceHash) << "the hash follows the vertex order";
            shape.sortPolygons();
            ASSERT_EQ(shape, reference);
            ASSERT_EQ(qHash(shape), referenceHash);
            ASSERT_EQ(qHash(ShapeList({shape, reference})), qHash(ShapeList({reference, reference})));
        }
    }
}

TEST(ShapeWithHoles, HashDependsOnPointsSizeAndSeed)
{
    const ShapeWithHoles a(square(0, 0, 10), {}, QSize(16, 16));
    const ShapeWithHoles moved(square(1, 0, 10), {}, QSize(16, 16));
    const ShapeWithHoles otherSize(square(0, 0, 10), {}, QSize(16, 32));
    const ShapeWithHoles transposedSize(square(0, 0, 10), {}, QSize(32, 16));
    EXPECT_EQ(qHash(a), qHash(ShapeWithHoles(square(0, 0, 10), {}, QSize(16, 16))));
    EXPECT_NE(qHash(a), qHash(moved));
    EXPECT_NE(qHash(a), qHash(otherSize));
    // Width and height are not interchangeable in the hash, although both sizes hold the same two
    // numbers.
    EXPECT_NE(qHash(otherSize), qHash(transposedSize));
    EXPECT_NE(qHash(a, 1), qHash(a, 0));
    // The value fits 32 bits, as the seed is folded into its low half.
    EXPECT_LE(qHash(a, 0xffffffffu), size_t(0xffffffffu));

    // Seed folding: t = rotl16(h ^ seed), so seeds 1 and 2 differ in bits 16 and 17.
    EXPECT_EQ(qHash(a, 1) ^ qHash(a, 2), size_t(3) << 16);

    // Usable as a key of Qt's hashes.
    QHash<ShapeWithHoles, int> table;
    table.insert(a, 1);
    table.insert(moved, 2);
    // The lookup key is a separately built shape, so finding it needs equality and hash to agree.
    EXPECT_EQ(table.value(ShapeWithHoles(square(0, 0, 10), {}, QSize(16, 16))), 1);
}

TEST(ShapeList, HashFollowsOrderAndContent)
{
    const ShapeWithHoles a(square(0, 0, 10), {}, QSize(16, 16));
    const ShapeWithHoles b(square(20, 0, 5), {}, QSize(16, 16));
    EXPECT_EQ(qHash(ShapeList()), size_t(0));
    EXPECT_EQ(qHash(ShapeList({a, b})), qHash(ShapeList({a, b})));
    EXPECT_NE(qHash(ShapeList({a, b})), qHash(ShapeList({b, a})));
    EXPECT_NE(qHash(ShapeList({a})), qHash(ShapeList({a, a})));
    // One shape: h = 0 xor (0 + 0 + (hash + golden ratio) mod 2^32).
    EXPECT_EQ(qHash(ShapeList({a})), size_t(quint32(qHash(a) + 0x9e3779b9u)));
}

TEST(ShapeWithHoles, Vertices)
{
    // The hole touches the outer polygon at (10, 5).
    const GPolygon outer{{0, 0}, {10, 0}, {10, 5}, {10, 10}, {0, 10}};
    const GPolygon hole{{10, 5}, {5, 3}, {5, 7}};
    ShapeWithHoles shape(outer, {}, QSize());
    shape.addHole(hole);
    shape.addHole(GPolygon{{2, 2}, {2, 3}, {3, 3}, {2, 2}});
    EXPECT_EQ(shape.vertexCount(), 12);
    EXPECT_EQ(
        shape.allVertices(),
        (PointList{
            {0, 0}, {10, 0}, {10, 5}, {10, 10}, {0, 10}, {10, 5}, {5, 3}, {5, 7}, {2, 2}, {2, 3}, {3, 3}, {2, 2}}));
    // Repeats are dropped and the first occurrence keeps its place: the hole's (10, 5) and the
    // closing (2, 2) go, leaving 10 of 12 points.
    EXPECT_EQ(shape.uniqueVertices(),
              (PointList{{0, 0}, {10, 0}, {10, 5}, {10, 10}, {0, 10}, {5, 3}, {5, 7}, {2, 2}, {2, 3}, {3, 3}}));
}

TEST(ShapeList, WholeListOperations)
{
    ShapeList list(
        {ShapeWithHoles(GPolygon{{2, 3}, {12, 3}, {12, 8}, {2, 8}}, {square(4, 4, 2).reversed()}, QSize(16, 16))});
    // Width and height are plain coordinate differences, 12 - 2 and 8 - 3, not counts of covered
    // pixels.
    EXPECT_EQ(list.boundingRect(), QRect(2, 3, 10, 5));
    EXPECT_EQ(list.vertexCount(), 8);

    // With no points the rectangle is (0, 0) with sides of -1, which differs from a default QRect,
    // whose sides are 0.
    const QRect empty = ShapeList().boundingRect();
    EXPECT_EQ(empty.x(), 0);
    EXPECT_EQ(empty.y(), 0);
    EXPECT_EQ(empty.width(), -1);
    EXPECT_EQ(empty.height(), -1);
    EXPECT_EQ(ShapeList({ShapeWithHoles()}).boundingRect().width(), -1);

    // Holes are not looked at, empty outer polygons contribute nothing.
    list.append(ShapeWithHoles(square(-5, 20, 3), {square(-100, -100, 500).reversed()}, QSize()));
    list.append(ShapeWithHoles());
    // The second square spans x -5 to -2 and y 20 to 23, so the union runs from -5 to 12 and from
    // 3 to 23: 17 by 20.
    EXPECT_EQ(list.boundingRect(), QRect(-5, 3, 17, 20));
    EXPECT_EQ(list.vertexCount(), 16);

    ShapeList moved = list;
    moved.translate(1, 2);
    EXPECT_EQ(moved.boundingRect(), QRect(-4, 5, 17, 20));

    ShapeList turned = list;
    turned.rotate(90);
    // Turning a list without a box equals turning in a box of size zero, that is, about the
    // origin.
    EXPECT_EQ(turned.at(0).polygon(), list.at(0).polygon().rotatedInBox(90, QSize(0, 0)));
    ShapeList boxed = list;
    boxed.rotateInBox(270, QSize(30, 40));
    // Looking at the second shape's hole shows that the turn reaches past the first shape and the
    // outer outlines.
    EXPECT_EQ(boxed.at(1).holeList().at(0), list.at(1).holeList().at(0).rotatedInBox(270, QSize(30, 40)));
}

} // namespace
