#pragma once

#include "geometry/GPolygon.h"
#include "geometry/OptimizablePolygon.h"

#include <QLine>
#include <QPoint>
#include <QPointF>
#include <QSize>

#include <optional>

namespace vx {

// Lowers the vertex count of one integer polygon in pixel space without giving up any of its
// material: every change removes a vertex or replaces two corners by one, and raises the doubled
// signed area, so an outer (clockwise) polygon only grows and a hole (counter-clockwise) only shrinks.
// Apart from the cuts of one-unit pixel steps, each change adds less than `level` square units.
// A traced pixel outline, with its staircase edges, so becomes a polygon with far fewer vertices that
// still covers every pixel it covered before.
//
// The stages work on one ring of points, each pass walking it once. The geometric tests of a pass
// (does a shortcut cross the outline, does a cut-off triangle hold another vertex) look only at the
// vertices and edges near the triangle through a grid of the ring (PolygonRing), so a pass costs
// about linear time in the vertex count instead of quadratic.
class PolygonOptimizer
{
public:
    PolygonOptimizer() = default;

    // The reduced polygon; empty when it collapses, or for a hole smaller than level x (points + 2).
    // A stage that would turn the polygon round is undone: the polygon keeps its orientation.
    virtual GPolygon reduceVertices(const GPolygon& polygon, const QSize& imageSize, int level, bool removePixelSteps);
    virtual ~PolygonOptimizer() = default;

    // Cuts L-shaped corners whose ends are at most one unit apart in one coordinate when the corner
    // dents into the material, then drops collinear points.
    void removePixelSteps(OptimizablePolygon& op);
    // One pass removing vertices that dent in by a triangle of doubled area below 2 x level.
    void removeInnerVertices(OptimizablePolygon& op, long long level);
    // One pass replacing corner pairs by the single corner where the neighbouring edges meet.
    void simplifyConvexSegments(OptimizablePolygon& op, const QSize& imageSize, long long level);
    // Closes narrow inlets along a chord; kept for completeness, the reduction does not use it.
    void cutChannels(OptimizablePolygon& op, const QSize& imageSize, long long level);

    // The bounding box of `polygon` (clockwise from its top-left corner) when it is no larger than
    // `reduced`, otherwise `reduced`.
    static GPolygon replacePolygonByBoundingBoxIfSmaller(const GPolygon& polygon, const GPolygon& reduced);
    // The corner at b is L-shaped (both edges axis-parallel) with ends at most one unit apart in x or y.
    static bool isPixelStep(const QPoint& a, const QPoint& b, const QPoint& c);
    // The first integer point, in rings of growing Chebyshev distance around the rounded point, that
    // lies on or left of both lines; the rounded point itself (and *found false) when none does
    // within maxDistance.
    static QPoint findIntegerPointOnLeftSideOfLines(const QPointF& point, const QLine& line1, const QLine& line2,
                                                    int maxDistance, bool* found);

    // The single corner that may replace the corners p1 and p2: the integer point on the outer side of
    // both neighbouring edges next to where their extensions meet, when that lies in the image, beyond
    // p1 and before p3 along the edges, and adds a triangle below the level; nothing otherwise.
    // `search` finds the integer point (findIntegerPointOnLeftSideOfLines or an equivalent).
    using PointSearch = QPoint (*)(const QPointF&, const QLine&, const QLine&, int, bool*);
    static std::optional<QPoint> convexCorner(const QPoint& p0, const QPoint& p1, const QPoint& p2, const QPoint& p3,
                                              const QSize& imageSize, long long level,
                                              PointSearch search = findIntegerPointOnLeftSideOfLines);

protected:
    // Tests the points of the ring at Chebyshev distance r around (cx, cy) one by one, in the order of
    // the search; true with the first that lies on or left of both lines.
    static bool firstPointOnRing(int cx, int cy, int r, const QLine& line1, const QLine& line2, QPoint* result);

    // The passes the stages run; a second set of passes can be run through the same stages.
    struct Passes
    {
        void (*removePixelSteps)(OptimizablePolygon&);
        void (*removeInnerVertices)(OptimizablePolygon&, long long);
        void (*simplifyConvexSegments)(OptimizablePolygon&, const QSize&, long long);
    };
    static GPolygon runStages(const GPolygon& polygon, const QSize& imageSize, int level, bool removePixelSteps,
                              const Passes& passes);
};

} // namespace vx
