/*
 * Checks the arithmetic of a triangle with integer corners, then the point containment query built
 * on it. The first tests compare hand-worked values for signed area, winding, edges, text form and
 * movement, several of them on one shared right triangle. The later ones ask the query about
 * single points and whole polygons, including triangles without area. The last test compares
 * thousands of random answers with a plain cross-product reference, at small and at very large
 * coordinates.
 */
#include "geometry/Triangle.h"

#include "GeometryPrinters.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <random>

using namespace vx;

namespace {

// Clockwise on a screen whose y axis points down, so its doubled area is positive: 10 * 10 = 100.
const Triangle kRight(QPoint(0, 0), QPoint(10, 0), QPoint(0, 10));

TEST(Triangle, AreaOrientationAndMakeClockwise)
{
    EXPECT_EQ(kRight.areaTimes2(), 100);
    EXPECT_FLOAT_EQ(kRight.area(), 50.0f);
    EXPECT_TRUE(kRight.isClockwise());
    Triangle same = kRight;
    same.makeClockwise();
    EXPECT_EQ(same, kRight);

    // The same corners with the last two exchanged, which turns the sign of the area;
    // makeClockwise must exchange them back.
    Triangle flipped(QPoint(0, 0), QPoint(0, 10), QPoint(10, 0));
    EXPECT_EQ(flipped.areaTimes2(), -100);
    EXPECT_FALSE(flipped.isClockwise());
    flipped.makeClockwise();
    EXPECT_EQ(flipped, kRight);

    // Degenerate triangles are swapped too.
    Triangle line(QPoint(0, 0), QPoint(5, 5), QPoint(10, 10));
    line.makeClockwise();
    EXPECT_EQ(line, Triangle(QPoint(0, 0), QPoint(10, 10), QPoint(5, 5)));

    EXPECT_EQ(kRight.polygon().areaTimes2(), kRight.areaTimes2());
    const int m = kMaxCoordinate;
    // Both legs are 2m long, so the doubled area is (2m) * (2m) = 4m². The cast keeps the expected
    // value itself from being computed in int.
    EXPECT_EQ(Triangle(QPoint(-m, -m), QPoint(m, -m), QPoint(-m, m)).areaTimes2(), 4 * qint64(m) * m);
}

TEST(Triangle, VerticesEdgesAndOppositePoints)
{
    const QPoint a(1, 2), b(3, 4), c(5, 7);
    const Triangle t(a, b, c);
    EXPECT_EQ(t.vertex(0), a);
    EXPECT_EQ(t.vertex(1), b);
    EXPECT_EQ(t.vertex(2), c);
    // Edge i runs from vertex i to the next one, and the last edge closes the ring back to vertex
    // 0. The reference further down relies on this direction.
    EXPECT_EQ(t.edge(0), QLine(a, b));
    EXPECT_EQ(t.edge(1), QLine(b, c));
    EXPECT_EQ(t.edge(2), QLine(c, a));
    // The two ends of an edge may be given in either order.
    EXPECT_EQ(t.oppositePoint(b, c), a);
    EXPECT_EQ(t.oppositePoint(c, b), a);
    EXPECT_EQ(t.oppositePoint(a, b), c);
    EXPECT_EQ(t.oppositePoint(b, a), c);
    EXPECT_EQ(t.oppositePoint(c, a), b);
    EXPECT_EQ(t.oppositePoint(a, c), b);
    EXPECT_EQ(Triangle(), Triangle(QPoint(), QPoint(), QPoint()));
    EXPECT_EQ(t.polygon(), (GPolygon{a, b, c}));
    EXPECT_EQ(t.toString(), QStringLiteral("Triangle(1,2, 3,4, 5,7)"));
}

TEST(Triangle, LogRecordWritesTheVerticesThenOneBlank)
{
    // The capture has to exist before the record is written, which happens within the next
    // statement.
    LogCapture capture;
    GDebug(DEBG, "TriangleTest") << Triangle(QPoint(1, 2), QPoint(-3, 4), QPoint(5, 6)) << "end";
    EXPECT_EQ(capture.texts(), QStringList{QStringLiteral("Triangle(1,2, -3,4, 5,6) end ")});
}

TEST(Triangle, TranslatesAndRotates)
{
    Triangle t(QPoint(0, 0), QPoint(10, 0), QPoint(0, 20));
    // A quarter turn in a box 20 high takes (x, y) to (20 - y, x): (10, 0) becomes (20, 10) and
    // (0, 20) becomes (0, 0).
    t.rotateInBox(90, QSize(10, 20));
    EXPECT_EQ(t, Triangle(QPoint(20, 0), QPoint(20, 10), QPoint(0, 0)));
    EXPECT_TRUE(t.isClockwise());
    // Neither 45 nor -450 moves the triangle, although -450 is a multiple of 90.
    t.rotateInBox(45, QSize(10, 20));
    EXPECT_EQ(t, Triangle(QPoint(20, 0), QPoint(20, 10), QPoint(0, 0)));
    t.rotateInBox(-450, QSize(10, 20));
    EXPECT_EQ(t, Triangle(QPoint(20, 0), QPoint(20, 10), QPoint(0, 0)));
    t.translate(-1, 2);
    EXPECT_EQ(t, Triangle(QPoint(19, 2), QPoint(19, 12), QPoint(-1, 2)));
}

TEST(TriangleCheck, ContainsPoints)
{
    const TriangleCheck check(kRight);
    // The border belongs to the triangle: (5, 5) lies on the slanted edge, where x + y = 10, while
    // (6, 6) is past it. (11, 0) is on the line of an edge but beyond its end.
    const struct
    {
        QPoint point;
        bool expected;
    } cases[] = {{{2, 2}, true},  {{5, 5}, true},   {{0, 0}, true},   {{10, 0}, true},  {{0, 10}, true},
                 {{6, 6}, false}, {{-1, 0}, false}, {{0, -1}, false}, {{11, 0}, false}, {{5, 0}, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(check.containsPoint(c.point), c.expected) << c.point.x() << "," << c.point.y();
        EXPECT_EQ(check.containsAnyPolygonPoint(QPolygon({c.point}), true), c.expected);
    }
    // Either orientation.
    const TriangleCheck reversed(QPoint(0, 0), QPoint(0, 10), QPoint(10, 0));
    EXPECT_TRUE(reversed.containsPoint(QPoint(5, 5)));
    EXPECT_FALSE(reversed.containsPoint(QPoint(6, 6)));
}

TEST(TriangleCheck, PolygonPointsAndOwnVertices)
{
    const TriangleCheck check(kRight);
    const QPolygon vertices({QPoint(0, 0), QPoint(10, 0), QPoint(0, 10)});
    EXPECT_TRUE(check.containsAnyPolygonPoint(vertices, true));
    // With false, points equal to the triangle's own corners do not count, so nothing is left to
    // find.
    EXPECT_FALSE(check.containsAnyPolygonPoint(vertices, false));
    // The search has to go on past an outside point and a skipped corner to reach (3, 3), which is
    // inside.
    EXPECT_TRUE(check.containsAnyPolygonPoint(QPolygon({QPoint(20, 20), QPoint(0, 10), QPoint(3, 3)}), false));
    EXPECT_FALSE(check.containsAnyPolygonPoint(QPolygon(), true));
}

TEST(TriangleCheck, DegenerateTriangleContainsItsBoundingBox)
{
    // (10, 0) is off the line but within its box from (0, 0) to (10, 10), so it counts as
    // contained.
    const TriangleCheck line(QPoint(0, 0), QPoint(5, 5), QPoint(10, 10));
    EXPECT_TRUE(line.containsPoint(QPoint(10, 0)));
    EXPECT_TRUE(line.containsAnyPolygonPoint(QPolygon({QPoint(10, 0)}), true));
    EXPECT_FALSE(line.containsAnyPolygonPoint(QPolygon({QPoint(11, 0)}), true));
    const TriangleCheck point(QPoint(3, 3), QPoint(3, 3), QPoint(3, 3));
    EXPECT_TRUE(point.containsAnyPolygonPoint(QPolygon({QPoint(3, 3)}), true));
    EXPECT_FALSE(point.containsAnyPolygonPoint(QPolygon({QPoint(3, 4)}), true));
}

// Reference: a point is in the closed triangle when it is on no strict outer side of any edge.
bool referenceContains(const Triangle& t, const QPoint& p)
{
    qint64 s[3];
    for (int i = 0; i < 3; ++i) {
        const QLine e = t.edge(i);
        // The cross product of the edge and the way to the point. For kRight and (6, 6) the three
        // values are 60, -20 and 60; the mixed signs mean outside.
        s[i] = qint64(e.dx()) * (p.y() - e.y1()) - qint64(e.dy()) * (p.x() - e.x1());
    }
    // Zero fits both signs, which includes the border, and accepting either sign serves both
    // windings.
    return (s[0] >= 0 && s[1] >= 0 && s[2] >= 0) || (s[0] <= 0 && s[1] <= 0 && s[2] <= 0);
}

// Non-degenerate triangles on a small grid, and the same scaled towards the end of the coordinate range,
// where the products of dot products pass 64 bits.
TEST(TriangleCheck, MatchesReferenceAtEveryScale)
{
    std::mt19937 random(1212);
    std::uniform_int_distribution<int> coordinate(-6, 6);
    const auto point = [&] { return QPoint(coordinate(random), coordinate(random)); };
    // Grid values reach 6, so scaled ones stay within 6/16 of the limit. A positive factor changes
    // no sign, so the answer for the small triangle also holds for the big one.
    const int k = kMaxCoordinate / 16;
    int tested = 0;
    while (tested < 5000) {
        const Triangle t(point(), point(), point());
        // Without area the query goes by the bounding box and the reference does not, so the two
        // would disagree.
        if (t.areaTimes2() == 0)
            continue;
        ++tested;
        const TriangleCheck small(t);
        const TriangleCheck big(t.vertex(0) * k, t.vertex(1) * k, t.vertex(2) * k);
        for (int i = 0; i < 8; ++i) {
            const QPoint p = point();
            const bool expected = referenceContains(t, p);
            ASSERT_EQ(small.containsPoint(p), expected) << t.toString().toStdString() << " " << p.x() << "," << p.y();
            ASSERT_EQ(big.containsPoint(p * k), expected) << t.toString().toStdString() << " " << p.x() << "," << p.y();
            ASSERT_EQ(big.containsAnyPolygonPoint(QPolygon({p * k}), true), expected);
        }
    }
}

} // namespace
