/*
 * Supplies three polygon-reduction passes as static functions and hands them to runStages of the
 * base class. Each pass edits one OptimizablePolygon in place and leaves it alone below four
 * points. The two that take a level also empty a polygon they leave with fewer than three points.
 * Indices run past size(), so the passes lean on op reading its points as a ring.
 */
#pragma once

#include "geometry/LineHelper.h"
#include "geometry/PolygonOptimizer.h"
#include "geometry/Triangle.h"

using namespace vx;

// The optimizer's passes written as plainly as possible on the point list: every test scans the
// whole polygon or the sub-polygon it concerns, and removals move the later points down. Quadratic
// per pass, but obviously right; the optimizer must produce exactly the same polygons. The benchmark
// times it as the baseline.
class ReferencePolygonOptimizer : public PolygonOptimizer
{
public:
    GPolygon reduceVertices(const GPolygon& polygon, const QSize& imageSize, int level, bool removePixelSteps) override
    {
        static const Passes passes{pixelSteps, innerVertices, convexSegments};
        return runStages(polygon, imageSize, level, removePixelSteps, passes);
    }

    static void pixelSteps(OptimizablePolygon& op)
    {
        if (op.size() < 4)
            return;
        // After a removal c sits at i + 1 and becomes the next a, so it is not the next b.
        for (int i = 0; i < op.size(); ++i) {
            const QPoint a = op[i];
            const QPoint b = op[i + 1];
            const QPoint c = op[i + 2];
            if (isPixelStep(a, b, c) && LineHelper::isOnRightSide(QLine(a, c), b))
                op.removePoint(i + 1);
        }
        op = OptimizablePolygon(LineHelper::cleanColinearPoints(op.polygon()));
    }

    static void innerVertices(OptimizablePolygon& op, long long level)
    {
        if (op.size() < 4)
            return;
        for (int i = 3;; ++i) {
            const QPoint a = op[i - 3];
            const QPoint b = op[i - 2];
            const QPoint c = op[i - 1];
            const qint64 t = Triangle(a, c, b).areaTimes2();
            // t is twice the signed area: with level 10, t = 19 passes and t = 20 does not, and a
            // negative t keeps b. subPolygon(i, i - 4) is the ring without a, b and c.
            if (t >= 0 && t < 2 * level && !LineHelper::intersects(QLine(a, c), op.polygon(), false)
                && !TriangleCheck(Triangle(a, c, b)).containsAnyPolygonPoint(op.subPolygon(i, i - 4), true))
                op.removePoint(i - 2);
            // Checked after the removal, against the size as it is now. With 6 points and no
            // removal i runs from 3 to 8, so b goes from index 1 round to point 0.
            if (i - 2 >= op.size())
                break;
        }
        if (op.size() < 3)
            op.clear();
    }

    static void convexSegments(OptimizablePolygon& op, const QSize& imageSize, long long level)
    {
        if (op.size() < 4)
            return;
        for (int i = 0; i < op.size(); ++i) {
            const QPoint p0 = op[i];
            const QPoint p1 = op[i + 1];
            const QPoint p2 = op[i + 2];
            const QPoint p3 = op[i + 3];
            const std::optional<QPoint> q = convexCorner(p0, p1, p2, p3, imageSize, level, ringScan);
            if (!q)
                continue;
            const GPolygon rest = op.subPolygon(i + 3, i);
            if (!TriangleCheck(p2, p1, *q).containsAnyPolygonPoint(rest, true)
                && !LineHelper::intersects(QLine(p0, *q), rest, false)
                && !LineHelper::intersects(QLine(p3, *q), rest, false)) {
                // q replaces p1 before p2 goes: where i + 2 wraps to the front, removing first
                // would shift the point that i + 1 names.
                op.setPoint(i + 1, *q);
                op.removePoint(i + 2);
            }
        }
        if (op.size() < 3)
            op.clear();
    }

    // The integer point search, point by point around each ring.
    static QPoint ringScan(const QPointF& point, const QLine& line1, const QLine& line2, int maxDistance, bool* found)
    {
        const int cx = int(roundHalfAwayFromZero(point.x()));
        const int cy = int(roundHalfAwayFromZero(point.y()));
        QPoint result;
        *found = true;
        // Radii grow from 0, so the nearest ring with a fitting point wins; maxDistance 3 tries 0,
        // 1 and 2.
        for (int r = 0; r < maxDistance; ++r)
            if (firstPointOnRing(cx, cy, r, line1, line2, &result))
                return result;
        *found = false;
        return QPoint(cx, cy);
    }
};
