/*
 * Answers geometric questions about segments and points, and cuts, cleans or builds polygons,
 * keeping no state between calls. Most tests turn points into 64-bit difference vectors and decide
 * by the sign of a cross or dot product, so they need neither division nor rounding. The segment
 * test serves the segment-against-polygon test, which screens diagonals for the polygon splitter,
 * and the splitter then judges both halves by their orientation.
 */
#include "geometry/LineHelper.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace vx {

namespace {

struct Vec
{
    qint64 x;
    qint64 y;
};

// a - b without the 32-bit wrap of QPoint's own subtraction.
Vec diff(const QPoint& a, const QPoint& b)
{
    return Vec{qint64(a.x()) - b.x(), qint64(a.y()) - b.y()};
}

// With y pointing down, the result is positive when v is turned clockwise from u on screen: (1, 0)
// and (0, 1) give 1. Zero means parallel, or that one vector is zero.
qint64 cross(const Vec& u, const Vec& v)
{
    return u.x * v.y - u.y * v.x;
}

qint64 dot(const Vec& u, const Vec& v)
{
    return u.x * v.x + u.y * v.y;
}

qint64 lenSquared(const Vec& v)
{
    return dot(v, v);
}

// Same direction: dot product positive and no perpendicular component.
bool sameDirection(const Vec& u, const Vec& v)
{
    // A zero vector has dot product 0 and so shares a direction with nothing, which callers must
    // handle when points coincide.
    return dot(u, v) > 0 && cross(u, v) == 0;
}

// Overlap of two intervals, reading a in its own direction (a1 -> a2): for a running towards smaller
// values only the containment cases can hold. Touching at one end is not an overlap.
bool intervalsOverlap(int a1, int a2, int b1, int b2)
{
    return (a1 < b1 && b1 < a2) || (a1 < b2 && b2 < a2) || (b1 < a1 && b2 > a2) || (b1 > a2 && b2 < a1)
           || (b1 == a1 && b2 == a2) || (b1 == a2 && b2 == a1);
}

} // namespace

// Parametric intersection without division (as in O'Rourke, "Computational Geometry in C", ch. 7):
// with D the cross product of the directions, t locates the meeting point along a and u along b,
// both scaled by D.
bool LineHelper::intersects(const QLine& a, const QLine& b, bool inclusive)
{
    const Vec da = diff(a.p2(), a.p1());
    const Vec db = diff(b.p2(), b.p1());
    const qint64 d = cross(da, db);
    // Folding the sign of d into t and u lets one set of range checks serve both turning
    // directions.
    const qint64 sgn = d > 0 ? 1 : -1;
    const qint64 denominator = d * sgn;
    if (denominator != 0) {
        const qint64 t = cross(diff(b.p1(), a.p1()), db) * sgn;
        // Measured from b.p2 back towards b.p1, which the symmetric range checks allow. For a =
        // (0,0)-(4,0) and b = (1,-1)-(1,3), d is 16, t is 4 (a quarter along a) and u is 12 (three
        // quarters back from b.p2), both giving (1,0).
        const qint64 u = cross(da, diff(b.p2(), a.p1())) * sgn;
        if (inclusive) {
            if (t < 0 || t > denominator)
                return false;
            return u >= 0 && u <= denominator;
        }
        if (t <= 0 || t >= denominator)
            return false;
        return u > 0 && u < denominator;
    }
    if (!inclusive)
        return false;
    // Parallel segments that share a point have an end point of one on the other, so four point
    // tests suffice. Segments of zero length also come here.
    return isPointOnLine(a, b.p1()) || isPointOnLine(a, b.p2()) || isPointOnLine(b, a.p1()) || isPointOnLine(b, a.p2());
}

