#pragma once

#include "geometry/BoxGrid.h"
#include "geometry/GPolygon.h"
#include "geometry/ShapeWithHoles.h"
#include "shapes/PolyShape.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSet>

#include <cstdint>
#include <utility>
#include <vector>

namespace vx {

class IAbortCheck;
class PolygonList;

// The entry of shape extraction: the polygon lists of one texture set become packable shapes, each
// knowing the source polygons it covers. The polygons go onto an integer grid of integerScaleFactor()
// units per texture side, are merged into shapes with holes, and every source polygon is given to the
// first merged shape whose slightly grown outline contains it; a polygon that none contains gets a
// rectangular placeholder shape of its own. The tables are working state of one merge call.
class PolygonsToShapes
{
public:
    static uint64_t integerScaleFactor() { return 1048576; }

    // pixelSize: grid units per texel of the set's smallest texture (goes to PolyMerger::run). The
    // result is sorted by the first point of each outer polygon (x, then y), stable. The abort check (may
    // be null) is asked throughout; once it answers, the merge ends with AbortedError.
    QList<PolyShape> merge(const QList<PolygonList*>& polygonLists, int pixelSize,
                           const IAbortCheck* abortCheck = nullptr);

    // The shapes cut to the points of a rectangle of grid units (right() and bottom() the largest
    // coordinates kept); a shape the cut splits becomes several.
    static ShapeList clipShapes(const ShapeList& shapes, const QRect& area, const IAbortCheck* abortCheck = nullptr);

    // Logs every inconsistency of a merge result (a polygon outside its shape's bounds, a shape
    // without polygons, a polygon not assigned or assigned twice); true when there is none.
    static bool checkMergeResult(const QList<PolygonList*>& polygonLists, const QList<PolyShape>& shapes);

    // The steps of merge, in the order it calls them.
    QList<QList<GPolygon>> uvToIntegerCoordinates(const QList<PolygonList*>& polygonLists);
    QList<GPolygon> joinPolygonLists(const QList<QList<GPolygon>>& polygons);
    void initBoundingBoxes(const QList<QList<GPolygon>>& polygons);
    void appendBoundingBoxes(const QList<GPolygon>& polygons);
    void clearAssignedPolygons(int reserve);
    // The polygons the shape, grown by 2 units, contains and that no earlier shape has claimed. A shape
    // of up to kOffsetVertices points is grown by ClipperHelper::offsetShape; a larger one, whose
    // offset Clipper builds in time growing with the square of its points where its outline zigzags,
    // is measured instead: a point lies in it when it lies inside or within 2 units of the outer
    // polygon, and not inside a hole more than 2 units from the hole's outline. The abort check (may be
    // null) is asked between polygons.
    QList<PolygonSubList> findShapePolygons(const ShapeWithHoles& shape, const QList<QList<GPolygon>>& polygons,
                                            const QList<PolygonList*>& polygonLists,
                                            const IAbortCheck* abortCheck = nullptr);
    static constexpr int kOffsetVertices = 8192;
    void markPolygonsAsAssigned(const QList<PolygonSubList>& subLists);
    QList<PolyShape> createShapesForUnassignedPolygons(const QList<QList<GPolygon>>& polygons,
                                                       const QList<PolygonList*>& polygonLists);

    // Point in polygon: 0 inside, 1 on the outline, 2 outside.
    static int containsPoint(const GPolygon& polygon, const QPoint& point);
    // Decided by the first point of inner that is not on the outline of outer; false when there is none.
    static bool polygonContainsPolygon(const GPolygon& outer, const GPolygon& inner);
    static bool shapeContainsPolygon(const ShapeWithHoles& shape, const GPolygon& polygon);

private:
    QList<QRect> mListRects;
    QList<QList<QRect>> mPolygonRects;
    QSet<std::pair<PolygonList*, int>> mAssigned;
    // Buckets of polygon indices over each list's rectangle, and of the lists over all of them, so that
    // a shape visits only the lists and polygons near it rather than every one of the set.
    QList<BoxGrid> mGrids;
    BoxGrid mListGrid;
    // The number of lists mListGrid was built for: appendBoundingBoxes adds lists after it.
    qsizetype mListGridLists = -1;
};

} // namespace vx
