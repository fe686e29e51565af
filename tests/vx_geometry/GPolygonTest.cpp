/*
 * Checks polygon area, orientation, rotation, scaling, self-intersection, stalks and text output,
 * then the in-place operations of PointList. Most tests compare against tables worked out by hand,
 * at small sizes and near the coordinate limit, where 32-bit or inexact arithmetic would show. The
 * searches over edges are also compared with a plain loop over pairs of edges on random polygons.
 * Polygons are compared point by point, so the starting point and the order of the points count,
 * not just the outline.
 */
#include "geometry/GPolygon.h"

#include "GeometryPrinters.h"
#include "geometry/LineHelper.h"

#include "qel_tools/core/Error.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

using namespace vx;

namespace {

// Clockwise with y pointing down, which is the orientation that gives a positive area; reversed()
// supplies the counter-clockwise counterpart.
const GPolygon kSquare{{0, 0}, {10, 0}, {10, 10}, {0, 10}};

TEST(GPolygon, AreaAndOrientation)
{
    const struct
    {
        const char* name;
        GPolygon polygon;
        qint64 areaTimes2;
        bool clockwise;
    } cases[] = {
        {"empty", {}, 0, false},
        {"one point", {{3, 4}}, 0, false},
        {"two points", {{0, 0}, {5, 5}}, 0, false},
        {"colinear", {{0, 0}, {5, 0}, {10, 0}}, 0, false},
        {"clockwise square", kSquare, 200, true},
        {"counter-clockwise square", kSquare.reversed(), -200, false},
        {"duplicate points", {{0, 0}, {0, 0}, {10, 0}, {10, 10}, {10, 10}, {0, 10}}, 200, true},
        {"180 degree turn", {{0, 0}, {10, 0}, {5, 0}}, 0, false},
        {"bow tie cancels", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, 0, false},
        // Near the end of the supported range the doubled area exceeds 32 bits by far.
        {"large square",
         {{-kMaxCoordinate, -kMaxCoordinate},
          {kMaxCoordinate, -kMaxCoordinate},
          {kMaxCoordinate, kMaxCoordinate},
          {-kMaxCoordinate, kMaxCoordinate}},
         8 * qint64(kMaxCoordinate) * kMaxCoordinate,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.polygon.areaTimes2(), c.areaTimes2);
        EXPECT_DOUBLE_EQ(c.polygon.area(), double(c.areaTimes2) * 0.5);
        EXPECT_EQ(c.polygon.isClockwise(), c.clockwise);
        // Zero area counts as not clockwise, so makeClockwise reverses even a degenerate polygon
        // such as the two points, and makeCounterClockwise returns it as it is.
        EXPECT_EQ(c.polygon.makeClockwise(), c.clockwise ? c.polygon : c.polygon.reversed());
        EXPECT_EQ(c.polygon.makeCounterClockwise(), c.clockwise ? c.polygon.reversed() : c.polygon);
    }
    EXPECT_DOUBLE_EQ(kSquare.reversed().area(), -100.0);
}

TEST(GPolygon, AreaSurvivesIntermediateOverflow)
{
    // A polygon that winds round a large square many times: partial sums pass 2^63, the total does not.
    GPolygon windings;
    const int m = kMaxCoordinate;
    // A lap adds 8 * m * m to the doubled area, so eight laps bring the running sum to 64 * m * m
    // before the laps back bring it down to zero.
    for (int i = 0; i < 8; ++i)
        windings += GPolygon{{-m, -m}, {m, -m}, {m, m}, {-m, m}};
    // The laps back start at the same corner, so the joining edges run along the square's sides
    // and a lap takes off exactly what a forward lap added.
    windings += GPolygon{{-m, -m}, {-m, m}, {m, m}, {m, -m}};
    for (int i = 0; i < 7; ++i)
        windings += GPolygon{{-m, -m}, {-m, m}, {m, m}, {m, -m}};
    EXPECT_EQ(windings.areaTimes2(), 0);
}

TEST(GPolygon, RotatesInBox)
{
    // In a box w x h, 90 degrees takes (x, y) to (h - y, x) and 270 degrees takes it to (y, w -
    // x). Here (20, 10) goes to (0, 20) and to (10, 0).
    const GPolygon p{{0, 0}, {20, 10}};
    const QSize box(20, 10);
    const struct
    {
        int angle;
        GPolygon expected;
    } cases[] = {
        {0, p},
        {90, {{10, 0}, {0, 20}}},
        {180, {{20, 10}, {0, 0}}},
        {270, {{0, 20}, {10, 0}}},
        {-90, {{0, 20}, {10, 0}}},
        {450, {{10, 0}, {0, 20}}},
        {-360, p},
        {45, {}},
        {-450, {}},
    };
    // A refused angle gives an empty polygon, not an unrotated copy; -450 is refused just like 45,
    // although 450 is accepted.
    for (const auto& c : cases)
        EXPECT_EQ(p.rotatedInBox(c.angle, box), c.expected) << c.angle;

    // Zero box: plain rotation about the origin.
    const GPolygon q{{3, 4}};
    EXPECT_EQ(q.rotatedInBox(90, QSize(0, 0)), (GPolygon{{-4, 3}}));
    EXPECT_EQ(q.rotatedInBox(180, QSize(0, 0)), (GPolygon{{-3, -4}}));
    EXPECT_EQ(q.rotatedInBox(270, QSize(0, 0)), (GPolygon{{4, -3}}));
}

TEST(GPolygon, RotationKeepsOrientationAndStaysInTheTurnedBox)
{
    // An L shape with a doubled area of 50. A turn that mirrored it by mistake would give -50 and
    // fail the orientation check.
    const GPolygon shape{{0, 0}, {7, 0}, {7, 3}, {2, 3}, {2, 5}, {0, 5}};
    const QSize box(7, 5);
    for (int angle : {90, 180, 270}) {
        const GPolygon r = shape.rotatedInBox(angle, box);
        EXPECT_TRUE(r.isClockwise()) << angle;
        EXPECT_EQ(r.areaTimes2(), shape.areaTimes2()) << angle;
        const QSize turned = angle == 180 ? box : box.transposed();
        for (const QPoint& p : r) {
            EXPECT_GE(p.x(), 0);
            EXPECT_GE(p.y(), 0);
            EXPECT_LE(p.x(), turned.width());
            EXPECT_LE(p.y(), turned.height());
        }
        // Four quarter turns in the matching boxes give the polygon back.
        GPolygon back = shape;
        // The box has to turn along with the polygon: after one quarter turn the 7 x 5 box is 5 x
        // 7, and keeping the old one would shift the points.
        QSize b = box;
        for (int i = 0; i < 4; ++i) {
            back = back.rotatedInBox(90, b);
            b.transpose();
        }
        EXPECT_EQ(back, shape);
    }
}

TEST(GPolygon, ScalesWithRoundingHalfAwayFromZero)
{
    // 1.5 goes to 2 and -1.5 to -2. Rounding by floor(v + 0.5) would give -1 for the second.
    EXPECT_EQ(GPolygon({{3, -3}}) * 0.5, GPolygon({{2, -2}}));
    EXPECT_EQ(GPolygon({{3, 3}}) * QSizeF(2.0, 0.5), GPolygon({{6, 2}}));
    EXPECT_EQ(GPolygon({{5, -5}, {1, 0}}) * 0.1, GPolygon({{1, -1}, {0, 0}}));
    EXPECT_EQ(GPolygon() * 3.0, GPolygon());
    // Merge grid to pixels: 2^20 units per side onto a 2048 texture.
    EXPECT_EQ(GPolygon({{1048576, 524288}, {257, 255}}) * (2048.0 / 1048576.0), GPolygon({{2048, 1024}, {1, 0}}));
}

TEST(GPolygon, ScalingRefusesCoordinatesOutsideTheRange)
{
    const GPolygon p{{1, 2}, {kMaxCoordinate, 0}};
    // One coordinate beyond the range is enough to refuse the whole polygon, even though the first
    // point would still fit.
    EXPECT_THROW(p * 2.0, Error);
    EXPECT_THROW(p * std::numeric_limits<double>::quiet_NaN(), Error);
    EXPECT_THROW(p * std::numeric_limits<double>::infinity(), Error);
    // The two factors are checked separately: x stays as it is, and only the y of the first point,
    // 2 * 1e30, leaves the range.
    EXPECT_THROW(p * QSizeF(1.0, 1e30), Error);
    EXPECT_NO_THROW(p * 1.0);
    // The range is symmetric, so negating its largest coordinate stays inside.
    EXPECT_NO_THROW(p * -1.0);
}

TEST(GPolygon, SelfIntersection)
{
    // Touching is judged by the number of points. A vertex on the opposite edge of a quad does not
    // count, but the same touch in the five-point T case does. Two vertices meeting in one point
    // do not count there either, while a real crossing counts in both.
    const struct
    {
        const char* name;
        GPolygon polygon;
        bool expected;
    } cases[] = {
        {"three points", {{0, 0}, {10, 0}, {0, 10}}, false},
        {"square", kSquare, false},
        {"bow tie", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, true},
        {"opposite edges touch at one point", {{0, 0}, {10, 0}, {5, 10}, {5, 0}}, false},
        {"quad whose closing edge runs back over the first", {{0, 0}, {10, 0}, {10, 10}, {5, 0}}, false},
        {"pentagon", {{0, 0}, {10, 0}, {12, 6}, {5, 10}, {-2, 6}}, false},
        {"vertex on a non-adjacent edge (T touch)", {{0, 0}, {10, 0}, {10, 10}, {5, 0}, {0, 10}}, true},
        {"non-adjacent edges overlap on a line", {{0, 0}, {10, 0}, {10, 5}, {8, 0}, {2, 0}, {0, 5}}, true},
        {"passes twice through one point", {{0, 0}, {5, 5}, {10, 0}, {10, 10}, {5, 5}, {0, 10}}, false},
        {"crossing star", {{0, 4}, {10, 4}, {2, 10}, {5, 0}, {8, 10}}, true},
        {"duplicate consecutive points", {{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.polygon.isSelfIntersecting(), c.expected) << c.name;
}

TEST(GPolygon, SelfIntersectionIsExactOnTheMergeGrid)
{
    // Cases of the table above scaled to merge-grid coordinates, where squared lengths pass 2^40.
    const int k = 1 << 18;
    // 10 * k is 2621440, so its square is about 6.9e12 and needs 64-bit arithmetic.
    const GPolygon tTouch{{0, 0}, {10 * k, 0}, {10 * k, 10 * k}, {5 * k, 0}, {0, 10 * k}};
    EXPECT_TRUE(tTouch.isSelfIntersecting());
    const GPolygon overlap{{0, 0}, {10 * k, 0}, {10 * k, 5 * k}, {8 * k, 0}, {2 * k, 0}, {0, 5 * k}};
    EXPECT_TRUE(overlap.isSelfIntersecting());
    // One unit off the edge it would touch.
    const GPolygon near{{0, 0}, {10 * k, 0}, {10 * k, 10 * k}, {5 * k, 1}, {0, 10 * k}};
    // A tolerance relative to edges over two million units long could still see a touch here; a
    // gap of a single unit has to be enough to separate them.
    EXPECT_FALSE(near.isSelfIntersecting());
    const GPolygon parallel{{0, 0}, {10 * k, 0}, {10 * k, 5 * k}, {8 * k, 1}, {2 * k, 1}, {0, 5 * k}};
    EXPECT_FALSE(parallel.isSelfIntersecting());
}

TEST(GPolygon, FindsStalks)
{
    EXPECT_TRUE(GPolygon().findStalks().isEmpty());
    EXPECT_TRUE(GPolygon({{1, 1}}).findStalks().isEmpty());
    EXPECT_TRUE(kSquare.findStalks().isEmpty());
    // With two points, the edge and the closing edge lie on one another. The line comes out with
    // the smaller coordinate first, so both directions give the same result.
    EXPECT_EQ(GPolygon({{0, 0}, {10, 0}}).findStalks(), QList<QLine>{QLine(0, 0, 10, 0)});
    EXPECT_EQ(GPolygon({{10, 0}, {0, 0}}).findStalks(), QList<QLine>{QLine(0, 0, 10, 0)});
    // Out along the bottom edge and back over part of it.
    const GPolygon spike{{0, 0}, {10, 0}, {4, 0}, {4, 5}, {0, 5}};
    // The stalk is the whole stretch the two edges cover together, from 0 to 10, not just the part
    // from 4 to 10 that they share.
    EXPECT_EQ(spike.findStalks(), QList<QLine>{QLine(0, 0, 10, 0)});
    // A vertical spike.
    const GPolygon up{{0, 0}, {5, 0}, {5, -8}, {5, -3}, {10, 0}, {10, 5}, {0, 5}};
    EXPECT_EQ(up.findStalks(), QList<QLine>{QLine(5, -8, 5, 0)});
}

// The searches compare only edges whose boxes meet; on random polygons of a small grid, full of edges
// that touch, run along one another or meet end to end, they answer as comparing every pair of edges does
// (LineHelper's tests, in the order of the first edge, then the second).
TEST(GPolygon, SelfIntersectionAndStalksAnswerAsEveryPairOfEdges)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> coordinate(0, 6);
    std::uniform_int_distribution<int> size(4, 40);
    for (int round = 0; round < 3000; ++round) {
        GPolygon polygon;
        // The first twenty rounds walk through sizes 0 to 7, which the random sizes from 4 up
        // would partly miss.
        const int n = round < 20 ? round % 8 : size(random);
        for (int k = 0; k < n; ++k)
            polygon.append(QPoint(coordinate(random), coordinate(random)));
        bool intersecting = false;
        QList<QLine> stalks;
        // The closing edge is left out as the first edge but reached as the second, when j is n -
        // 1, so a pair of edges is taken once.
        for (int i = 0; i + 1 < n; ++i) {
            const QLine a(polygon[i], polygon[i + 1]);
            // Up to four points are left out because quads follow their own rule for touches, as
            // the table of cases above shows.
            intersecting = intersecting || (n > 4 && LineHelper::intersects(a, polygon, false));
            for (int j = i + 1; j < n; ++j) {
                QLine stalk;
                if (LineHelper::isColinearOverlapping(a, QLine(polygon[(j + 1) % n], polygon[j]), &stalk))
                    stalks.append(stalk);
            }
        }
        // A failure prints the polygon as a C++ initialiser, ready to be copied into a table of
        // cases.
        SCOPED_TRACE(polygon.toString(QStringLiteral("c++")).toStdString());
        if (n > 4) {
            EXPECT_EQ(polygon.isSelfIntersecting(), intersecting);
        }
        EXPECT_EQ(polygon.findStalks(), stalks);
        // Stops at the first failing polygon, since later rounds would only bury it in further
        // output.
        if (HasFailure())
            return;
    }
}

TEST(GPolygon, DumpsAsText)
{
    EXPECT_EQ(GPolygon().toString(QStringLiteral("c++")), QStringLiteral("{  }"));
    EXPECT_EQ(GPolygon({{1, 2}, {-3, 4}}).toString(QStringLiteral("c++")), QStringLiteral("{ {1,2}, {-3,4} }"));
    EXPECT_EQ(GPolygon({{1, 2}, {-3, 4}}).toString(QStringLiteral("svg")),
              QStringLiteral("  <polygon points=\"1,2 -3,4 \" style=\"fill:lime;stroke:purple;stroke-width:1\" />"));
    // Format names are case-sensitive, and an unknown or null one gives empty text rather than a
    // default format.
    EXPECT_TRUE(kSquare.toString(QStringLiteral("SVG")).isEmpty());
    EXPECT_TRUE(kSquare.toString(QString()).isEmpty());
}

TEST(PointList, TranslatesAndRotates)
{
    PointList points{{0, 0}, {20, 10}};
    points.translate(QPoint(1, -2));
    EXPECT_EQ(points, (PointList{{1, -2}, {21, 8}}));

    PointList r{{0, 0}, {20, 10}};
    r.rotateInBox(90, QSize(20, 10));
    EXPECT_EQ(r, (PointList{{10, 0}, {0, 20}}));
    // A refused angle leaves the list unchanged, unlike GPolygon::rotatedInBox, which returns an
    // empty polygon. The box can stay 20 x 10 in these calls because it has no effect.
    r.rotateInBox(45, QSize(20, 10));
    EXPECT_EQ(r, (PointList{{10, 0}, {0, 20}}));
    r.rotateInBox(-450, QSize(20, 10));
    EXPECT_EQ(r, (PointList{{10, 0}, {0, 20}}));
}

TEST(PointList, IndicesOfTakesTheLastOccurrenceAndZeroWhenAbsent)
{
    const PointList points{{1, 1}, {2, 2}, {1, 1}};
    // The absent point (5, 5) gives 0, the same answer as a point found at index 0, so a caller
    // cannot tell the two apart from the result.
    EXPECT_EQ(points.indicesOf(PointList{{1, 1}, {5, 5}}), (QList<int>{2, 0}));
    EXPECT_EQ(points.indicesOf(PointList{{2, 2}}), QList<int>{1});
    EXPECT_TRUE(points.indicesOf(PointList()).isEmpty());
    // Even an empty list answers 0, which is not a valid index into it.
    EXPECT_EQ(PointList().indicesOf(PointList{{0, 0}}), QList<int>{0});
}

} // namespace
