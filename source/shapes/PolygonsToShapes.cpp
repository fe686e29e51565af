#include "shapes/PolygonsToShapes.h"

#include "geometry/ClipperHelper.h"
#include "geometry/EdgeRows.h"
#include "geometry/PolyMerger.h"
#include "model/scene/PolygonList.h"
#include "qel_tools/core/GDebug.h"
#include "qel_tools/core/IAbortCheck.h"

#include <QSize>

#include <algorithm>
#include <cmath>
#include <optional>

namespace vx {

namespace {

// Shapes handled between two questions to the abort check.
constexpr qsizetype kCheckEvery = 256;

QSize gridSize()
{
    const int units = int(PolygonsToShapes::integerScaleFactor());
    return QSize(units, units);
}

GDebug operator<<(GDebug record, const QPolygonF& polygon)
{
    for (const QPointF& point : polygon)
        record << point;
    return record;
}

GDebug operator<<(GDebug record, const GPolygon& polygon)
{
    for (const QPoint& point : polygon)
        record << point;
    return record;
}

// Shapes without an outline (from a source polygon without points) sort after all others.
bool shapeBefore(const PolyShape& a, const PolyShape& b)
{
    const GPolygon pa = a.shape().polygon();
    const GPolygon pb = b.shape().polygon();
    if (pa.isEmpty() || pb.isEmpty())
        return !pa.isEmpty() && pb.isEmpty();
    const QPoint fa = pa.first();
    const QPoint fb = pb.first();
    return fa.x() < fb.x() || (fa.x() == fb.x() && fa.y() < fb.y());
}

// The holes of a shape by their bounding rectangles: a polygon lies in a hole only when the hole's
// rectangle holds the polygon's first point, since a first point outside the hole decides the test.
class HoleLookup
{
public:
    explicit HoleLookup(const QList<QRect>& boxes)
        : mBoxes(boxes)
    {
        QRect area;
        for (const QRect& box : boxes)
            area |= box;
        mGrid = BoxGrid(area, boxes);
    }

    // The holes whose rectangle holds the point, ascending.
    std::vector<int> at(const QPoint& point) const
    {
        std::vector<int> holes = mGrid.candidates(QRect(point, point));
        holes.erase(std::remove_if(holes.begin(), holes.end(), [&](int h) { return !mBoxes.at(h).contains(point); }),
                    holes.end());
        return holes;
    }

private:
    QList<QRect> mBoxes;
    BoxGrid mGrid;
};

QList<QRect> boundingRects(const QList<GPolygon>& polygons)
{
    QList<QRect> rects;
    rects.reserve(polygons.size());
    for (const GPolygon& polygon : polygons)
        rects.append(polygon.boundingRect());
    return rects;
}

// A shape's outlines as Clipper paths, converted once for all the polygons tested against it.
class ShapePaths
{
public:
    explicit ShapePaths(const ShapeWithHoles& shape)
        : mHoleLookup(boundingRects(shape.holeList()))
    {
        ClipperHelper::polygon2Path(shape.polygon(), mOuter, 1);
        mHoles.resize(shape.holeList().size());
        for (qsizetype i = 0; i < shape.holeList().size(); ++i)
            ClipperHelper::polygon2Path(shape.holeList().at(i).makeClockwise(), mHoles[size_t(i)], 1);
    }

    bool contains(const GPolygon& polygon) const
    {
        if (!pathContainsPolygon(mOuter, polygon))
            return false;
        for (const int hole : mHoleLookup.at(polygon.first())) {
            if (pathContainsPolygon(mHoles[size_t(hole)], polygon))
                return false;
        }
        return true;
    }

