#include "shapes/PolygonsToShapes.h"

#include "geometry/ClipperHelper.h"
#include "geometry/EdgeRows.h"
#include "geometry/PolyMerger.h"
#include "model/scene/PolygonList.h"
#include "qel_tools/core/GDebug.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/core/StoppableCall.h"

#include <QLineF>
#include <QSize>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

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
    explicit HoleLookup(const QList<QRect>& boxes, const IAbortCheck* abortCheck = nullptr)
        : mBoxes(boxes)
    {
        QRect area;
        for (const QRect& box : boxes)
            area |= box;
        mGrid = BoxGrid(area, boxes, abortCheck);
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

    // Inside or on the outer path, and not strictly inside a hole.
    bool containsPoint(const QPoint& point) const
    {
        const ClipperLib::IntPoint at(point.x(), point.y());
        if (ClipperLib::PointInPolygon(at, mOuter) == 0)
            return false;
        for (const int hole : mHoleLookup.at(point)) {
            if (ClipperLib::PointInPolygon(at, mHoles[size_t(hole)]) == 1)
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
        mHoleRows.resize(size_t(mHoles.size()));
        mHoleLookup.emplace(boundingRects(mHoles), abortCheck);
    }

    // Polygons outside this rectangle are not contained.
    const QRect& rect() const { return mRect; }

    // Decided by the polygon's first point not on the grown outline, or for a large shape by its first
    // point.
    bool contains(const GPolygon& polygon) const
    {
        if (mPaths)
            return mPaths->contains(polygon);
        return !polygon.isEmpty() && containsPoint(polygon.first());
    }

    bool containsPoint(const QPoint& point) const
    {
        if (mPaths)
            return mPaths->containsPoint(point);
        if (mOuter->clipperPointInPolygon(point) == 0 && !mOuter->isNear(point, kGrowth))
            return false;
        for (const int hole : mHoleLookup->at(point)) {
            const EdgeRows& outline = holeRows(hole);
            if (outline.clipperPointInPolygon(point) == 1 && !outline.isNear(point, kGrowth))
                return false;
        }
        return true;
    }

private:
    // A hole's rows, built when a point first falls in its rectangle and kept for every later one: a
    // large hole is asked once for each polygon near it. The shape is one merge's own, asked by one thread.
    const EdgeRows& holeRows(int hole) const
    {
        std::unique_ptr<EdgeRows>& rows = mHoleRows[size_t(hole)];
        if (!rows)
            rows = std::make_unique<EdgeRows>(mHoles.at(hole));
        return *rows;
    }

    QRect mRect;
    std::optional<ShapePaths> mPaths;
    std::optional<EdgeRows> mOuter;
    QList<GPolygon> mHoles;
    mutable std::vector<std::unique_ptr<EdgeRows>> mHoleRows;
    std::optional<HoleLookup> mHoleLookup;
};

// How far inside a polygon the point that decides its shape lies: farther than any neighbouring
// island reaches, with its growth, the rounding of crossings in unions built in pieces (a unit) and the
// quadrilaterals that part outlines running along one row (two units).
constexpr int kProbeDepth = 4 * kGrowth;
// Rows of a polygon looked at for its deep point: the widest gaps between its corners' rows.
constexpr size_t kProbeRows = 16;

double squaredDistanceToSegment(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const QPointF ab = b - a;
    const double length = QPointF::dotProduct(ab, ab);
    const double t = length > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / length, 0.0, 1.0) : 0.0;
    const QPointF d = p - (a + t * ab);
    return QPointF::dotProduct(d, d);
}

// The squared distance from a point to the polygon's outline.
double squaredDistanceToOutline(const GPolygon& polygon, const QPoint& point)
{
    double nearest = std::numeric_limits<double>::max();
    const qsizetype n = polygon.size();
    for (qsizetype k = 0; k < n; ++k)
        nearest = std::min(nearest, squaredDistanceToSegment(point, polygon.at(k), polygon.at((k + 1) % n)));
    return nearest;
}

// The middle of the widest stretch of the row y that lies inside the polygon (odd-even rule); none
// when the row crosses no edge.
std::optional<QPoint> middleOfRow(const GPolygon& polygon, int y)
{
    std::vector<double> crossings;
    const qsizetype n = polygon.size();
    for (qsizetype k = 0; k < n; ++k) {
        const QPoint& a = polygon.at(k);
        const QPoint& b = polygon.at((k + 1) % n);
        if ((a.y() > y) != (b.y() > y))
            crossings.push_back(a.x() + double(y - a.y()) * (b.x() - a.x()) / (b.y() - a.y()));
    }
    std::sort(crossings.begin(), crossings.end());
    std::optional<QPoint> middle;
    double widest = 0;
    for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
        if (crossings[k + 1] - crossings[k] > widest) {
            widest = crossings[k + 1] - crossings[k];
            middle = QPoint(int(std::lround((crossings[k] + crossings[k + 1]) / 2)), y);
        }
    }
    return middle;
}

