#include "geometry/PolygonOptimizer.h"

#include "geometry/LineHelper.h"
#include "geometry/PolygonRing.h"
#include "geometry/Triangle.h"

#include <QLineF>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <optional>

namespace vx {

namespace {

// Runs one stage of the reduction. A stage that turns the polygon round (its area not 0, its
// orientation not the input's) is undone: a valid outline, a one-pixel L-shaped hole among them, can
// lose its last vertices to a corner whose integer position lies off both edges, and the polygon then
// goes round the other way. The stage's input is kept, as it still covers what the outline covered.
template <typename Stage>
void runKeepingOrientation(OptimizablePolygon& op, bool wasClockwise, Stage stage)
{
    const GPolygon input = op.polygon();
    stage();
    if (op.area() != 0.0f && op.isClockwise() != wasClockwise)
        op = OptimizablePolygon(input);
}

// Repeats a pass until it removes no point.
template <typename Pass>
void repeatUntilStable(OptimizablePolygon& op, Pass pass)
{
    int before = 0;
    do {
        before = op.size();
        pass();
    } while (op.size() != before);
}

// The passes walk a PolygonRing: vertex v at index i of the polygon is followed by next(v) at
// index i + 1, removals unlink in constant time, and the head keeps index 0. Each pass reproduces
// the index arithmetic of a walk over the point list (which triple comes next after a removal, when
// the walk ends), so the result is the same polygon, starting at the same point.

// Below this many points a scan of the whole ring is cheaper than building the grid.
constexpr int kGridFromPoints = 96;

void pixelStepPass(OptimizablePolygon& op)
{
    if (op.size() < 4)
        return;
    PolygonRing ring(op.polygon(), false);
    int a = ring.head();
    // i is the index of a; a cut removes the vertex after a, so a keeps its index.
    for (int i = 0; i < ring.size(); ++i) {
        const int b = ring.next(a);
        const QPoint& pa = ring.point(a);
        const QPoint& pb = ring.point(b);
        const QPoint& pc = ring.point(ring.next(b));
        if (PolygonOptimizer::isPixelStep(pa, pb, pc) && LineHelper::isOnRightSide(QLine(pa, pc), pb)) {
            ring.remove(b);
            if (ring.size() == 0)
                break;
        }
        a = ring.next(a);
    }
    op = OptimizablePolygon(LineHelper::cleanColinearPoints(ring.polygon()));
}

void innerVertexPass(OptimizablePolygon& op, long long level)
{
    if (op.size() < 4)
        return;
    PolygonRing ring(op.polygon(), op.size() >= kGridFromPoints);
    int a = ring.head();
    // k is the index of b, from 1 up to the point count (which wraps to the head).
    for (int k = 1;; ++k) {
        const int b = ring.next(a);
        const int c = ring.next(b);
        const QPoint pa = ring.point(a);
        const QPoint pb = ring.point(b);
        const QPoint pc = ring.point(c);
        const qint64 t = Triangle(pa, pc, pb).areaTimes2();
        // With three points left the triangle is the polygon itself and holds its own corners.
        if (t >= 0 && t < 2 * level && ring.size() >= 4 && !ring.segmentTouchesEdge(pa, pc)
            && !ring.triangleHoldsVertex(TriangleCheck(Triangle(pa, pc, pb)), pa, pc, pb, a, b, c)) {
            ring.remove(b);
        }
        if (k >= ring.size())
            break;
        a = ring.next(a);
    }
    if (ring.size() < 3)
        op.clear();
    else
        op = OptimizablePolygon(ring.polygon());
}

void convexSegmentPass(OptimizablePolygon& op, const QSize& imageSize, long long level)
{
    if (op.size() < 4)
        return;
    PolygonRing ring(op.polygon(), op.size() >= kGridFromPoints);
    int v0 = ring.head();
    for (int i = 0; i < ring.size(); ++i, v0 = ring.next(v0)) {
        const int v1 = ring.next(v0);
        const int v2 = ring.next(v1);
        const QPoint p0 = ring.point(v0);
        const QPoint p1 = ring.point(v1);
        const QPoint p2 = ring.point(v2);
        const QPoint p3 = ring.point(ring.next(v2));
        const std::optional<QPoint> q = PolygonOptimizer::convexCorner(p0, p1, p2, p3, imageSize, level);
        if (!q)
            continue;
        // The rest of the polygon is every vertex but p1 and p2, and every edge but the three from p0
        // to p3 (the chord p3-p0 closing the rest touches both tested segments at an end and counts for
        // neither).
        if (!ring.triangleHoldsVertex(TriangleCheck(p2, p1, *q), p2, p1, *q, v1, v2, -1)
            && !ring.segmentTouchesEdge(p0, *q, v0, v1, v2) && !ring.segmentTouchesEdge(p3, *q, v0, v1, v2)) {
            ring.setPoint(v1, *q);
            ring.remove(v2);
        }
    }
    if (ring.size() < 3)
        op.clear();
    else
        op = OptimizablePolygon(ring.polygon());
}

} // namespace

GPolygon PolygonOptimizer::reduceVertices(const GPolygon& polygon, const QSize& imageSize, int level,
                                          bool removePixelSteps)
{
    static const Passes passes{pixelStepPass, innerVertexPass, convexSegmentPass};
    return runStages(polygon, imageSize, level, removePixelSteps, passes);
}

GPolygon PolygonOptimizer::runStages(const GPolygon& polygon, const QSize& imageSize, int level, bool removePixelSteps,
                                     const Passes& passes)
{
    const long long lvl = level;
    OptimizablePolygon op(polygon);
    const bool wasClockwise = op.isClockwise();
    if (removePixelSteps)
        runKeepingOrientation(op, wasClockwise, [&] { passes.removePixelSteps(op); });
    runKeepingOrientation(op, wasClockwise,
                          [&] { repeatUntilStable(op, [&] { passes.removeInnerVertices(op, lvl); }); });
    runKeepingOrientation(op, wasClockwise,
                          [&] { repeatUntilStable(op, [&] { passes.simplifyConvexSegments(op, imageSize, lvl); }); });
    runKeepingOrientation(op, wasClockwise, [&] {
        repeatUntilStable(op, [&] {
            passes.removeInnerVertices(op, lvl);
            passes.simplifyConvexSegments(op, imageSize, lvl);
        });
    });

    // Degenerate polygons always go; a hole goes when it is small for its vertex count, since each of
    // its vertices may cost up to `level` of material in later steps anyway.
    const qint64 s = op.polygon().areaTimes2();
    if (s == 0 || (s < 0 && 2 * lvl * (op.size() + 2) > -s))
        op.clear();
    return replacePolygonByBoundingBoxIfSmaller(polygon, op.polygon());
}

void PolygonOptimizer::removePixelSteps(OptimizablePolygon& op)
{
    pixelStepPass(op);
}

void PolygonOptimizer::removeInnerVertices(OptimizablePolygon& op, long long level)
{
    innerVertexPass(op, level);
}

void PolygonOptimizer::simplifyConvexSegments(OptimizablePolygon& op, const QSize& imageSize, long long level)
{
    convexSegmentPass(op, imageSize, level);
}

void PolygonOptimizer::cutChannels(OptimizablePolygon& op, const QSize& /*imageSize*/, long long level)
{
    if (op.size() < 4)
        return;
    const bool wasClockwise = op.isClockwise();
    for (int i = 0; i < op.size(); ++i) {
        for (int j = i + 2; j < op.size() + i - 2; ++j) {
            const GPolygon channel = op.subPolygon(i, j);
            const qint64 s = channel.areaTimes2();
            // A channel closed by the chord against the polygon's own turn encloses outside area.
            if ((s <= 0) == wasClockwise && !LineHelper::intersects(QLine(op[i], op[j]), op.polygon(), false)
                && std::llabs(s) <= (channel.size() - 2) * 2 * level) {
                op = OptimizablePolygon(op.subPolygon(j, i));
            }
        }
    }
    if (op.size() < 3)
        op.clear();
}

std::optional<QPoint> PolygonOptimizer::convexCorner(const QPoint& p0, const QPoint& p1, const QPoint& p2,
                                                     const QPoint& p3, const QSize& imageSize, long long level,
                                                     PointSearch search)
{
    QPointF x;
    const QLineF::IntersectionType type = QLineF(p0, p1).intersects(QLineF(p2, p3), &x);
    if (type == QLineF::NoIntersection || !QRectF(0, 0, imageSize.width(), imageSize.height()).contains(x))
        return std::nullopt;
    bool found = false;
    const QPoint q = search(x, QLine(p0, p1), QLine(p2, p3), std::max(imageSize.width(), imageSize.height()), &found);
    if (q.x() < 0 || q.x() > imageSize.width() || q.y() < 0 || q.y() > imageSize.height())
        return std::nullopt;
    // The corner must lie beyond both pairs of points on the extended edges (so the meeting point of
    // the segments themselves, a bounded intersection, does not count), and the triangle p1, q, p2 it
    // adds must be below the level.
    const qint64 s = GPolygon{p2, p1, q}.areaTimes2();
    if (type == QLineF::BoundedIntersection || s < 0 || s >= 2 * level
        || LineHelper::dotProduct(QLine(p0, q), QLine(p0, p1)) <= 0
        || LineHelper::dotProduct(QLine(p3, q), QLine(p2, p3)) >= 0)
        return std::nullopt;
    return q;
}

GPolygon PolygonOptimizer::replacePolygonByBoundingBoxIfSmaller(const GPolygon& polygon, const GPolygon& reduced)
{
    if (reduced.size() < 4 || polygon.isEmpty())
        return reduced;
    const QRect r = polygon.boundingRect();
    // QRect's right and bottom are the largest coordinates, so the extents are right - left etc.
    const qint64 left = r.left(), right = r.right(), top = r.top(), bottom = r.bottom();
    if (2 * (right - left) * (bottom - top) > reduced.areaTimes2())
        return reduced;
    return GPolygon{QPoint(int(left), int(top)), QPoint(int(right), int(top)), QPoint(int(right), int(bottom)),
                    QPoint(int(left), int(bottom))};
}

bool PolygonOptimizer::isPixelStep(const QPoint& a, const QPoint& b, const QPoint& c)
{
    const bool firstStraight = a.x() == b.x() || a.y() == b.y();
    const bool secondStraight = b.x() == c.x() || b.y() == c.y();
    return firstStraight && secondStraight && (std::abs(a.x() - c.x()) <= 1 || std::abs(a.y() - c.y()) <= 1);
}

namespace {

using Wide = __int128;

constexpr int kPointByPointRings = 4;

Wide floorDiv(Wide a, Wide b) // b > 0
{
    const Wide q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

Wide ceilDiv(Wide a, Wide b) // b > 0
{
    return -floorDiv(-a, b);
}

// The integers t of [lo, hi] with a t + b <= 0 form an interval; it narrows [lo, hi] to it (lo > hi
// when there are none).
void clipToHalfLine(Wide a, Wide b, Wide* lo, Wide* hi)
{
    if (a > 0)
        *hi = std::min(*hi, floorDiv(-b, a));
    else if (a < 0)
        *lo = std::max(*lo, ceilDiv(b, -a));
    else if (b > 0)
        *lo = *hi + 1;
}

// The points on or left of a line, d x (p - s) <= 0, along one side of a search ring: the row y = at
// (column false) or the column x = at (column true), between from and to.
struct SideRange
{
    Wide lo;
    Wide hi;
    bool isEmpty() const { return lo > hi; }
};

SideRange leftOfBothAlong(const QLine& line1, const QLine& line2, bool column, int at, int from, int to)
{
    SideRange range{from, to};
    for (const QLine* line : {&line1, &line2}) {
        const Wide dx = Wide(line->x2()) - line->x1();
        const Wide dy = Wide(line->y2()) - line->y1();
        const Wide sx = line->x1();
        const Wide sy = line->y1();
        // Along a row: -dy x + dx (y - sy) + dy sx; along a column: dx y - dx sy - dy (x - sx).
        if (column)
            clipToHalfLine(dx, -dx * sy - dy * (Wide(at) - sx), &range.lo, &range.hi);
        else
            clipToHalfLine(-dy, dx * (Wide(at) - sy) + dy * sx, &range.lo, &range.hi);
    }
    return range;
}

} // namespace

bool PolygonOptimizer::firstPointOnRing(int cx, int cy, int r, const QLine& line1, const QLine& line2, QPoint* result)
{
    const auto passes = [&](int x, int y) {
        *result = QPoint(x, y);
        return LineHelper::isOnLeftSide(line1, *result) && LineHelper::isOnLeftSide(line2, *result);
    };
    for (int x = cx - r; x <= cx + r; ++x) {
        if (passes(x, cy - r) || passes(x, cy + r))
            return true;
    }
    for (int y = cy - r; y <= cy + r; ++y) {
        if (passes(cx - r, y) || passes(cx + r, y))
            return true;
    }
    return false;
}

// The search tests the rings of growing Chebyshev distance r around the rounded point in a fixed
// order: first the top and bottom rows by x (top before bottom at the same x), then the left and
// right columns by y (left first). Along each side the passing points form one interval, cut out
// by the two half-planes, so a ring costs constant time however thin the wedge left of both lines
// is; the answer is the smallest passing position in that order, as a point-by-point walk finds it.
QPoint PolygonOptimizer::findIntegerPointOnLeftSideOfLines(const QPointF& point, const QLine& line1, const QLine& line2,
                                                           int maxDistance, bool* found)
{
    const int cx = int(roundHalfAwayFromZero(point.x()));
    const int cy = int(roundHalfAwayFromZero(point.y()));
    *found = true;
    const auto firstOf = [](const SideRange& first, const SideRange& second) {
        // 0: none, 1: the first side, 2: the second side
        if (first.isEmpty())
            return second.isEmpty() ? 0 : 2;
        return (second.isEmpty() || first.lo <= second.lo) ? 1 : 2;
    };
    for (int r = 0; r < maxDistance; ++r) {
        // Near rings have few points, and most searches end in them: testing those points is cheaper
        // than the divisions of the side intervals.
        if (r < kPointByPointRings) {
            QPoint hit;
            if (firstPointOnRing(cx, cy, r, line1, line2, &hit))
                return hit;
            continue;
        }
        const SideRange top = leftOfBothAlong(line1, line2, false, cy - r, cx - r, cx + r);
        const SideRange bottom = leftOfBothAlong(line1, line2, false, cy + r, cx - r, cx + r);
        switch (firstOf(top, bottom)) {
        case 1:
            return QPoint(int(top.lo), cy - r);
        case 2:
            return QPoint(int(bottom.lo), cy + r);
        default:
            break;
        }
        const SideRange left = leftOfBothAlong(line1, line2, true, cx - r, cy - r, cy + r);
        const SideRange right = leftOfBothAlong(line1, line2, true, cx + r, cy - r, cy + r);
        switch (firstOf(left, right)) {
        case 1:
            return QPoint(cx - r, int(left.lo));
        case 2:
            return QPoint(cx + r, int(right.lo));
        default:
            break;
        }
    }
    *found = false;
    return QPoint(cx, cy);
}

} // namespace vx
