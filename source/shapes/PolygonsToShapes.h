#pragma once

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
    // The polygons the shape, grown by 2 units, contains and that no earlier shape has claimed.
    QList<PolygonSubList> findShapePolygons(const ShapeWithHoles& shape, const QList<QList<GPolygon>>& polygons,
                                            const QList<PolygonList*>& polygonLists);
    void markPolygonsAsAssigned(const QList<PolygonSubList>& subLists);
    QList<PolyShape> createShapesForUnassignedPolygons(const QList<QList<GPolygon>>& polygons,
                                                       const QList<PolygonList*>& polygonLists);

    // Point in polygon: 0 inside, 1 on the outline, 2 outside.
    static int containsPoint(const GPolygon& polygon, const QPoint& point);
    // Decided by the first point of inner that is not on the outline of outer; false when there is none.
    static bool polygonContainsPolygon(const GPolygon& outer, const GPolygon& inner);
    static bool shapeContainsPolygon(const ShapeWithHoles& shape, const GPolygon& polygon);

private:
    // Buckets of polygon indices over a list's rectangle, so that a shape visits only the polygons
    // near it rather than every polygon of the set.
    struct CellGrid
    {
        QRect area;
        int cellWidth = 1;
        int cellHeight = 1;
        int columns = 0;
        int rows = 0;
        QList<QList<int>> cells;
        // The rectangles spanning more than kLargeRectCells cells, held once rather than in each.
        QList<int> large;
    };
    static constexpr qint64 kLargeRectCells = 16;
    static CellGrid buildGrid(const QRect& area, const QList<QRect>& rects);
    // The indices of the rectangles the grid holds near `rect`, ascending and without repeats.
    static std::vector<int> candidates(const CellGrid& grid, const QRect& rect);

    QList<QRect> mListRects;
    QList<QList<QRect>> mPolygonRects;
    QSet<std::pair<PolygonList*, int>> mAssigned;
    QList<CellGrid> mGrids;
};

} // namespace vx
