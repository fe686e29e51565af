#include "geometry/PolygonOptimizer.h"

#include "geometry/LineHelper.h"
#include "geometry/TracerError.h"
#include "geometry/Triangle.h"

#include <QCoreApplication>
#include <QLineF>
#include <QRectF>

#include <algorithm>
#include <cmath>

namespace {

void checkOrientation(const OptimizablePolygon& op, bool wasClockwise, const char* message)
{
    if (op.area() != 0.0f && op.isClockwise() != wasClockwise)
        throw TracerError(QCoreApplication::translate("PolygonOptimizer", message));
}

// Repeats a pass until it removes no point.
template<typename Pass>
void repeatUntilStable(OptimizablePolygon& op, Pass pass)
{
    int before = 0;
    do {
        before = op.size();
        pass();
    } while (op.size() != before);
}

void literalPixelSteps(OptimizablePolygon& op)
{
    if (op.size() < 4)
        return;
    for (int i = 0; i < op.size(); ++i) {
        const QPoint a = op[i];
        const QPoint b = op[i + 1];
        const QPoint c = op[i + 2];
        if (PolygonOptimizer::isPixelStep(a, b, c) && LineHelper::isOnRightSide(QLine(a, c), b))
            op.removePoint(i + 1);
    }
    op = OptimizablePolygon(LineHelper::cleanColinearPoints(op.polygon()));
}

void literalInnerVertices(OptimizablePolygon& op, long long level)
{
    if (op.size() < 4)
        return;
    for (int i = 3;; ++i) {
        const QPoint a = op[i - 3];
        const QPoint b = op[i - 2];
        const QPoint c = op[i - 1];
        const qint64 t = Triangle(a, c, b).areaTimes2();
        if (t >= 0 && t < 2 * level && !LineHelper::intersects(QLine(a, c), op.polygon(), false)
            && !TriangleCheck(Triangle(a, c, b)).containsAnyPolygonPoint(op.subPolygon(i, i - 4), true))
            op.removePoint(i - 2);
        if (i - 2 >= op.size())
            break;
    }
    if (op.size() < 3)
        op.clear();
}

void literalConvexSegments(OptimizablePolygon& op, const QSize& imageSize, long long level)
{
    if (op.size() < 4)
        return;
    const QRectF image(0, 0, imageSize.width(), imageSize.height());
    const int maxDistance = std::max(imageSize.width(), imageSize.height());
    for (int i = 0; i < op.size(); ++i) {
        const QPoint p0 = op[i];
        const QPoint p1 = op[i + 1];
        const QPoint p2 = op[i + 2];
        const QPoint p3 = op[i + 3];
        QPointF x;
        const QLineF::IntersectionType type = QLineF(p0, p1).intersects(QLineF(p2, p3), &x);
        if (type == QLineF::NoIntersection || !image.contains(x))
            continue;
        bool found = false;
        const QPoint q = PolygonOptimizer::findIntegerPointOnLeftSideOfLines(x, QLine(p0, p1), QLine(p2, p3),
                                                                             maxDistance, &found);
        if (q.x() < 0 || q.x() > imageSize.width() || q.y() < 0 || q.y() > imageSize.height())
            continue;
        const qint64 s = GPolygon{p2, p1, q}.areaTimes2();
        const bool allowed = type != QLineF::BoundedIntersection && s >= 0 && s < 2 * level
                          && QPoint::dotProduct(q - p0, p1 - p0) > 0 && QPoint::dotProduct(q - p3, p3 - p2) < 0;
        if (!allowed)
            continue;
        const GPolygon rest = op.subPolygon(i + 3, i);
        if (!TriangleCheck(p2, p1, q).containsAnyPolygonPoint(rest, true)
            && !LineHelper::intersects(QLine(p0, q), rest, false) && !LineHelper::intersects(QLine(p3, q), rest, false)) {
            op.setPoint(i + 1, q);
            op.removePoint(i + 2);
        }
    }
    if (op.size() < 3)
        op.clear();
}

} // namespace

GPolygon PolygonOptimizer::reduceVertices(const GPolygon& polygon, const QSize& imageSize, int level,
                                          bool removePixelSteps)
{
    static const Passes passes{literalPixelSteps, literalInnerVertices, literalConvexSegments};
    return runStages(polygon, imageSize, level, removePixelSteps, passes);
}

GPolygon PolygonOptimizer::runStages(const GPolygon& polygon, const QSize& imageSize, int level,
                                     bool removePixelSteps, const Passes& passes)
{
    const long long lvl = level;
    OptimizablePolygon op(polygon);
    const bool wasClockwise = op.isClockwise();
    if (removePixelSteps)
        passes.removePixelSteps(op);

    repeatUntilStable(op, [&] { passes.removeInnerVertices(op, lvl); });
    checkOrientation(op, wasClockwise, QT_TRANSLATE_NOOP("PolygonOptimizer",
                                                         "Polygon orientation changed while removing inner vertices"));
    repeatUntilStable(op, [&] { passes.simplifyConvexSegments(op, imageSize, lvl); });
    checkOrientation(op, wasClockwise, QT_TRANSLATE_NOOP("PolygonOptimizer",
                                                         "Polygon orientation changed while simplifying convex segments"));
    repeatUntilStable(op, [&] {
        passes.removeInnerVertices(op, lvl);
        passes.simplifyConvexSegments(op, imageSize, lvl);
    });
    checkOrientation(op, wasClockwise, QT_TRANSLATE_NOOP("PolygonOptimizer",
                                                         "Polygon orientation changed in final optimization loop"));

    // Degenerate polygons always go; a hole goes when it is small for its vertex count, since each of
    // its vertices may cost up to `level` of material in later steps anyway.
    const qint64 s = op.polygon().areaTimes2();
    if (s == 0 || (s < 0 && 2 * lvl * (op.size() + 2) > -s))
        op.clear();
    return replacePolygonByBoundingBoxIfSmaller(polygon, op.polygon());
}

void PolygonOptimizer::removePixelSteps(OptimizablePolygon& op)
{
    literalPixelSteps(op);
}

void PolygonOptimizer::removeInnerVertices(OptimizablePolygon& op, long long level)
{
    literalInnerVertices(op, level);
}

void PolygonOptimizer::simplifyConvexSegments(OptimizablePolygon& op, const QSize& imageSize, long long level)
{
    literalConvexSegments(op, imageSize, level);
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

QPoint PolygonOptimizer::findIntegerPointOnLeftSideOfLines(const QPointF& point, const QLine& line1,
                                                           const QLine& line2, int maxDistance, bool* found)
{
    const int cx = int(roundHalfAwayFromZero(point.x()));
    const int cy = int(roundHalfAwayFromZero(point.y()));
    const auto passes = [&](int x, int y) {
        const QPoint p(x, y);
        return LineHelper::isOnLeftSide(line1, p) && LineHelper::isOnLeftSide(line2, p);
    };
    *found = true;
    for (int r = 0; r < maxDistance; ++r) {
        for (int x = cx - r; x <= cx + r; ++x) {
            if (passes(x, cy - r))
                return QPoint(x, cy - r);
            if (passes(x, cy + r))
                return QPoint(x, cy + r);
        }
        for (int y = cy - r; y <= cy + r; ++y) {
            if (passes(cx - r, y))
                return QPoint(cx - r, y);
            if (passes(cx + r, y))
                return QPoint(cx + r, y);
        }
    }
    *found = false;
    return QPoint(cx, cy);
}