// Whether the point lies inside the polygon (odd-even rule) at least kProbeDepth units from its outline.
bool isDeepIn(const GPolygon& polygon, const QPoint& point)
{
    return polygon.containsPoint(point, Qt::OddEvenFill)
           && squaredDistanceToOutline(polygon, point) >= double(kProbeDepth) * kProbeDepth;
}

// A point inside the polygon at least kProbeDepth units from its outline, when one is found: for a
// triangle its incentre, the deepest point it has; else the area's centre, or the middle of the widest
// inside stretch of one of the rows half-way between the corners' rows, the widest gaps first. An
// island's outline and a polygon's corners may lie on one another's outlines, but such a point lies
// inside the one island that covers the polygon and beyond the reach of every other.
std::optional<QPoint> deepPoint(const GPolygon& polygon)
{
    const QRect box = polygon.boundingRect();
    const qsizetype n = polygon.size();
    if (n < 3 || box.width() <= 2 * kProbeDepth || box.height() <= 2 * kProbeDepth)
        return std::nullopt;
    const auto deep = [&polygon](const QPointF& point) -> std::optional<QPoint> {
        const QPoint rounded(int(std::lround(point.x())), int(std::lround(point.y())));
        return isDeepIn(polygon, rounded) ? std::optional<QPoint>(rounded) : std::nullopt;
    };
    if (n == 3) {
        const QPointF a = polygon.at(0);
        const QPointF b = polygon.at(1);
        const QPointF c = polygon.at(2);
        const double ab = QLineF(a, b).length();
        const double bc = QLineF(b, c).length();
        const double ca = QLineF(c, a).length();
        return deep((bc * a + ca * b + ab * c) / (ab + bc + ca));
    }
    double areaTimes2 = 0;
    double cx = 0;
    double cy = 0;
    for (qsizetype k = 0; k < n; ++k) {
        const QPointF a = polygon.at(k);
        const QPointF b = polygon.at((k + 1) % n);
        const double cross = a.x() * b.y() - b.x() * a.y();
        areaTimes2 += cross;
        cx += (a.x() + b.x()) * cross;
        cy += (a.y() + b.y()) * cross;
    }
    if (areaTimes2 != 0) {
        if (const auto centre = deep(QPointF(cx, cy) / (3 * areaTimes2)))
            return centre;
    }

    std::vector<int> rows;
    rows.reserve(size_t(n));
    for (const QPoint& p : polygon)
        rows.push_back(p.y());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // Gaps by their upper row; the widest first, the upper one of equal gaps first.
    std::vector<size_t> gaps(rows.size() - 1);
    for (size_t k = 0; k < gaps.size(); ++k)
        gaps[k] = k;
    const auto wider = [&rows](size_t a, size_t b) {
        const qint64 wa = qint64(rows[a + 1]) - rows[a];
        const qint64 wb = qint64(rows[b + 1]) - rows[b];
        return wa > wb || (wa == wb && a < b);
    };
    const size_t tried = std::min(gaps.size(), kProbeRows);
    std::partial_sort(gaps.begin(), gaps.begin() + std::ptrdiff_t(tried), gaps.end(), wider);
    for (size_t k = 0; k < tried; ++k) {
        const size_t gap = gaps[k];
        const auto middle = middleOfRow(polygon, int((qint64(rows[gap]) + rows[gap + 1]) / 2));
        if (const auto point = middle ? deep(*middle) : std::nullopt)
            return point;
    }
    return std::nullopt;
}

// The area a polygon shares with a shape.
double overlapArea(const GPolygon& polygon, const ShapeWithHoles& shape)
{
    ClipperHelper::Paths subject(1);
    ClipperHelper::polygon2Path(polygon.makeClockwise(), subject[0], 1);
    const auto sharedArea = [&subject](const GPolygon& outline) {
        ClipperHelper::Paths clip(1);
        ClipperHelper::polygon2Path(outline.makeClockwise(), clip[0], 1);
        ClipperHelper::Paths shared;
        ClipperHelper::calculatePathIntersection(subject, clip, shared);
        double area = 0;
        for (const ClipperHelper::Path& path : shared)
            area += ClipperLib::Area(path);
        return area;
    };
    const QRect box = polygon.boundingRect();
    double area = sharedArea(shape.polygon());
    for (const GPolygon& hole : shape.holeList()) {
        if (hole.boundingRect().intersects(box))
            area -= sharedArea(hole);
    }
    return area;
}