bool LineHelper::intersects(const QLine& segment, GPolygon polygon, bool includeSharedEndPoints)
{
    if (polygon.isEmpty())
        return false;
    // Closes the outline so that the loop covers the last edge too; the by-value parameter keeps
    // the caller's polygon unchanged.
    polygon.append(polygon.first());
    const QPoint s1 = segment.p1();
    const QPoint s2 = segment.p2();
    for (qsizetype i = 0; i + 1 < polygon.size(); ++i) {
        const QPoint& e1 = polygon.at(i);
        const QPoint& e2 = polygon.at(i + 1);
        if (!includeSharedEndPoints && (e1 == s1 || e1 == s2 || e2 == s1 || e2 == s2))
            continue;
        if (intersects(segment, QLine(e1, e2), true))
            return true;
    }
    return false;
}

bool LineHelper::isPointOnLine(const QLine& line, const QPoint& point)
{
    // Must come before the direction test, which would reject p1 because its difference vector is
    // zero.
    if (point == line.p1() || point == line.p2())
        return true;
    const Vec v = diff(point, line.p1());
    const Vec w = diff(line.p2(), line.p1());
    if (lenSquared(v) > lenSquared(w))
        return false;
    // The point is already known to be no farther from p1 than p2 is, so pointing the same way
    // puts it between the two ends.
    return sameDirection(w, v);
}

bool LineHelper::isOnRightSide(const QLine& line, const QPoint& point)
{
    return cross(diff(line.p2(), line.p1()), diff(point, line.p1())) >= 0;
}

bool LineHelper::isOnLeftSide(const QLine& line, const QPoint& point)
{
    return cross(diff(line.p2(), line.p1()), diff(point, line.p1())) <= 0;
}

qint64 LineHelper::pointLenSquared(const QPoint& p)
{
    return qint64(p.x()) * p.x() + qint64(p.y()) * p.y();
}

qint64 LineHelper::dotProduct(const QLine& a, const QLine& b)
{
    return dot(diff(a.p2(), a.p1()), diff(b.p2(), b.p1()));
}

double LineHelper::pointLenSquaredF(const QPointF& p)
{
    return p.x() * p.x() + p.y() * p.y();
}

bool LineHelper::isColinear(const QPoint& u, const QPoint& v)
{
    return sameDirection(Vec{u.x(), u.y()}, Vec{v.x(), v.y()});
}

bool LineHelper::isColinearOverlapping(const QLine& a, const QLine& b, QLine* spanning)
{
    bool overlapping = false;
    if (a.x1() == a.x2()) {
        overlapping = b.x1() == a.x1() && b.x2() == a.x1() && intervalsOverlap(a.y1(), a.y2(), b.y1(), b.y2());
    } else {
        const Vec da = diff(a.p2(), a.p1());
        const Vec db = diff(b.p2(), b.p1());
        overlapping = cross(db, da) == 0 && cross(diff(b.p1(), a.p1()), da) == 0
                      && intervalsOverlap(a.x1(), a.x2(), b.x1(), b.x2());
    }
    // The output is written only on success; otherwise the caller's line keeps its old value.
    if (overlapping && spanning) {
        std::array<QPoint, 4> points{a.p1(), a.p2(), b.p1(), b.p2()};
        const auto [smallest, largest] = std::minmax_element(points.begin(), points.end(),
                                                             [](const QPoint& p, const QPoint& q) { return p < q; });
        *spanning = QLine(*smallest, *largest);
    }
    return overlapping;
}

// Tries up to n squared diagonals against n edges each, so the cost can grow with the cube of the
// point count. The areas of the two halves add up to the whole, so a diagonal running outside a
// simple clockwise outline leaves one half that is not clockwise and is passed over. Without a
// usable diagonal the polygon comes back whole as the only element.
QList<GPolygon> LineHelper::slicePolygon(const GPolygon& polygon)
{
    const int n = int(polygon.size());
    for (int i = 0; i < n; ++i) {
        for (int j = i + 2; j < n; ++j) {
            if (intersects(QLine(polygon.at(i), polygon.at(j)), polygon, false))
                continue;
            const QList<GPolygon> parts = slicePolygon(polygon, i, j);
            if (parts.size() == 2 && parts.at(0).isClockwise() && parts.at(1).isClockwise())
                return parts;
        }
    }
    return {polygon};
}

