#pragma once

#include "geometry/GPolygon.h"
#include "geometry/ShapeWithHoles.h"

#include <polyclipping/clipper.hpp>

#include <QList>
#include <QRect>
#include <QSize>

#include <vector>

namespace vx {

class GDebug;
class IAbortCheck;

// Conversions between the integer polygon types and Clipper paths (64-bit points), and the boolean,
// offset, area and bounding-box operations built on them. Two coordinate spaces meet here:
// - the merge grid (2^20 units per texture side), converted at scale 1;
// - texture pixels times kPixelScale, used by packing and by the overlap merge of traced shapes.
// Orientation matches GPolygon: Clipper's Area() is half the doubled signed area S, Orientation() is
// S >= 0, and Clipper returns outer contours clockwise (y down) and holes counter-clockwise.
//
// Clipper throws clipperException for coordinates beyond its range; those pass through unchanged.
class ClipperHelper
{
public:
    using IntPoint = ClipperLib::IntPoint;
    using Path = ClipperLib::Path;
    using Paths = ClipperLib::Paths;
    using PolyTree = ClipperLib::PolyTree;
    using PolyNode = ClipperLib::PolyNode;
    using JoinType = ClipperLib::JoinType;

    // Path units per texture pixel in pixel space; a square pixel is kPixelScale^2 square units.
    static constexpr int kPixelScale = 10000;

    // ---- Conversions at a scale k: a point (x, y) becomes (x * k, y * k).
    static void polygon2Path(const GPolygon& polygon, Path& path, int scale);
    static void polygonList2Paths(const QList<GPolygon>& polygons, Paths& paths, int scale);
    // Each coordinate divided by the scale, rounded half away from zero. Throws Error when a result lies
    // outside the supported coordinate range (kMaxCoordinate) instead of wrapping to 32 bits.
    static GPolygon path2Polygon(const Path& path, int scale);
    static QList<GPolygon> paths2PolygonList(const Paths& paths, int scale);
    // Pixel space: shapes of the tree; a shape inside a hole comes before the shape holding the hole.
    static QList<ShapeWithHoles> polyTreeToShapeList(const PolyTree& tree, const QSize& imageSize);
    static QList<ShapeWithHoles> polyNodesToShapeList(const std::vector<PolyNode*>& nodes, const QSize& imageSize);

    // ---- Pixel space (kPixelScale units per pixel).
    // Clockwise rectangle of x, y, width, height pixels.
    static void createRect(Path& path, int x, int y, int width, int height);
    static void translatePaths(Paths& paths, const IntPoint& offset);
    static void translatePath(Path& path, const IntPoint& offset);
    // Signed area in square pixels (holes count negative).
    static double areaForPaths(const Paths& paths);
    static double overlappingArea(const Paths& a, const Paths& b);
    // Pixel bounding box: x and y floored, width and height measured from the exact minimum and
    // rounded up. An empty path (or list) gives the null rectangle.
    static QRect AABB(const Path& path);
    static QRect AABB(const Paths& paths);
    // Every coordinate to the nearest whole pixel, halves away from zero.
    static void roundToScaleFactor(Paths& paths);
    static int vertexCount(const Paths& paths);

    // Clipper calls on fewer vertices than this end within milliseconds and run where they are made;
    // those on more run through callStoppable, so that a stop need not wait for Clipper to return.
    static constexpr int kStoppableVertices = 2000;
    // The check a Clipper call on these paths runs under (callStoppable): none for a short call.
    static const IAbortCheck* checkForLongCall(const Paths& paths, const IAbortCheck* abortCheck);
    static void makeClockwise(Path& path);

    // ---- Offsets (arc tolerance 0.25, closed polygons) and booleans (fill rule positive).
    // Zero pixels copy the input (the tree form runs the offset all the same).
    static void offsetPath(const Path& path, Paths& result, int pixels, JoinType joinType, double miterLimit);
    static void offsetPaths(const Paths& paths, Paths& result, int pixels, JoinType joinType, double miterLimit);
    static void offsetPaths(const Paths& paths, PolyTree& result, int pixels, JoinType joinType, double miterLimit);
    static void offsetPathsDouble(const Paths& paths, Paths& result, double pixels, JoinType joinType,
                                  double miterLimit);
    static void calculatePathIntersection(const Paths& subject, const Paths& clip, Paths& result);
    static void calculatePathIntersection(const Paths& subject, const Paths& clip, PolyTree& result);
    static void calculatePathDifference(const Paths& subject, const Paths& clip, PolyTree& result);
    static void calculatePathDifference(const Paths& subject, const Paths& clip, Paths& result);
    static void calculatePathDifference(const Paths& subject, const Path& clip, Paths& result);