    // Decided by the first point of the polygon that is not on the path's outline.
    static bool pathContainsPolygon(const ClipperHelper::Path& path, const GPolygon& polygon)
    {
        for (const QPoint& point : polygon) {
            const int answer = ClipperLib::PointInPolygon(ClipperLib::IntPoint(point.x(), point.y()), path);
            if (answer == 1)
                return true;
            if (answer == 0)
                return false;
        }
        return false;
    }

private:
    ClipperHelper::Path mOuter;
    ClipperHelper::Paths mHoles;
    HoleLookup mHoleLookup;
};

// Units a shape grows by to take in the polygons whose points rounding left just outside it.
constexpr int kGrowth = 2;

// The shape as findShapePolygons tests polygons against it: grown by ClipperHelper::offsetShape, or
// for a large shape measured by distances to its outlines (see findShapePolygons).
class GrownShape
{
public:
    GrownShape(const ShapeWithHoles& shape, const IAbortCheck* abortCheck)
    {
        if (shape.vertexCount() <= PolygonsToShapes::kOffsetVertices) {
            const ShapeWithHoles grown = ClipperHelper::offsetShape(shape, kGrowth, 2);
            mRect = grown.polygon().boundingRect();
            mPaths.emplace(grown);
            return;
        }
        mRect = shape.polygon().boundingRect().adjusted(-kGrowth, -kGrowth, kGrowth, kGrowth);
        mOuter.emplace(shape.polygon());
        throwIfAborted(abortCheck);
        mHoles = shape.holeList();
        mHoleLookup.emplace(boundingRects(mHoles));
    }

    // Polygons outside this rectangle are not contained.
    const QRect& rect() const { return mRect; }