// A path's bounding box in its own units.
struct PathBox
{
    ClipperLib::cInt left = std::numeric_limits<ClipperLib::cInt>::max();
    ClipperLib::cInt top = std::numeric_limits<ClipperLib::cInt>::max();
    ClipperLib::cInt right = std::numeric_limits<ClipperLib::cInt>::min();
    ClipperLib::cInt bottom = std::numeric_limits<ClipperLib::cInt>::min();

    explicit PathBox(const ClipperHelper::Path& path)
    {
        for (const ClipperLib::IntPoint& p : path) {
            left = std::min(left, p.X);
            top = std::min(top, p.Y);
            right = std::max(right, p.X);
            bottom = std::max(bottom, p.Y);
        }
    }
    bool meets(const PathBox& other) const
    {
        return left <= other.right && other.left <= right && top <= other.bottom && other.top <= bottom;
    }
};

void appendContours(const ClipperHelper::PolyNode& node, ClipperHelper::Paths& paths)
{
    paths.push_back(node.Contour);
    for (const ClipperHelper::PolyNode* child : node.Childs)
        appendContours(*child, paths);
}

// The outline cut to the rectangle, each of its pieces less the holes (given with their boxes) that meet
// the piece's box: a piece no hole meets comes as the cut made it.
QList<ShapeWithHoles> cutOutline(const ClipperHelper::Paths& outline, const ClipperHelper::Paths& rect,
                                 const ClipperHelper::Paths& holes, const std::vector<PathBox>& holeBoxes,
                                 const QSize& imageSize)
{
    ClipperLib::PolyTree cut;
    ClipperHelper::calculatePathIntersection(outline, rect, cut);
    QList<ShapeWithHoles> shapes;
    for (ClipperHelper::PolyNode* piece : cut.Childs) {
        const PathBox box(piece->Contour);
        ClipperHelper::Paths meeting;
        for (size_t h = 0; h < holes.size(); ++h) {
            if (box.meets(holeBoxes[h]))
                meeting.push_back(holes[h]);
        }
        if (meeting.empty()) {
            shapes += ClipperHelper::polyNodesToShapeList({piece}, imageSize);
            continue;
        }
        ClipperHelper::Paths subject;
        appendContours(*piece, subject);
        ClipperLib::PolyTree rest;
        ClipperHelper::calculatePathDifference(subject, meeting, rest);
        shapes += ClipperHelper::polyTreeToShapeList(rest, imageSize);
    }
    return shapes;
}

// Where a hole is against a rectangle of kept points: inside it short of its border, crossing (or
// touching) the border, or outside it.
enum class HolePlace
{
    Inside,
    Crossing,
    Outside
};

HolePlace holePlace(const QRect& hole, const QRect& area)
{
    if (!hole.intersects(area))
        return HolePlace::Outside;
    if (hole.left() > area.left() && hole.right() < area.right() && hole.top() > area.top()
        && hole.bottom() < area.bottom())
        return HolePlace::Inside;
    return HolePlace::Crossing;
}

// The holes that lie inside the area, each given to the piece of the cut outline that holds it: the
// only piece whose box holds the hole's, or of several such the one whose outline holds the hole's first
// point not on it. The pieces come back with their holes.
void giveHolesToPieces(QList<ShapeWithHoles>& pieces, const QList<GPolygon>& holes, const IAbortCheck* abortCheck)
{
    if (holes.isEmpty() || pieces.isEmpty())
        return;
    std::vector<QList<GPolygon>> given(size_t(pieces.size()));
    if (pieces.size() == 1) {
        given[0] = holes;
    } else {
        QList<QRect> boxes;
        QRect area;
        for (const ShapeWithHoles& piece : std::as_const(pieces)) {
            boxes.append(piece.polygon().boundingRect());
            area |= boxes.last();
        }
        const BoxGrid grid(area, boxes);
        std::vector<std::unique_ptr<EdgeRows>> outlines(size_t(pieces.size()));
        const auto holds = [&](int piece, const GPolygon& hole) {
            std::unique_ptr<EdgeRows>& outline = outlines[size_t(piece)];
            if (!outline)
                outline = std::make_unique<EdgeRows>(pieces.at(piece).polygon());
            for (const QPoint& point : hole) {
                const int answer = outline->clipperPointInPolygon(point);
                if (answer != -1)
                    return answer == 1;
            }
            return false;
        };
        for (qsizetype h = 0; h < holes.size(); ++h) {
            if (h % kCheckEvery == 0)
                throwIfAborted(abortCheck);
            const GPolygon& hole = holes.at(h);
            const QRect box = hole.boundingRect();
            std::vector<int> candidates = grid.candidates(box);
            candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                            [&](int piece) { return !boxes.at(piece).contains(box); }),
                             candidates.end());
            if (candidates.empty())
                continue;
            int owner = candidates.front();
            if (candidates.size() > 1) {
                const auto holder = std::find_if(candidates.begin(), candidates.end(),
                                                 [&](int piece) { return holds(piece, hole); });
                if (holder != candidates.end())
                    owner = *holder;
            }
            given[size_t(owner)].append(hole);
        }
    }
    throwIfAborted(abortCheck);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (given[size_t(i)].isEmpty())
            continue;
        const ShapeWithHoles& piece = pieces.at(i);
        pieces[i] = ShapeWithHoles(piece.polygon(), piece.holeList() + given[size_t(i)], piece.imageSize());
    }
}

} // namespace

