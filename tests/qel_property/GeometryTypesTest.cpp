/*
 * Pins down the conventions of the polygon and circle types: the sign of an area, which way a
 * rotation turns, how flips and closing treat the points, and when two circles are equal.
 * Coordinates follow the screen, with y growing downwards, so clockwise means clockwise as seen on
 * screen. Each test builds small shapes whose results can be worked out by hand.
 */
#include "qel_tools/property/GeometryTypes.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace vx;

namespace {

GPolygonF poly(std::initializer_list<QPointF> points)
{
    return GPolygonF(QList<QPointF>(points));
}

} // namespace

TEST(GPolygonF, FromRectListsTheFourCornersOnce)
{
    EXPECT_EQ(GPolygonF::fromRect(QRectF(1, 2, 3, 4)), poly({{1, 2}, {4, 2}, {4, 6}, {1, 6}}));
}

TEST(GPolygonF, AreaSignAndOrientation)
{
    // Right, down, left: clockwise on screen. The cross products x1*y2 - x2*y1 are 0, 1, 1 and 0,
    // and half their sum is the positive area 1.
    const GPolygonF square = poly({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    EXPECT_FLOAT_EQ(square.area(), 1.0f);
    EXPECT_TRUE(square.isClockwise());
    EXPECT_FLOAT_EQ(square.reversed().area(), -1.0f);
    // Turning the orientation round reverses the whole point order, so the result starts with the
    // former last point.
    EXPECT_EQ(square.makeCounterClockwise(), poly({{0, 1}, {1, 1}, {1, 0}, {0, 0}}));
    EXPECT_EQ(square.makeClockwise(), square);

    const GPolygonF segment = poly({{0, 0}, {3, 1}});
    // An area of zero does not count as clockwise. That is why asking for clockwise reverses the
    // segment and asking for counter-clockwise leaves it alone.
    EXPECT_EQ(segment.area(), 0.0f);
    EXPECT_EQ(segment.makeClockwise(), poly({{3, 1}, {0, 0}}));
    EXPECT_EQ(segment.makeCounterClockwise(), segment);
    EXPECT_EQ(GPolygonF().area(), 0.0f);
}

TEST(GPolygonF, ClosedAppendsTheFirstPointEvenWhenAlreadyClosed)
{
    EXPECT_EQ(poly({{0, 0}, {1, 0}, {0, 0}}).closed(), poly({{0, 0}, {1, 0}, {0, 0}, {0, 0}}));
    EXPECT_TRUE(GPolygonF().closed().isEmpty());
}

TEST(GPolygonF, FlipsMirrorAboutTheBoundingRectangleCentre)
{
    // The bounding rectangle spans 0 to 2 by 0 to 1, so a horizontal flip maps x to 2 - x and a
    // vertical one maps y to 1 - y.
    const GPolygonF triangle = poly({{0, 0}, {2, 0}, {2, 1}});
    EXPECT_EQ(triangle.flippedH(), poly({{2, 0}, {0, 0}, {0, 1}}));
    EXPECT_EQ(triangle.flippedV(), poly({{0, 1}, {2, 1}, {2, 0}}));
    // Mirroring keeps the point order but turns the orientation round, so the two signed areas
    // have opposite signs.
    EXPECT_LT(triangle.area() * triangle.flippedH().area(), 0.0f);
}

TEST(GPolygonF, RotationTurnsCounterClockwiseOnScreenAboutTheCentre)
{
    const GPolygonF square = poly({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
    const GPolygonF same = square.rotated(0);
    const GPolygonF quarter = square.rotated(90);
    ASSERT_EQ(quarter.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(same.at(i).x(), square.at(i).x(), 1e-5);
        EXPECT_NEAR(same.at(i).y(), square.at(i).y(), 1e-5);
    }
    // (2, 0) is right-up of the centre (1, 1) on screen; a quarter turn counter-clockwise on screen
    // takes it to left-up, (0, 0).
    EXPECT_NEAR(quarter.at(1).x(), 0.0, 1e-5);
    EXPECT_NEAR(quarter.at(1).y(), 0.0, 1e-5);
    EXPECT_TRUE(GPolygonF().rotated(45).isEmpty());
}

TEST(GCircle, GeometryAndEquality)
{
    const GCircle fromRect(QRectF(0, 0, 4, 2));
    // The circle takes the centre of the rectangle and half its longer side, 4 / 2 = 2, so its own
    // bounds reach above the rectangle to y = -1.
    EXPECT_EQ(fromRect.centre(), QPointF(2, 1));
    EXPECT_EQ(fromRect.radius(), 2.0);
    EXPECT_EQ(fromRect.boundingRect(), QRectF(0, -1, 4, 4));
    EXPECT_TRUE(fromRect.contains(QPointF(2, 1)));
    EXPECT_FALSE(fromRect.contains(QPointF(4, 1))); // on the rim
    // With a negative radius not even the centre is inside.
    EXPECT_FALSE(GCircle(QPointF(0, 0), -1).contains(QPointF(0, 0)));

    const GCircle unit;
    EXPECT_EQ(unit.radius(), 1.0);
    // The radius is compared exactly, so 1e-15 already makes a difference, while the centre below
    // tolerates 1e-13.
    EXPECT_NE(GCircle(QPointF(0, 0), 1), GCircle(QPointF(0, 0), 1 + 1e-15));
    EXPECT_EQ(GCircle(QPointF(1, 1), 1), GCircle(QPointF(1 + 1e-13, 1), 1));
}

TEST(GCircle, StreamRoundTrip)
{
    const GCircle circle(QPointF(1.5, -2.25), 3.125);
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << circle;
    }
    // Three doubles of eight bytes each: the centre's x and y and the radius.
    EXPECT_EQ(bytes.size(), 24);
    QDataStreamFixed in(bytes);
    // Starts with other values, so the comparison fails if reading leaves the circle untouched.
    GCircle read(QPointF(9, 9), 9);
    in >> read;
    EXPECT_EQ(in.status(), QDataStream::Ok);
    EXPECT_EQ(read, circle);
}