    bool contains(const GPolygon& polygon) const
    {
        if (mPaths)
            return mPaths->contains(polygon);
        if (polygon.isEmpty())
            return false;
        const QPoint& first = polygon.first();
        if (mOuter->clipperPointInPolygon(first) == 0 && !mOuter->isNear(first, kGrowth))
            return false;
        for (const int hole : mHoleLookup->at(first)) {
            const EdgeRows outline(mHoles.at(hole));
            if (outline.clipperPointInPolygon(first) == 1 && !outline.isNear(first, kGrowth))
                return false;
        }
        return true;
    }

private:
    QRect mRect;
    std::optional<ShapePaths> mPaths;
    std::optional<EdgeRows> mOuter;
    QList<GPolygon> mHoles;
    std::optional<HoleLookup> mHoleLookup;
};

} // namespace

QList<PolyShape> PolygonsToShapes::merge(const QList<PolygonList*>& polygonLists, int pixelSize,
                                         const IAbortCheck* abortCheck)
{
    throwIfAborted(abortCheck);
    const QList<QList<GPolygon>> polygons = uvToIntegerCoordinates(polygonLists);
    const QList<GPolygon> joined = joinPolygonLists(polygons);
    // Placeholders grow by a texel, which for a tiny texture is larger than the texture itself: no
    // shape may reach beyond the texture, or beyond the polygons where they repeat it.
    QRect area(QPoint(0, 0), gridSize() + QSize(1, 1));
    for (const GPolygon& polygon : joined)
        area |= polygon.boundingRect();
    ShapeList merged = clipShapes(PolyMerger::run(joined, pixelSize, abortCheck), area, abortCheck);
    throwIfAborted(abortCheck);
    initBoundingBoxes(polygons);
    clearAssignedPolygons(int(joined.size()));

    QList<PolyShape> result;
    result.reserve(merged.size());
    for (qsizetype i = 0; i < merged.size(); ++i) {
        if (i % kCheckEvery == 0)
            throwIfAborted(abortCheck);
        ShapeWithHoles& shape = merged[i];
        const QList<PolygonSubList> subLists = findShapePolygons(shape, polygons, polygonLists, abortCheck);
        shape.sortPolygons();
        result.append(PolyShape(shape, subLists));
        markPolygonsAsAssigned(subLists);
    }
    result += createShapesForUnassignedPolygons(polygons, polygonLists);
    std::stable_sort(result.begin(), result.end(), shapeBefore);
    return result;
}

ShapeList PolygonsToShapes::clipShapes(const ShapeList& shapes, const QRect& area, const IAbortCheck* abortCheck)
{
    const int scale = ClipperHelper::kPixelScale;
    const ClipperLib::cInt left = ClipperLib::cInt(area.left()) * scale;
    const ClipperLib::cInt top = ClipperLib::cInt(area.top()) * scale;
    const ClipperLib::cInt right = ClipperLib::cInt(area.right()) * scale;
    const ClipperLib::cInt bottom = ClipperLib::cInt(area.bottom()) * scale;
    ClipperHelper::Paths rect{{ClipperLib::IntPoint(left, top), ClipperLib::IntPoint(right, top),
                               ClipperLib::IntPoint(right, bottom), ClipperLib::IntPoint(left, bottom)}};
    ShapeList result;
    for (qsizetype i = 0; i < shapes.size(); ++i) {
        if (i % kCheckEvery == 0)
            throwIfAborted(abortCheck);
        const ShapeWithHoles& shape = shapes.at(i);
        if (area.contains(shape.polygon().boundingRect())) {
            result.append(shape);
            continue;
        }
        ClipperHelper::Paths outer(1);
        ClipperHelper::polygon2Path(shape.polygon().makeClockwise(), outer[0], scale);
        ClipperHelper::Paths clipped;
        ClipperHelper::calculatePathIntersection(outer, rect, clipped);
        ClipperHelper::Paths holes(size_t(shape.holeList().size()));
        for (qsizetype i = 0; i < shape.holeList().size(); ++i)
            ClipperHelper::polygon2Path(shape.holeList().at(i).makeClockwise(), holes[size_t(i)], scale);
        ClipperLib::PolyTree tree;
        ClipperHelper::calculatePathDifference(clipped, holes, tree);
        result += ClipperHelper::polyTreeToShapeList(tree, shape.imageSize());
    }
    return result;
}

QList<QList<GPolygon>> PolygonsToShapes::uvToIntegerCoordinates(const QList<PolygonList*>& polygonLists)
{
    QList<QList<GPolygon>> result;
    result.reserve(polygonLists.size());
    for (PolygonList* list : polygonLists) {
        QList<GPolygon> polygons = list->pixelPolygons(gridSize());
        for (GPolygon& polygon : polygons)
            polygon = polygon.makeClockwise();
        result.append(polygons);
    }
    return result;
}

QList<GPolygon> PolygonsToShapes::joinPolygonLists(const QList<QList<GPolygon>>& polygons)
{
    QList<GPolygon> joined;
    for (const QList<GPolygon>& list : polygons)
        joined += list;
    return joined;
}

void PolygonsToShapes::initBoundingBoxes(const QList<QList<GPolygon>>& polygons)
{
    mListRects.clear();
    mPolygonRects.clear();
    mGrids.clear();
    for (const QList<GPolygon>& list : polygons)
        appendBoundingBoxes(list);
}

void PolygonsToShapes::appendBoundingBoxes(const QList<GPolygon>& polygons)
{
    QList<QRect> rects;
    rects.reserve(polygons.size());
    QRect united;
    for (const GPolygon& polygon : polygons) {
        rects.append(polygon.boundingRect());
        united |= rects.last();
    }
    mPolygonRects.append(rects);
    mListRects.append(united);
    mGrids.append(BoxGrid(united, rects));
}

void PolygonsToShapes::clearAssignedPolygons(int reserve)
{
    mAssigned.clear();
    mAssigned.reserve(reserve);
}

QList<PolygonSubList> PolygonsToShapes::findShapePolygons(const ShapeWithHoles& shape,
                                                          const QList<QList<GPolygon>>& polygons,
                                                          const QList<PolygonList*>& polygonLists,
                                                          const IAbortCheck* abortCheck)
{
    const GrownShape grown(shape, abortCheck);
    throwIfAborted(abortCheck);
    const QRect& shapeRect = grown.rect();
    if (mListGridLists != mListRects.size()) {
        QRect area;
        for (const QRect& rect : std::as_const(mListRects))
            area |= rect;
        mListGrid = BoxGrid(area, mListRects);
        mListGridLists = mListRects.size();
    }
    QList<PolygonSubList> result;
    qsizetype tested = 0;
    for (const int i : mListGrid.candidates(shapeRect)) {
        const QList<GPolygon>& list = polygons.at(i);
        if (list.isEmpty() || !shapeRect.intersects(mListRects.at(i)))
            continue;
        QList<int> indices;
        const QList<QRect>& rects = mPolygonRects.at(i);
        for (const int j : mGrids.at(i).candidates(shapeRect)) {
            if (++tested % kCheckEvery == 0)
                throwIfAborted(abortCheck);
            // UV write-back moves a polygon's current coordinates, so a polygon may move with one
            // shape only: the first that claims it.
            if (!shapeRect.intersects(rects.at(j)) || mAssigned.contains({polygonLists.at(i), int(j)}))
                continue;
            if (grown.contains(list.at(j)))
                indices.append(int(j));
        }
        if (!indices.isEmpty())
            result.append(PolygonSubList(polygonLists.at(i), indices));
    }
    return result;
}

void PolygonsToShapes::markPolygonsAsAssigned(const QList<PolygonSubList>& subLists)
{
    for (const PolygonSubList& subList : subLists) {
        for (int index : subList.polygonIndices())
            mAssigned.insert({subList.polygonList(), index});
    }
}

QList<PolyShape> PolygonsToShapes::createShapesForUnassignedPolygons(const QList<QList<GPolygon>>& polygons,
                                                                     const QList<PolygonList*>& polygonLists)
{
    QList<PolyShape> result;
    for (qsizetype i = 0; i < polygonLists.size(); ++i) {
        const QList<GPolygon>& list = polygons.at(i);
        const qsizetype count = polygonLists.at(i)->polygons().size();
        for (qsizetype j = 0; j < count && j < list.size(); ++j) {
            if (mAssigned.contains({polygonLists.at(i), int(j)}))
                continue;
            const QRect rect = list.at(j).boundingRect();
            const GPolygon outline(QPolygon(rect, false));
            const ShapeWithHoles shape(outline, {}, QSize(0, 0));
            result.append(PolyShape(shape, {PolygonSubList(polygonLists.at(i), {int(j)})}));
            GDebug(WARN, "PolygonsToShapes") << "self-intersecting sub-pixel polygon detected; inserting placeholder";
        }
    }
    return result;
}

int PolygonsToShapes::containsPoint(const GPolygon& polygon, const QPoint& point)
{
    ClipperHelper::Path path;
    ClipperHelper::polygon2Path(polygon, path, 1);
    switch (ClipperLib::PointInPolygon(ClipperLib::IntPoint(point.x(), point.y()), path)) {
    case 1:
        return 0;
    case -1:
        return 1;
    default:
        return 2;
    }
}

bool PolygonsToShapes::polygonContainsPolygon(const GPolygon& outer, const GPolygon& inner)
{
    ClipperHelper::Path path;
    ClipperHelper::polygon2Path(outer, path, 1);
    return ShapePaths::pathContainsPolygon(path, inner);
}

bool PolygonsToShapes::shapeContainsPolygon(const ShapeWithHoles& shape, const GPolygon& polygon)
{
    return ShapePaths(shape).contains(polygon);
}

bool PolygonsToShapes::checkMergeResult(const QList<PolygonList*>& polygonLists, const QList<PolyShape>& shapes)
{
    static const char* const kFacility = "PolygonsToShapes::checkMergeResult";
    bool ok = true;
    QHash<PolygonList*, QList<int>> counters;
    for (PolygonList* list : polygonLists)
        counters.insert(list, QList<int>(list->polygons().size(), 0));

    for (const PolyShape& shape : shapes) {
        const GPolygon outer = shape.shape().polygon();
        const QRect shapeRect = outer.boundingRect();
        const QList<PolygonSubList> subLists = shape.polygonLists();
        for (const PolygonSubList& subList : subLists) {
            const QList<GPolygon> polygons = subList.polygonList()->pixelPolygons(gridSize());
            QList<int>& counter = counters[subList.polygonList()];
            for (int k : subList.polygonIndices()) {
                if (k < 0 || k >= polygons.size() || k >= counter.size()) {
                    GDebug(WARN, kFacility) << "polygon index out of range:" << k;
                    ok = false;
                    continue;
                }
                ++counter[k];
                if (!shapeRect.contains(polygons.at(k).boundingRect(), false)) {
                    GDebug(WARN, kFacility) << "polygon not in shape:" << polygons.at(k) << outer;
                    ok = false;
                }
            }
        }
        if (subLists.isEmpty()) {
            GDebug(WARN, kFacility) << "shape without polygons:" << outer;
            ok = false;
        }
    }

    for (PolygonList* list : polygonLists) {
        const QList<QPolygonF> uvPolygons = list->polygons();
        const QList<int>& counter = counters[list];
        for (qsizetype k = 0; k < counter.size(); ++k) {
            if (counter.at(k) == 0) {
                GDebug(WARN, kFacility) << "polygon not assigned:" << uvPolygons.value(k);
                ok = false;
            } else if (counter.at(k) >= 2) {
                GDebug(WARN, kFacility) << "polygon assigned twice:" << uvPolygons.value(k);
                ok = false;
            }
        }
    }
    return ok;
}

} // namespace vx