QList<GPolygon> LineHelper::slicePolygon(const GPolygon& polygon, int index1, int index2)
{
    const int lo = std::min(index1, index2);
    const int hi = std::max(index1, index2);
    if (hi - lo < 2 || lo < 0 || hi >= polygon.size())
        return {polygon};
    // With six points and indices 1 and 4, part1 takes points 0, 1, 4, 5 and part2 takes 1, 2, 3,
    // 4. Both keep the original order and thus the winding.
    GPolygon part1 = GPolygon(polygon.mid(0, lo + 1));
    part1 += polygon.mid(hi);
    const GPolygon part2 = GPolygon(polygon.mid(lo, hi - lo + 1));
    // Fails for the first and last index, whose connection is the closing edge and leaves part1
    // with two points.
    if (part1.size() >= 3 && part2.size() > 2)
        return {part1, part2};
    return {polygon};
}

GPolygon LineHelper::cleanColinearPoints(const GPolygon& polygon)
{
    const qsizetype n = polygon.size();
    if (n < 3)
        return GPolygon();
    GPolygon result;
    result.reserve(n);
    for (qsizetype k = 0; k < n; ++k) {
        const QPoint& c = polygon.at(k);
        const QPoint& b = polygon.at((k + n - 1) % n);
        const QPoint& a = polygon.at((k + n - 2) % n);
        // Compares neighbours in the input, not in the result. Repeated points and spikes that
        // turn straight back are kept, since neither counts as the same direction. The first
        // candidate is the last input point, so the result may start elsewhere on the outline.
        if (!sameDirection(diff(c, b), diff(b, a)))
            result.append(b);
    }
    if (result.size() < 3)
        return GPolygon();
    return result;
}

GPolygon LineHelper::expandPoint(const QPoint& p, int r)
{
    return GPolygon{QPoint(p.x() - r, p.y() - r), QPoint(p.x() + r, p.y() - r), QPoint(p.x() + r, p.y() + r),
                    QPoint(p.x() - r, p.y() + r)};
}

// The widened segment keeps its ends square to its main direction: steep segments get horizontal
// caps, flat ones vertical caps, and segments near 45 degrees a diamond-like quadrilateral, so that
// the result never degenerates to a sliver.
GPolygon LineHelper::expandLine(const QLine& line, int r)
{
    const bool p1IsLeft = line.x1() <= line.x2();
    const QPoint L = p1IsLeft ? line.p1() : line.p2();
    const QPoint R = p1IsLeft ? line.p2() : line.p1();
    // Slope in percent; 64-bit so that long segments on the merge grid cannot wrap.
    const quint64 dx = quint64(std::llabs(qint64(R.x()) - L.x()));
    const quint64 dy = quint64(std::llabs(qint64(R.y()) - L.y()));
    // Whole-number division: a vertical segment gets 10000 to count as steep, and 200.9 percent
    // still falls in the middle band.
    const quint64 slope = dx == 0 ? 10000 : dy * 100 / dx;
    // Carries the vertical sense from L to R, so that subtracting it at L and adding it at R
    // pushes the ends apart whether the segment falls or rises.
    const int s = R.y() >= L.y() ? r : -r;
    GPolygon quad;
    if (slope >= 201) {
        quad = {QPoint(L.x() - r, L.y() - s), QPoint(L.x() + r, L.y() - s), QPoint(R.x() + r, R.y() + s),
                QPoint(R.x() - r, R.y() + s)};
    } else if (slope >= 50) {
        quad = {QPoint(L.x() - r, L.y()), QPoint(L.x(), L.y() - s), QPoint(R.x() + r, R.y()), QPoint(R.x(), R.y() + s)};
    } else {
        quad = {QPoint(L.x() - r, L.y() + s), QPoint(L.x() - r, L.y() - s), QPoint(R.x() + r, R.y() - s),
                QPoint(R.x() + r, R.y() + s)};
    }
    // A negative s mirrors the point order, so the winding is settled here for all three shapes.
    return quad.makeClockwise();
}

} // namespace vx
