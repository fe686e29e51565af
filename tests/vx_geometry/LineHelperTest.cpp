/*
 * Pins down the integer geometry of LineHelper with tables of hand-picked cases and with random
 * segments. The random test takes its expected answers from orientation and the reference
 * predicates built on it, then puts the same questions to LineHelper at a small and at a large
 * scale. The other tests each stand alone and share no state. The y axis points down throughout,
 * so a polygon listed as top left, top right, bottom right, bottom left is clockwise, and the
 * right side of a line running to the right is the one with the greater y.
 */
#include "geometry/LineHelper.h"

#include "GeometryPrinters.h"

#include <gtest/gtest.h>

#include <random>

using namespace vx;

namespace {

// A pair of segments with the answer expected from each mode of LineHelper::intersects:
// `inclusive` where a mere touch counts, `exclusive` where the segments must pass through each
// other.
struct SegmentCase
{
    const char* name;
    QLine a;
    QLine b;
    bool inclusive;
    bool exclusive;
};

TEST(LineHelper, SegmentIntersection)
{
    // The first row alone is a proper crossing, so it alone expects true in exclusive mode. The
    // rows below it touch, overlap, miss each other or have no length.
    const SegmentCase cases[] = {
        {"crossing diagonals", QLine(0, 0, 10, 10), QLine(0, 10, 10, 0), true, true},
        {"touch at an end point", QLine(0, 0, 10, 0), QLine(10, 0, 10, 10), true, false},
        {"end point inside the other", QLine(0, 0, 10, 0), QLine(5, 0, 5, 10), true, false},
        {"colinear overlapping", QLine(0, 0, 10, 0), QLine(5, 0, 15, 0), true, false},
        {"colinear contained", QLine(0, 0, 10, 0), QLine(2, 0, 8, 0), true, false},
        {"colinear disjoint", QLine(0, 0, 4, 0), QLine(5, 0, 9, 0), false, false},
        {"colinear touching", QLine(0, 0, 4, 0), QLine(4, 0, 9, 0), true, false},
        {"parallel apart", QLine(0, 0, 10, 0), QLine(0, 1, 10, 1), false, false},
        {"lines cross beyond the segments", QLine(0, 0, 4, 4), QLine(0, 10, 10, 0), false, false},
        {"identical", QLine(0, 0, 10, 5), QLine(0, 0, 10, 5), true, false},
        {"reversed", QLine(0, 0, 10, 5), QLine(10, 5, 0, 0), true, false},
        {"zero-length on the segment", QLine(0, 0, 10, 0), QLine(3, 0, 3, 0), true, false},
        {"zero-length apart", QLine(0, 0, 10, 0), QLine(3, 1, 3, 1), false, false},
        {"two equal points", QLine(2, 2, 2, 2), QLine(2, 2, 2, 2), true, false},
    };
    for (const SegmentCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both argument orders are asked, since the answer must not depend on which segment comes
        // first.
        EXPECT_EQ(LineHelper::intersects(c.a, c.b, true), c.inclusive);
        EXPECT_EQ(LineHelper::intersects(c.b, c.a, true), c.inclusive);
        EXPECT_EQ(LineHelper::intersects(c.a, c.b, false), c.exclusive);
        EXPECT_EQ(LineHelper::intersects(c.b, c.a, false), c.exclusive);
    }
}

// Reference by orientation signs (Cormen et al., "Introduction to Algorithms", 33.1).
int orientation(const QPoint& a, const QPoint& b, const QPoint& c)
{
    // The cross product of b - a and c - a, widened to 64 bits before multiplying. For a = (0,0),
    // b = (4,0), c = (2,3) it is 4 * 3 - 0 * 2 = 12, so the sign is 1: c lies to the right of a
    // line running right.
    const qint64 v = qint64(b.x() - a.x()) * (c.y() - a.y()) - qint64(b.y() - a.y()) * (c.x() - a.x());
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// The bounds are needed besides the zero orientation, which holds along the whole infinite line.
// If a equals b, the orientation is 0 for every p, and the bounds leave just that one point.
bool onSegment(const QPoint& a, const QPoint& b, const QPoint& p)
{
    return orientation(a, b, p) == 0 && std::min(a.x(), b.x()) <= p.x() && p.x() <= std::max(a.x(), b.x())
           && std::min(a.y(), b.y()) <= p.y() && p.y() <= std::max(a.y(), b.y());
}

// A negative product of two signs means that the end points lie strictly on opposite sides of the
// other segment. Contacts without such a crossing involve an end point of one segment lying on the
// other, which the four onSegment calls find: (0,0)-(10,0) and (10,0)-(10,10) give o1 = 0, but
// (10,0) lies on both.
bool referenceInclusive(const QLine& s, const QLine& t)
{
    const int o1 = orientation(s.p1(), s.p2(), t.p1());
    const int o2 = orientation(s.p1(), s.p2(), t.p2());
    const int o3 = orientation(t.p1(), t.p2(), s.p1());
    const int o4 = orientation(t.p1(), t.p2(), s.p2());
    if (o1 * o2 < 0 && o3 * o4 < 0)
        return true;
    return onSegment(s.p1(), s.p2(), t.p1()) || onSegment(s.p1(), s.p2(), t.p2()) || onSegment(t.p1(), t.p2(), s.p1())
           || onSegment(t.p1(), t.p2(), s.p2());
}

// An end point on the other segment's line has the sign 0, which makes its product 0 instead of
// negative. Touching, colinear and zero-length segments therefore all fail here without a check of
// their own.
bool referenceExclusive(const QLine& s, const QLine& t)
{
    return orientation(s.p1(), s.p2(), t.p1()) * orientation(s.p1(), s.p2(), t.p2()) < 0
           && orientation(t.p1(), t.p2(), s.p1()) * orientation(t.p1(), t.p2(), s.p2()) < 0;
}

// Scaling by a positive k multiplies each cross product by k * k, and the offset cancels out in
// the differences. The signs and the order along each axis stay as they were, so the expected
// answers still hold.
QLine scaled(const QLine& l, int k, const QPoint& offset)
{
    return QLine(l.p1() * k + offset, l.p2() * k + offset);
}

// Small coordinates make touching and colinear cases frequent; the same segments scaled up to near
// the end of the coordinate range must give the same answers.
TEST(LineHelper, SegmentPredicatesMatchReferenceAtEveryScale)
{
    std::mt19937 random(20261212);
    std::uniform_int_distribution<int> coordinate(-4, 4);
    const auto point = [&] { return QPoint(coordinate(random), coordinate(random)); };
    // Coordinates run from -4 to 4, so two scaled ones differ by at most 8 * k, which is no more
    // than kMaxCoordinate - 8. The offset moves them off exact multiples of k.
    const int k = (kMaxCoordinate - 8) / 8;
    const QPoint offset(3, -7);
    for (int i = 0; i < 20000; ++i) {
        const QLine a(point(), point());
        const QLine b(point(), point());
        const QPoint p = point();
        // The reference sees the small segments only, so its int subtractions stay tiny. The same
        // three answers then serve for both scales.
        const bool inclusive = referenceInclusive(a, b);
        const bool exclusive = referenceExclusive(a, b);
        const bool onLine = onSegment(a.p1(), a.p2(), p);
        ASSERT_EQ(LineHelper::intersects(a, b, true), inclusive) << i;
        ASSERT_EQ(LineHelper::intersects(a, b, false), exclusive) << i;
        ASSERT_EQ(LineHelper::isPointOnLine(a, p), onLine) << i;
        const QLine bigA = scaled(a, k, offset);
        const QLine bigB = scaled(b, k, offset);
        const QPoint bigP = p * k + offset;
        ASSERT_EQ(LineHelper::intersects(bigA, bigB, true), inclusive) << i;
        ASSERT_EQ(LineHelper::intersects(bigA, bigB, false), exclusive) << i;
        ASSERT_EQ(LineHelper::isPointOnLine(bigA, bigP), onLine) << i;
        // There is no reference for this predicate, so the test merely asks that the answer be the
        // same at both scales.
        ASSERT_EQ(LineHelper::isColinearOverlapping(bigA, bigB, nullptr),
                  LineHelper::isColinearOverlapping(a, b, nullptr))
            << i;
    }
}

TEST(LineHelper, SegmentAgainstPolygon)
{
    const GPolygon square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // An empty polygon has no edges to meet, not even in inclusive mode.
    EXPECT_FALSE(LineHelper::intersects(QLine(0, 0, 5, 5), GPolygon(), true));
    // The closing edge counts.
    EXPECT_TRUE(LineHelper::intersects(QLine(-5, 5, 5, 5), square, true));
    // The segment lies wholly inside the square and reaches no edge. Being inside does not count
    // as intersecting.
    EXPECT_FALSE(LineHelper::intersects(QLine(2, 2, 8, 8), square, true));
    // A diagonal from corner to corner touches only the edges at its own end points.
    EXPECT_TRUE(LineHelper::intersects(QLine(0, 0, 10, 10), square, true));
    // Each edge of the square has (0,0) or (10,10) as a corner, and these are the segment's own
    // end points, so no edge is left that could count.
    EXPECT_FALSE(LineHelper::intersects(QLine(0, 0, 10, 10), square, false));
    // An edge through the segment's end point is skipped even where it overlaps the segment.
    EXPECT_FALSE(LineHelper::intersects(QLine(0, 0, 5, 0), square, false));
    // Here the segment ends at (5,0) and (5,10), in the middle of two edges and at no corner of
    // the square. That counts even in exclusive mode, unlike the two checks above, where each
    // touched edge shares a corner with the segment.
    EXPECT_TRUE(LineHelper::intersects(QLine(5, 0, 5, 10), square, false));
    // A one-point polygon is a zero-length edge.
    EXPECT_TRUE(LineHelper::intersects(QLine(0, 0, 10, 0), GPolygon{{4, 0}}, true));
}

TEST(LineHelper, PointOnLine)
{
    const QLine line(0, 0, 10, 0);
    const struct
    {
        QPoint point;
        bool expected;
    } cases[] = {{{5, 0}, true},  {{11, 0}, false}, {{-1, 0}, false}, {{0, 0}, true},
                 {{10, 0}, true}, {{5, 1}, false},  {{5, -1}, false}};
    for (const auto& c : cases)
        EXPECT_EQ(LineHelper::isPointOnLine(line, c.point), c.expected) << c.point.x() << "," << c.point.y();
    EXPECT_TRUE(LineHelper::isPointOnLine(QLine(0, 0, 9, 6), QPoint(3, 2)));
    // The point is on the line through the segment but before its start, so a zero cross product
    // alone must not be enough.
    EXPECT_FALSE(LineHelper::isPointOnLine(QLine(0, 0, 9, 6), QPoint(-3, -2)));
    EXPECT_TRUE(LineHelper::isPointOnLine(QLine(4, 4, 4, 4), QPoint(4, 4)));
    EXPECT_FALSE(LineHelper::isPointOnLine(QLine(4, 4, 4, 4), QPoint(4, 5)));
}

TEST(LineHelper, Sides)
{
    const QLine line(0, 0, 10, 0);
    EXPECT_TRUE(LineHelper::isOnRightSide(line, QPoint(5, 3)));
    EXPECT_FALSE(LineHelper::isOnLeftSide(line, QPoint(5, 3)));
    EXPECT_TRUE(LineHelper::isOnLeftSide(line, QPoint(5, -3)));
    EXPECT_FALSE(LineHelper::isOnRightSide(line, QPoint(5, -3)));
    // A point on the line, even beyond the segment's end, counts as being on both sides. The two
    // predicates are therefore not each other's negation.
    EXPECT_TRUE(LineHelper::isOnRightSide(line, QPoint(20, 0)));
    EXPECT_TRUE(LineHelper::isOnLeftSide(line, QPoint(20, 0)));
    const int m = kMaxCoordinate;
    // The line is 2 * m long and the point just one unit off it, so the cross product is 2 * m in
    // size and its sign must survive at this scale.
    EXPECT_TRUE(LineHelper::isOnRightSide(QLine(-m, -m, m, -m), QPoint(m, -m + 1)));
    EXPECT_FALSE(LineHelper::isOnRightSide(QLine(-m, -m, m, -m), QPoint(-m, -m - 1)));
}

TEST(LineHelper, LengthsAndColinearity)
{
    EXPECT_EQ(LineHelper::pointLenSquared(QPoint(3, -4)), 25);
    EXPECT_EQ(LineHelper::pointLenSquared(QPoint(kMaxCoordinate, kMaxCoordinate)),
              2 * qint64(kMaxCoordinate) * kMaxCoordinate);
    EXPECT_DOUBLE_EQ(LineHelper::pointLenSquaredF(QPointF(1.5, -2.0)), 6.25);
    // Colinear here means pointing the same way: opposite vectors and zero vectors give false. In
    // the last row the cross product is 2^20 * 3 - (3 * 2^20 + 1) * 1 = -1, so a single unit must
    // still be noticed among large values.
    const struct
    {
        QPoint u;
        QPoint v;
        bool expected;
    } cases[] = {{{1, 2}, {3, 6}, true},
                 {{1, 2}, {-1, -2}, false},
                 {{1, 2}, {2, 3}, false},
                 {{0, 0}, {1, 0}, false},
                 {{0, 0}, {0, 0}, false},
                 {{0, 5}, {0, 1}, true},
                 {{1 << 20, 3 << 20}, {1, 3}, true},
                 {{1 << 20, (3 << 20) + 1}, {1, 3}, false}};
    for (const auto& c : cases)
        EXPECT_EQ(LineHelper::isColinear(c.u, c.v), c.expected) << c.u.x() << "," << c.u.y();
}

TEST(LineHelper, ColinearOverlap)
{
    const struct
    {
        const char* name;
        QLine a;
        QLine b;
        bool expected;
        // The segment covering both a and b, from the lesser end point to the greater, whichever
        // way they run: (10,0)-(0,0) with (5,0)-(0,0) gives (0,0)-(10,0). It stays empty where no
        // overlap is expected.
        QLine spanning;
    } cases[] = {
        {"shared end", QLine(0, 0, 10, 0), QLine(5, 0, 10, 0), true, QLine(0, 0, 10, 0)},
        {"running backwards, fourth interval case", QLine(10, 0, 0, 0), QLine(5, 0, 0, 0), true, QLine(0, 0, 10, 0)},
        {"extends before a, interval rule says no", QLine(0, 0, 10, 0), QLine(-5, 0, 10, 0), false, {}},
        {"parallel distinct lines", QLine(0, 0, 10, 0), QLine(0, 1, 10, 1), false, {}},
        {"partial overlap", QLine(0, 0, 10, 0), QLine(5, 0, 15, 0), true, QLine(0, 0, 15, 0)},
        {"b contains a", QLine(2, 0, 8, 0), QLine(0, 0, 10, 0), true, QLine(0, 0, 10, 0)},
        {"touching ends only", QLine(0, 0, 4, 0), QLine(4, 0, 8, 0), false, {}},
        {"same segment", QLine(0, 0, 4, 2), QLine(0, 0, 4, 2), true, QLine(0, 0, 4, 2)},
        {"same segment reversed", QLine(0, 0, 4, 2), QLine(4, 2, 0, 0), true, QLine(0, 0, 4, 2)},
        {"diagonal overlap", QLine(0, 0, 10, 10), QLine(15, 15, 5, 5), true, QLine(0, 0, 15, 15)},
        {"vertical overlap", QLine(3, 0, 3, 10), QLine(3, 5, 3, 20), true, QLine(3, 0, 3, 20)},
        {"vertical other x", QLine(3, 0, 3, 10), QLine(4, 5, 4, 20), false, {}},
        {"vertical against slanted", QLine(3, 0, 3, 10), QLine(3, 5, 4, 20), false, {}},
        {"crossing, not colinear", QLine(0, 0, 10, 10), QLine(0, 10, 10, 0), false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A marker value that no row expects, so the check below can tell that a false answer
        // leaves the output untouched.
        QLine spanning(-99, -99, -99, -99);
        EXPECT_EQ(LineHelper::isColinearOverlapping(c.a, c.b, &spanning), c.expected);
        if (c.expected)
            EXPECT_EQ(spanning, c.spanning);
        else
            EXPECT_EQ(spanning, QLine(-99, -99, -99, -99));
        // The output is optional: a null pointer must give the same answer.
        EXPECT_EQ(LineHelper::isColinearOverlapping(c.a, c.b, nullptr), c.expected);
    }
}

TEST(LineHelper, CleansColinearPoints)
{
    const struct
    {
        const char* name;
        GPolygon input;
        GPolygon expected;
    } cases[] = {
        {"drops a straight-through point, starts with the last point",
         {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}},
         {{0, 10}, {0, 0}, {10, 0}, {10, 10}}},
        {"keeps duplicates", {{0, 0}, {10, 0}, {10, 0}, {10, 10}}, {{10, 10}, {0, 0}, {10, 0}, {10, 0}}},
        {"keeps a 180 degree turn", {{0, 0}, {10, 0}, {5, 0}, {5, 5}}, {{5, 5}, {0, 0}, {10, 0}, {5, 0}}},
        {"all on one line", {{0, 0}, {5, 0}, {10, 0}, {15, 0}}, {{15, 0}, {0, 0}}},
        {"two points", {{0, 0}, {5, 5}}, {}},
        {"empty", {}, {}},
        {"straight through the first point",
         {{5, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}},
         {{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A row may list what remains on the outline even if that is fewer than three points, as
        // in "all on one line". No area is left then, and the function must return an empty
        // polygon.
        GPolygon expected = c.expected.size() >= 3 ? c.expected : GPolygon();
        EXPECT_EQ(LineHelper::cleanColinearPoints(c.input), expected);
    }
}

TEST(LineHelper, ExpandsPointsAndLines)
{
    EXPECT_EQ(LineHelper::expandPoint(QPoint(3, 4), 1), (GPolygon{{2, 3}, {4, 3}, {4, 5}, {2, 5}}));
    EXPECT_TRUE(LineHelper::expandPoint(QPoint(3, 4), 1).isClockwise());
    // The slope decides how the ends are widened. Flat lines move each end out by r in x and then
    // split it by r up and down; steep ones do the same with the axes swapped. In between, the
    // corners lie r away from the end along one axis: (0,0) with r = 2 gives (-2,0) and (0,-2).
    const struct
    {
        const char* name;
        QLine line;
        int r;
        GPolygon expected;
    } cases[] = {
        {"flat", QLine(0, 0, 10, 0), 2, {{-2, 2}, {-2, -2}, {12, -2}, {12, 2}}},
        {"flat given right to left", QLine(10, 0, 0, 0), 2, {{-2, 2}, {-2, -2}, {12, -2}, {12, 2}}},
        {"vertical", QLine(0, 0, 0, 10), 2, {{-2, -2}, {2, -2}, {2, 12}, {-2, 12}}},
        {"steep upwards, reversed to clockwise", QLine(0, 10, 1, 0), 2, {{-1, -2}, {3, -2}, {2, 12}, {-2, 12}}},
        {"diagonal", QLine(0, 0, 10, 10), 2, {{-2, 0}, {0, -2}, {12, 10}, {10, 12}}},
        {"slope 49 percent is flat", QLine(0, 0, 100, 49), 1, {{-1, 1}, {-1, -1}, {101, 48}, {101, 50}}},
        {"slope 200 percent is diagonal", QLine(0, 0, 1, 2), 1, {{-1, 0}, {0, -1}, {2, 2}, {1, 3}}},
        // dy * 100 passes 2^32 by 4: a 32-bit slope would wrap to 0 and call this steep segment flat.
        {"long steep segment on the merge grid",
         QLine(0, 0, 1 << 20, 42949673),
         4,
         {{-4, -4}, {4, -4}, {(1 << 20) + 4, 42949677}, {(1 << 20) - 4, 42949677}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GPolygon quad = LineHelper::expandLine(c.line, c.r);
        EXPECT_EQ(quad, c.expected) << quad.toString(QStringLiteral("c++")).toStdString();
        EXPECT_TRUE(quad.isClockwise());
    }
}

TEST(LineHelper, SlicesPolygons)
{
    const GPolygon square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // Vertices 1 and 2 are neighbours, as are 0 and 3 across the closing edge, so neither pair
    // makes a cut. An index out of range, such as 9 further down, also returns the polygon whole.
    EXPECT_EQ(LineHelper::slicePolygon(square, 1, 2), QList<GPolygon>{square});
    EXPECT_EQ(LineHelper::slicePolygon(square, 0, 3), QList<GPolygon>{square});
    EXPECT_EQ(LineHelper::slicePolygon(square, 0, 2),
              (QList<GPolygon>{GPolygon{{0, 0}, {10, 10}, {0, 10}}, GPolygon{{0, 0}, {10, 0}, {10, 10}}}));
    EXPECT_EQ(LineHelper::slicePolygon(square, 2, 0), LineHelper::slicePolygon(square, 0, 2));
    EXPECT_EQ(LineHelper::slicePolygon(square, 0, 9), QList<GPolygon>{square});
    EXPECT_EQ(LineHelper::slicePolygon(square),
              (QList<GPolygon>{GPolygon{{0, 0}, {10, 10}, {0, 10}}, GPolygon{{0, 0}, {10, 0}, {10, 10}}}));

    // An L shape splits into two clockwise parts that keep the area.
    const GPolygon l{{0, 0}, {4, 0}, {4, 2}, {2, 2}, {2, 4}, {0, 4}};
    const QList<GPolygon> parts = LineHelper::slicePolygon(l);
    ASSERT_EQ(parts.size(), 2);
    // The direction must be checked besides the area. A cut outside the L from (4,2) to (2,4)
    // would give parts of 28 and -4, which still add up to 24.
    EXPECT_TRUE(parts.at(0).isClockwise());
    EXPECT_TRUE(parts.at(1).isClockwise());
    EXPECT_EQ(parts.at(0).areaTimes2() + parts.at(1).areaTimes2(), l.areaTimes2());

    // A triangle has no two vertices that are not neighbours, so there is nothing to cut.
    EXPECT_EQ(LineHelper::slicePolygon(GPolygon{{0, 0}, {1, 0}, {0, 1}}),
              QList<GPolygon>{GPolygon({{0, 0}, {1, 0}, {0, 1}})});
}

TEST(LineHelper, PointOrder)
{
    // Points are ordered by x first and by y only where x is equal. The order is strict, so a
    // point is not less than itself.
    EXPECT_TRUE(QPoint(1, 9) < QPoint(2, 0));
    EXPECT_TRUE(QPoint(1, 1) < QPoint(1, 2));
    EXPECT_FALSE(QPoint(1, 2) < QPoint(1, 2));
    EXPECT_FALSE(QPoint(2, 0) < QPoint(1, 9));
}

} // namespace