QList<PolyShape> PolygonsToShapes::merge(const QList<PolygonList*>& polygonLists, int pixelSize,
                                         const IAbortCheck* abortCheck)
{
    throwIfAborted(abortCheck);
    const QList<QList<GPolygon>> polygons = uvToIntegerCoordinates(polygonLists, abortCheck);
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

    std::vector<QList<PolygonSubList>> taken(size_t(merged.size()));
    for (qsizetype i = 0; i < merged.size(); ++i) {
        if (i % kCheckEvery == 0)
            throwIfAborted(abortCheck);
        taken[size_t(i)] = findShapePolygons(merged.at(i), polygons, polygonLists, abortCheck, int(i));
        markPolygonsAsAssigned(taken[size_t(i)]);
    }
    settleContestedPolygons(merged, polygons, polygonLists, taken, abortCheck);

    QList<PolyShape> result;
    result.reserve(merged.size());
    for (qsizetype i = 0; i < merged.size(); ++i) {
        ShapeWithHoles& shape = merged[i];
        shape.sortPolygons();
        result.append(PolyShape(shape, taken[size_t(i)]));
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
    const ClipperHelper::Paths rect{{ClipperLib::IntPoint(left, top), ClipperLib::IntPoint(right, top),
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
        // A cut costs what crosses the border: a hole inside the area stays as it is and one outside it
        // goes, so Clipper sees the outline and the few holes the border crosses, not the thousands of a
        // lattice's.
        QList<GPolygon> inside;
        ClipperHelper::Paths crossing;
        std::vector<PathBox> crossingBoxes;
        const QList<GPolygon>& holes = shape.holeList();
        for (qsizetype h = 0; h < holes.size(); ++h) {
            if (h % kCheckEvery == 0)
                throwIfAborted(abortCheck);
            switch (holePlace(holes.at(h).boundingRect(), area)) {
            case HolePlace::Inside:
                inside.append(holes.at(h));
                break;
            case HolePlace::Crossing:
                crossing.emplace_back();
                ClipperHelper::polygon2Path(holes.at(h).makeClockwise(), crossing.back(), scale);
                crossingBoxes.emplace_back(crossing.back());
                break;
            case HolePlace::Outside:
                break;
            }
        }
        ClipperHelper::Paths outline(1);
        ClipperHelper::polygon2Path(shape.polygon().makeClockwise(), outline[0], scale);
        const IAbortCheck* longCall = ClipperHelper::checkForLongCall(outline, abortCheck);
        if (!longCall)
            longCall = ClipperHelper::checkForLongCall(crossing, abortCheck);
        QList<ShapeWithHoles> pieces = callStoppable(
            longCall, [outline = std::move(outline), rect, crossing = std::move(crossing),
                       crossingBoxes = std::move(crossingBoxes), imageSize = shape.imageSize()] {
                return cutOutline(outline, rect, crossing, crossingBoxes, imageSize);
            });
        giveHolesToPieces(pieces, inside, abortCheck);
        result += pieces;
    }
    return result;
}

QList<QList<GPolygon>> PolygonsToShapes::uvToIntegerCoordinates(const QList<PolygonList*>& polygonLists)
{
    return uvToIntegerCoordinates(polygonLists, nullptr);
}

QList<QList<GPolygon>> PolygonsToShapes::uvToIntegerCoordinates(const QList<PolygonList*>& polygonLists,
                                                                const IAbortCheck* abortCheck)
{
    QList<QList<GPolygon>> result;
    result.reserve(polygonLists.size());
    for (PolygonList* list : polygonLists) {
        QList<GPolygon> polygons = list->pixelPolygons(gridSize(), abortCheck);
        for (qsizetype i = 0; i < polygons.size(); ++i) {
            if (i % kCheckEvery == 0)
                throwIfAborted(abortCheck);
            polygons[i] = polygons.at(i).makeClockwise();
        }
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
    mProbes.clear();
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
    mProbes.append(QList<Probe>(polygons.size()));
}

void PolygonsToShapes::clearAssignedPolygons(int reserve)
{
    mAssigned.clear();
    mAssigned.reserve(reserve);
    mContested.clear();
    for (QList<Probe>& probes : mProbes) {
        for (Probe& probe : probes)
            probe.claimedBy = -1;
    }
}

const PolygonsToShapes::Probe& PolygonsToShapes::probe(qsizetype list, qsizetype index, const GPolygon& polygon)
{
    Probe& probe = mProbes[list][index];
    if (probe.state == Probe::Unknown) {
        const std::optional<QPoint> point = deepPoint(polygon);
        probe.state = point ? Probe::Deep : Probe::Shallow;
        probe.point = point.value_or(QPoint());
    }
    return probe;
}

QList<PolygonSubList> PolygonsToShapes::findShapePolygons(const ShapeWithHoles& shape,
                                                          const QList<QList<GPolygon>>& polygons,
                                                          const QList<PolygonList*>& polygonLists,
                                                          const IAbortCheck* abortCheck, int shapeIndex)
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
            if (!shapeRect.intersects(rects.at(j)))
                continue;
            // UV write-back moves a polygon's current coordinates, so a polygon may move with one
            // shape only: the first that claims it, or of the shapes that take a shallow polygon the
            // one settleContestedPolygons chooses.
            const bool assigned = mAssigned.contains({polygonLists.at(i), int(j)});
            const Probe& probed = probe(i, j, list.at(j));
            if (probed.state == Probe::Deep) {
                if (!assigned && grown.containsPoint(probed.point))
                    indices.append(int(j));
                continue;
            }
            if (!grown.contains(list.at(j)))
                continue;
            if (!assigned) {
                indices.append(int(j));
                mProbes[i][j].claimedBy = shapeIndex;
            } else if (shapeIndex >= 0 && probed.claimedBy >= 0) {
                mContested[{int(i), int(j)}].push_back(shapeIndex);
            }
        }
        if (!indices.isEmpty())
            result.append(PolygonSubList(polygonLists.at(i), indices));
    }
    return result;
}

