#include "shapes/PolygonsToShapes.h"

#include "ShapeTestSupport.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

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