    // ---- Merge grid (scale 1).
    // A delta of 0 returns the polygon itself; otherwise it is offset with mitred joins.
    static QList<GPolygon> offsetPolygon(const GPolygon& polygon, int delta, int miterLimit);
    // Each polygon replaced by the simple polygons of its non-zero filling, in order; with `sources`, the
    // index of the polygon each result polygon comes from.
    // The abort check (may be null) is asked every few hundred polygons (AbortedError).
    static QList<GPolygon> removeSelfIntersections(const QList<GPolygon>& polygons,
                                                   const IAbortCheck* abortCheck = nullptr,
                                                   std::vector<int>* sources = nullptr);
    // Union with fill rule positive into strictly simple polygons, with placeholders that bridge
    // horizontal edges lying on top of each other (see placeholdersForHorizontalOverlaps). The polygons
    // come in shapes: shapeOf[i] (from 0 to fewer than the polygons) numbers the shape of polygon i, and
    // the polygons of one shape (clockwise outer polygons and the counter-clockwise holes in them) must
    // wind around no point a negative number of times. A shape is never taken apart, so a hole is always
    // cut from the outline around it, an island in the hole stays apart, and another shape over the
    // hole fills it. A large union runs in pieces, with the abort check (may be null; AbortedError)
    // asked between them: groups of shapes a few units apart from the rest are united apart, which
    // gives the outlines of one union in another order (Clipper may keep another vertex on a straight
    // stretch); a group of overlapping shapes too large or too many for one piece is united in parts,
    // which covers the same area, but a crossing of edges from two parts may lie a unit from where one
    // union puts it and touching outlines may be split apart elsewhere. Such a group of over a thousand
    // polygons is united in bands across x whose outlines are joined where the bands meet; an edge
    // crossing a cut bends there by less than a unit.
    static QList<GPolygon> mergeAndSimplifyPolygons(const QList<GPolygon>& polygons, const std::vector<int>& shapeOf,
                                                    const IAbortCheck* abortCheck = nullptr);
    // The union of all polygons with fill rule positive, with the bridges of horizontal overlaps: a
    // counter-clockwise polygon subtracts from whatever the others cover. All polygons count as one
    // shape, so a large union is cut in bands only, never grouped.
    static QList<GPolygon> mergeAndSimplifyPolygons(const QList<GPolygon>& polygons,
                                                    const IAbortCheck* abortCheck = nullptr);
    // For every pair of horizontal edges that overlap on one line: a sheared quadrilateral 3 units high
    // around the overlap, clockwise (fills a bridge) when the first edge's path is an outer contour,
    // counter-clockwise (cuts a notch) when it is a hole.
    // The abort check (may be null; AbortedError) is asked between steps of sorting the edges.
    static Paths placeholdersForHorizontalOverlaps(const Paths& paths, const IAbortCheck* abortCheck = nullptr);
    // Each path cut into loops at the points it passes more than once, as Clipper's strictly simple
    // pass cuts an outline that touches itself, in time that grows with the points times their
    // logarithm: a loop closes where the walk along the path meets a point again. Loops keep their
    // direction (a loop that encloses a hole of the outline runs the other way); loops of fewer than
    // three points, which enclose nothing, are dropped. The abort check (may be null; AbortedError) is
    // asked every few ten thousand points.
    static void splitAtRepeatedPoints(Paths& paths, const IAbortCheck* abortCheck = nullptr);
    // The outer polygon and holes offset together; the last clockwise result polygon becomes the outer
    // polygon, earlier clockwise pieces are dropped, the rest are offered as holes.
    static ShapeWithHoles offsetShape(const ShapeWithHoles& shape, int delta, int miterLimit);
};

// Writes the point in pixels, "(x,y)" with x and y divided by kPixelScale, followed by one blank.
GDebug operator<<(GDebug record, const ClipperLib::IntPoint& point);

} // namespace vx