void PolygonsToShapes::settleContestedPolygons(const ShapeList& shapes, const QList<QList<GPolygon>>& polygons,
                                               const QList<PolygonList*>& polygonLists,
                                               std::vector<QList<PolygonSubList>>& taken, const IAbortCheck* abortCheck)
{
    qsizetype settled = 0;
    for (const auto& [key, others] : mContested) {
        if (settled++ % kCheckEvery == 0)
            throwIfAborted(abortCheck);
        const auto [list, index] = key;
        const GPolygon& polygon = polygons.at(list).at(index);
        const int first = mProbes.at(list).at(index).claimedBy;
        int best = first;
        double bestArea = overlapArea(polygon, shapes.at(first));
        for (const int other : others) {
            const double area = overlapArea(polygon, shapes.at(other));
            if (area > bestArea) {
                best = other;
                bestArea = area;
            }
        }
        if (best == first)
            continue;
        mProbes[list][index].claimedBy = best;
        PolygonList* const owner = polygonLists.at(list);
        // Out of the first shape's lists...
        QList<PolygonSubList>& from = taken[size_t(first)];
        for (qsizetype k = 0; k < from.size(); ++k) {
            if (from.at(k).polygonList() != owner)
                continue;
            QList<int> indices = from.at(k).polygonIndices();
            indices.removeOne(index);
            if (indices.isEmpty())
                from.removeAt(k);
            else
                from[k] = PolygonSubList(owner, indices);
            break;
        }
        // ...into the chosen shape's, whose lists and indices run in the order of the set's.
        QList<PolygonSubList>& to = taken[size_t(best)];
        qsizetype k = 0;
        while (k < to.size() && polygonLists.indexOf(to.at(k).polygonList()) < list)
            ++k;
        if (k < to.size() && to.at(k).polygonList() == owner) {
            QList<int> indices = to.at(k).polygonIndices();
            indices.insert(std::lower_bound(indices.cbegin(), indices.cend(), index), index);
            to[k] = PolygonSubList(owner, indices);
        } else {
            to.insert(k, PolygonSubList(owner, {index}));
        }
    }
    mContested.clear();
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
