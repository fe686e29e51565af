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
#include <map>
#include <utility>
#include <vector>

namespace vx {

class IAbortCheck;
class PolygonList;

// The entry of shape extraction: the polygon lists of one texture set become packable shapes, each
// knowing the source polygons it covers. The polygons go onto an integer grid of integerScaleFactor()
// units per texture side, are merged into shapes with holes, and every source polygon is given to the
// merged shape it belongs to: the one whose slightly grown outline holds a point deep inside the
// polygon, or for a polygon too thin to have one, of the shapes whose grown outline contains it, the
// one it shares the most area with (the first of equals). A polygon that none contains gets a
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
    // coordinates kept); a shape the cut splits becomes several. Only the outline and the holes the
    // rectangle's border crosses are cut: a hole inside it stays as it is, with the piece of the outline
    // that holds it, and one outside it goes. The abort check (may be null; AbortedError) is asked between
    // shapes and holes, and a long cut runs where a stop need not wait for it (callStoppable).
    static ShapeList clipShapes(const ShapeList& shapes, const QRect& area, const IAbortCheck* abortCheck = nullptr);

    // Logs every inconsistency of a merge result (a polygon outside its shape's bounds, a shape
    // without polygons, a polygon not assigned or assigned twice); true when there is none.
    static bool checkMergeResult(const QList<PolygonList*>& polygonLists, const QList<PolyShape>& shapes);

    // The steps of merge, in the order it calls them.
    QList<QList<GPolygon>> uvToIntegerCoordinates(const QList<PolygonList*>& polygonLists);
    // The same, asking the abort check (may be null; AbortedError) every few thousand polygons.
    QList<QList<GPolygon>> uvToIntegerCoordinates(const QList<PolygonList*>& polygonLists,
                                                  const IAbortCheck* abortCheck);
    QList<GPolygon> joinPolygonLists(const QList<QList<GPolygon>>& polygons);
    void initBoundingBoxes(const QList<QList<GPolygon>>& polygons);
    void appendBoundingBoxes(const QList<GPolygon>& polygons);
    void clearAssignedPolygons(int reserve);
    // The polygons the shape, grown by 2 units, contains and that no earlier shape has claimed. A
    // polygon with a point at least a few units inside it is contained when that point lies in the
    // grown shape: a polygon's corner may lie on a neighbouring island's side, its deep point cannot. A
    // thinner polygon is contained as decided by its first point not on the grown outline (for a large
    // shape, its first point). A shape of up to kOffsetVertices points is grown by
    // ClipperHelper::offsetShape; a larger one, whose offset Clipper builds in time growing with the
    // square of its points where its outline zigzags, is measured instead: a point lies in it when it
    // lies inside or within 2 units of the outer polygon, and not inside a hole more than 2 units from
    // the hole's outline. With a shapeIndex (the shape's place in the merge), a thin polygon that an
    // earlier shape claimed and this one contains too is noted for settleContestedPolygons. The abort
    // check (may be null) is asked between polygons.
    QList<PolygonSubList> findShapePolygons(const ShapeWithHoles& shape, const QList<QList<GPolygon>>& polygons,
                                            const QList<PolygonList*>& polygonLists,
                                            const IAbortCheck* abortCheck = nullptr, int shapeIndex = -1);
    static constexpr int kOffsetVertices = 8192;
    // Each thin polygon that several shapes contain moves, in `taken` (the polygons found for each of
    // `shapes`), to the shape it shares the most area with; the first claim stands among equals.
    void settleContestedPolygons(const ShapeList& shapes, const QList<QList<GPolygon>>& polygons,
                                 const QList<PolygonList*>& polygonLists, std::vector<QList<PolygonSubList>>& taken,
                                 const IAbortCheck* abortCheck = nullptr);
    void markPolygonsAsAssigned(const QList<PolygonSubList>& subLists);
    QList<PolyShape> createShapesForUnassignedPolygons(const QList<QList<GPolygon>>& polygons,
                                                       const QList<PolygonList*>& polygonLists);

    // Point in polygon: 0 inside, 1 on the outline, 2 outside.
    static int containsPoint(const GPolygon& polygon, const QPoint& point);
    // Decided by the first point of inner that is not on the outline of outer; false when there is none.
    static bool polygonContainsPolygon(const GPolygon& outer, const GPolygon& inner);
    static bool shapeContainsPolygon(const ShapeWithHoles& shape, const GPolygon& polygon);

private:
    // What decides which shape a polygon goes to: its deep point once found, and the shape (by its
    // place in the merge) that claimed it.
    struct Probe
    {
        enum State : qint8
        {
            Unknown,
            Deep,
            Shallow
        };
        QPoint point;
        int claimedBy = -1;
        State state = Unknown;
    };
    const Probe& probe(qsizetype list, qsizetype index, const GPolygon& polygon);

    QList<QRect> mListRects;
    QList<QList<QRect>> mPolygonRects;
    QSet<std::pair<PolygonList*, int>> mAssigned;
    // Per list, per polygon.
    QList<QList<Probe>> mProbes;
    // Thin polygons (list, index) that shapes after the first claimant contain too, with those shapes.
    std::map<std::pair<int, int>, std::vector<int>> mContested;
    // Buckets of polygon indices over each list's rectangle, and of the lists over all of them, so that
    // a shape visits only the lists and polygons near it rather than every one of the set.
    QList<BoxGrid> mGrids;
    BoxGrid mListGrid;
    // The number of lists mListGrid was built for: appendBoundingBoxes adds lists after it.
    qsizetype mListGridLists = -1;
};

} // namespace vx
