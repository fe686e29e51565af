#include "geometry/PolyMerger.h"

#include "geometry/BoxGrid.h"
#include "geometry/ClipperHelper.h"
#include "geometry/EdgeRows.h"
#include "geometry/LineHelper.h"
#include "geometry/SortInSteps.h"
#include "geometry/StepCounter.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/core/StoppableCall.h"

#include <QHash>
#include <QRect>
#include <QSet>

#include <algorithm>
#include <memory>
#include <numeric>
#include <vector>

namespace vx {

namespace {

// Polygons (or holes) handled between two questions to the abort check: a few milliseconds of work.
constexpr qsizetype kCheckEvery = 1024;
// Edges followed or cancelled between two questions to the abort check: an outline of a union of many
// holes may run through millions of them.
constexpr size_t kEdgesPerCheck = 8192;
// Pairs of edges that the searches for crossings and stalks compare between two questions to the abort
// check; a polygon of more runs as a stoppable call of its own.
constexpr qint64 kEdgePairsPerCheck = qint64(1) << 20;

struct Edge
{
    QPoint from;
    QPoint to;
    // The face the edge comes from.
    int face;
};

// Whether none of the area of `inner` lies outside `outer`: the rare answer for a polygon all of whose
// points lie on the outline of another, which no point of its own decides.
bool areaLiesInside(const GPolygon& outer, const GPolygon& inner)
{
    ClipperHelper::Paths subject(1);
    ClipperHelper::Paths clip(1);
    ClipperHelper::polygon2Path(inner.makeClockwise(), subject[0], 1);
    ClipperHelper::polygon2Path(outer.makeClockwise(), clip[0], 1);
    ClipperHelper::Paths outside;
    ClipperHelper::calculatePathDifference(subject, clip, outside);
    return std::all_of(outside.begin(), outside.end(),
                       [](const ClipperHelper::Path& path) { return ClipperLib::Area(path) == 0; });
}

// contains(O, H) of the merger: the area of H lies inside O. The first point of H that lies off O's
// outline decides (ClipperLib::PointInPolygon's answer); a point on the outline decides nothing, as
// where an island in a hole touches the hole's outline at a corner. `answer` gives the answer for a
// point, `outerBox` is O's bounding rectangle: a point outside it is outside O.
template <typename PointAnswer>
bool holdsArea(const GPolygon& outer, const QRect& outerBox, const GPolygon& inner, const QRect& innerBox,
               PointAnswer answer)
{
    if (inner.isEmpty() || !outerBox.intersects(innerBox))
        return false;
    for (const QPoint& p : inner) {
        if (!outerBox.contains(p))
            return false;
        const int at = answer(p);
        if (at != -1)
            return at == 1;
    }
    return areaLiesInside(outer, inner);
}

bool containsWithBox(const GPolygon& outer, const QRect& outerBox, const GPolygon& inner)
{
    // Converted once a point needs it: most polygons are told apart by their boxes.
    ClipperHelper::Path path;
    return holdsArea(outer, outerBox, inner, inner.boundingRect(), [&](const QPoint& p) {
        if (path.empty())
            ClipperHelper::polygon2Path(outer, path, 1);
        return ClipperLib::PointInPolygon(ClipperLib::IntPoint(p.x(), p.y()), path);
    });
}

// contains(O, H) for one outer polygon O asked about many polygons H: O's box is taken once, and a
// long O is asked through rows of its edges (the same answers as ClipperLib::PointInPolygon).
class OutlineTest
{
public:
    explicit OutlineTest(const GPolygon& outline)
        : mOutline(outline)
        , mBox(outline.boundingRect())
    {
    }

    const GPolygon& polygon() const { return mOutline; }
    const QRect& box() const { return mBox; }

    bool contains(const GPolygon& inner, const QRect& innerBox) const
    {
        return holdsArea(mOutline, mBox, inner, innerBox, [this](const QPoint& p) { return pointAnswer(p); });
    }

    // Whether all of inner lies inside: no point of it outside. Where inner is joined of islands that
    // touch at a point, one point inside says nothing of the others, which may lie in another hole.
    bool holdsWhole(const GPolygon& inner, const QRect& innerBox) const
    {
        if (inner.isEmpty() || !mBox.contains(innerBox))
            return false;
        bool inside = false;
        for (const QPoint& p : inner) {
            const int at = pointAnswer(p);
            if (at == 0)
                return false;
            inside = inside || at == 1;
        }
        return inside || areaLiesInside(mOutline, inner);
    }

    // Whether some of inner's area lies inside: a point of it does, or all of its points lie on the
    // outline and its area inside.
    bool holdsSome(const GPolygon& inner, const QRect& innerBox) const
    {
        if (inner.isEmpty() || !mBox.intersects(innerBox))
            return false;
        bool allOnOutline = true;
        for (const QPoint& p : inner) {
            if (!mBox.contains(p)) {
                allOnOutline = false;
                continue;
            }
            const int at = pointAnswer(p);
            if (at == 1)
                return true;
            allOnOutline = allOnOutline && at == -1;
        }
        return allOnOutline && areaLiesInside(mOutline, inner);
    }

private:
    int pointAnswer(const QPoint& p) const
    {
        if (mOutline.size() < kRowsFrom) {
            if (mPath.empty())
                ClipperHelper::polygon2Path(mOutline, mPath, 1);
            return ClipperLib::PointInPolygon(ClipperLib::IntPoint(p.x(), p.y()), mPath);
        }
        if (!mRows)
            mRows = std::make_unique<EdgeRows>(mOutline);
        return mRows->clipperPointInPolygon(p);
    }

    // Outlines shorter than this are asked directly.
    static constexpr qsizetype kRowsFrom = 64;
    GPolygon mOutline;
    QRect mBox;
    mutable ClipperHelper::Path mPath;
    mutable std::unique_ptr<EdgeRows> mRows;
};

// Sets of faces, joined one pair at a time (union-find with path halving); a set is named by its
// smallest face.
class FaceSets
{
public:
    explicit FaceSets(size_t faces)
        : mParent(faces)
    {
        std::iota(mParent.begin(), mParent.end(), 0);
    }

    int find(int face)
    {
        while (mParent[size_t(face)] != face) {
            mParent[size_t(face)] = mParent[size_t(mParent[size_t(face)])];
            face = mParent[size_t(face)];
        }
        return face;
    }

    void join(int a, int b)
    {
        a = find(a);
        b = find(b);
        if (a != b)
            mParent[size_t(std::max(a, b))] = std::min(a, b);
    }

private:
    std::vector<int> mParent;
};

// Directed edges left after cancelling each edge against one running the other way. The net number
// of edges between two points does not depend on the order in which they cancel, so instead of a
// hash table of edges this sorts undirected keys and keeps |forward - backward| copies of the dominant
// direction (zero-length edges cancel in pairs). The faces of two edges that cancel are joined: what is
// left of a set of faces bounds exactly the area the faces cover, as often as they cover it.
std::vector<Edge> uncancelledEdges(const QList<GPolygon>& polygons, const std::vector<int>& faceOf, FaceSets& faces,
                                   const IAbortCheck* abortCheck)
{
    struct Keyed
    {
        QPoint low;
        QPoint high;
        int direction; // +1: low -> high, -1: high -> low, 0: zero length
        int face;
    };
    std::vector<Keyed> keyed;
    qsizetype total = 0;
    for (const GPolygon& polygon : polygons)
        total += polygon.size();
    keyed.reserve(size_t(total));
    StepCounter steps(abortCheck, kEdgesPerCheck);
    for (qsizetype k = 0; k < polygons.size(); ++k) {
        const GPolygon& polygon = polygons.at(k);
        const int face = faceOf.empty() ? int(k) : faceOf[size_t(k)];
        const qsizetype n = polygon.size();
        steps.count(size_t(n) + 1);
        for (qsizetype i = 1; i <= n; ++i) {
            const QPoint& a = polygon.at(i - 1);
            const QPoint& b = polygon.at(i % n);
            if (a == b)
                keyed.push_back({a, b, 0, face});
            else if (a < b)
                keyed.push_back({a, b, 1, face});
            else
                keyed.push_back({b, a, -1, face});
        }
    }
    sortInSteps(
        keyed, [](const Keyed& x, const Keyed& y) { return x.low < y.low || (x.low == y.low && x.high < y.high); },
        abortCheck);

    std::vector<Edge> edges;
    // Grown at once rather than by doubling, which would copy millions of edges between two questions.
    edges.reserve(keyed.size());
    for (size_t i = 0; i < keyed.size();) {
        size_t j = i;
        while (j < keyed.size() && keyed[j].low == keyed[i].low && keyed[j].high == keyed[i].high)
            ++j;
        steps.count(j - i);
        // The edges of one direction in turn: each forward edge cancels against a backward one while
        // both last, the rest stay with their faces.
        const auto next = [&](size_t from, int direction) {
            while (from < j && keyed[from].direction != direction)
                ++from;
            return from;
        };
        size_t forward = next(i, 1);
        size_t backward = next(i, -1);
        for (; forward < j && backward < j; forward = next(forward + 1, 1), backward = next(backward + 1, -1))
            faces.join(keyed[forward].face, keyed[backward].face);
        const Keyed& k = keyed[i];
        size_t zeroLength = 0;
        for (size_t z = next(i, 0); z < j; z = next(z + 1, 0))
            ++zeroLength;
        if (zeroLength % 2 == 1)
            edges.push_back({k.low, k.low, keyed[next(i, 0)].face});
        for (; forward < j; forward = next(forward + 1, 1))
            edges.push_back({k.low, k.high, keyed[forward].face});
        for (; backward < j; backward = next(backward + 1, -1))
            edges.push_back({k.high, k.low, keyed[backward].face});
        i = j;
    }
    return edges;
}

// A clockwise polygon meeting a hole at a vertex is joined with it when the hole is one of its own
// (Clipper lists such holes before or after their outer polygon; joined, the hole becomes a keyhole of
// the outline) or when the polygon is an island inside the hole (the keyhole hole leaves the island
// out). A polygon that meets the hole only where the hole touches the rim of another shape must stay
// apart: joined, its area would turn into part of a hole and the hole would be filled. Inside means by
// area: the vertex the two share decides nothing. An island lies in the hole only when all of it does: two
// islands of two holes that meet at a corner touch there and are joined first at times, and the pair lies
// in neither hole.
bool joinsHole(const GPolygon& polygon, const GPolygon& hole)
{
    return containsWithBox(polygon, polygon.boundingRect(), hole)
           || OutlineTest(hole).holdsWhole(polygon, polygon.boundingRect());
}

// Whether the areas of two clockwise polygons lie apart, their outlines meeting at points alone. One
// inside the other lies in a hole of it, which the merge may not have joined with it yet: joined with the
// outline directly, its area would be covered twice, open by the odd-even rule.
bool areasApart(const GPolygon& a, const GPolygon& b)
{
    const QRect boxA = a.boundingRect();
    const QRect boxB = b.boundingRect();
    // Boxes that share a line at most: no point of either lies inside the other.
    if (std::min(boxA.right(), boxB.right()) <= std::max(boxA.left(), boxB.left())
        || std::min(boxA.bottom(), boxB.bottom()) <= std::max(boxA.top(), boxB.top()))
        return true;
    return !OutlineTest(b).holdsSome(a, boxA) && !OutlineTest(a).holdsSome(b, boxB);
}

// Whether two polygons that share a point are joined into one: two holes never.
bool joinAtPoint(const GPolygon& a, const GPolygon& b)
{
    const bool aClockwise = a.isClockwise();
    const bool bClockwise = b.isClockwise();
    if (aClockwise && bClockwise)
        return areasApart(a, b);
    if (aClockwise)
        return joinsHole(a, b);
    return bClockwise && joinsHole(b, a);
}

bool pointBefore(const QPoint& a, const QPoint& b)
{
    return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y());
}

// The points that occur in two polygons or more, sorted by pointBefore; a union with many holes has
// millions of points, so the sort asks the abort check between its steps.
std::vector<QPoint> pointsOfSeveralPolygons(const QList<GPolygon>& polygons, const IAbortCheck* abortCheck)
{
    std::vector<std::pair<QPoint, int>> all;
    qsizetype total = 0;
    for (const GPolygon& polygon : polygons)
        total += polygon.size();
    all.reserve(size_t(total));
    for (qsizetype i = 0; i < polygons.size(); ++i) {
        if (i % kCheckEvery == 0)
            throwIfAborted(abortCheck);
        for (const QPoint& p : polygons.at(i))
            all.emplace_back(p, int(i));
    }
    sortInSteps(
        all,
        [](const std::pair<QPoint, int>& a, const std::pair<QPoint, int>& b) {
            return pointBefore(a.first, b.first) || (a.first == b.first && a.second < b.second);
        },
        abortCheck);
    std::vector<QPoint> shared;
    for (size_t k = 1; k < all.size(); ++k) {
        if (all[k].first == all[k - 1].first && all[k].second != all[k - 1].second
            && (shared.empty() || shared.back() != all[k].first))
            shared.push_back(all[k].first);
    }
    return shared;
}

// The points of the polygon from its first smallest point on: copies that start elsewhere come out the
// same unless their smallest point occurs more than once, where a copy may be missed (and is merged
// like any other polygon).
QList<QPoint> fromSmallestPoint(const GPolygon& polygon)
{
    const auto smallest = std::min_element(polygon.begin(), polygon.end(),
                                           [](const QPoint& a, const QPoint& b) { return a < b; });
    QList<QPoint> points;
    points.reserve(polygon.size());
    points.append(smallest, polygon.end());
    points.append(polygon.begin(), smallest);
    return points;
}

} // namespace

QList<GPolygon> PolyMerger::withoutCopies(const QList<GPolygon>& polygons, const IAbortCheck* abortCheck)
{
    QList<GPolygon> distinct;
    QSet<QList<QPoint>> seen;
    seen.reserve(polygons.size());
    for (qsizetype i = 0; i < polygons.size(); ++i) {
        if (i % kCheckEvery == 0)
            throwIfAborted(abortCheck);
        const GPolygon& polygon = polygons.at(i);
        const qsizetype before = seen.size();
        seen.insert(fromSmallestPoint(polygon));
        if (seen.size() > before)
            distinct.append(polygon);
    }
    return distinct;
}

ShapeList PolyMerger::run(const QList<GPolygon>& input, int pixelSize, const IAbortCheck* abortCheck)
{
    // Stacked copies of a face add nothing to the union but cost Clipper time that grows with the square
    // of the edges lying on one another.
    const QList<GPolygon> polygons = withoutCopies(input, abortCheck);
    std::vector<int> placeholderFaces;
    const QList<GPolygon> placeholders = placeholdersForCollapsedPolygons(polygons, pixelSize, abortCheck,
                                                                          &placeholderFaces);
    std::vector<int> faceOf;
    const QList<GPolygon> cleaned = ClipperHelper::removeSelfIntersections(polygons, abortCheck, &faceOf);
    throwIfAborted(abortCheck);
    MeshOutlines fused = meshOutlines(cleaned, faceOf, abortCheck);
    // The placeholders of a face are one shape of the union: the placeholder of a thin C or of a thin
    // ring with a slit is an outline and a hole, and a hole united apart from its outline would be lost.
    // They are not added to the face's patch, whose outlines may be many: a shape is never split among
    // the groups of a large union, so that would leave one Clipper call with every placeholder of a
    // dense mesh.
    for (qsizetype i = 0; i < placeholders.size(); ++i) {
        if (i % kCheckEvery == 0)
            throwIfAborted(abortCheck);
        if (i == 0 || placeholderFaces[size_t(i)] != placeholderFaces[size_t(i - 1)])
            ++fused.patchCount;
        fused.polygons.append(placeholders.at(i));
        fused.patchOf.push_back(fused.patchCount - 1);
    }
    throwIfAborted(abortCheck);
    const QList<GPolygon> united = ClipperHelper::mergeAndSimplifyPolygons(fused.polygons, fused.patchOf, abortCheck);
    throwIfAborted(abortCheck);
    const QList<GPolygon> joined = mergeConnectedPolygons(united, abortCheck);
    QList<ShapeWithHoles> shapes;
    QList<GPolygon> holes;
    collectShapesAndHoles(joined, shapes, holes, abortCheck);
    assignHolesToShapes(shapes, holes, abortCheck);
    return ShapeList(shapes);
}

QList<GPolygon> PolyMerger::placeholdersForCollapsedPolygons(const QList<GPolygon>& polygons, int pixelSize,
                                                             const IAbortCheck* abortCheck, std::vector<int>* sources)
{
    if (sources)
        sources->clear();
    // The doubled area of one texel.
    const qint64 minimumAreaTimes2 = 2 * qint64(pixelSize) * pixelSize;
    const double toTexels = 1.0 / pixelSize;
    QList<GPolygon> placeholders;
    qint64 pairs = 0;
    for (qsizetype i = 0; i < polygons.size(); ++i) {
        const GPolygon& polygon = polygons.at(i);
        // The searches below compare every edge with every other.
        const qint64 edgePairs = qint64(polygon.size()) * polygon.size();
        pairs += edgePairs;
        if (i % kCheckEvery == 0 || pairs > kEdgePairsPerCheck) {
            throwIfAborted(abortCheck);
            pairs = 0;
        }
        const IAbortCheck* longCall = edgePairs > kEdgePairsPerCheck ? abortCheck : nullptr;
        // Never passed by the program; nothing to keep alive.
        if (polygon.isEmpty())
            continue;
        const qint64 areaTimes2 = polygon.areaTimes2();
        if (areaTimes2 != 0) {
            bool collapsed = areaTimes2 < minimumAreaTimes2;
            if (!collapsed) {
                // At texel resolution the polygon may fold over or vanish although its grid area is
                // large enough; the union would then lose faces the packer must still cover.
                collapsed = callStoppable(longCall, [texels = polygon * toTexels] {
                    return texels.areaTimes2() <= 0 || texels.isSelfIntersecting();
                });
            }
            if (collapsed)
                placeholders += ClipperHelper::offsetPolygon(polygon, pixelSize, 2);
        }
        const QPoint first = polygon.first();
        const bool singlePoint = std::all_of(polygon.begin(), polygon.end(),
                                             [&](const QPoint& p) { return p == first; });
        if (singlePoint)
            placeholders.append(LineHelper::expandPoint(first, pixelSize));
        else
            placeholders += callStoppable(longCall,
                                          [polygon, pixelSize] { return stalkPlaceholders(polygon, pixelSize); });
        if (sources)
            sources->resize(size_t(placeholders.size()), int(i));
    }
    return placeholders;
}

QList<GPolygon> stalkPlaceholders(const GPolygon& polygon, int pixelSize)
{
    QList<GPolygon> placeholders;
    for (const QLine& stalk : polygon.findStalks())
        placeholders.append(LineHelper::expandLine(stalk, pixelSize));
    return placeholders;
}

// Faces of a consistently oriented mesh run along a shared edge in opposite directions, so cancelling
// those pairs leaves exactly the boundary of each connected patch; chaining the rest gives the patch
// outlines (clockwise) and the outlines of their holes (counter-clockwise) without any Clipper work.
QList<GPolygon> PolyMerger::mergeMeshPolygons(const QList<GPolygon>& polygons, const IAbortCheck* abortCheck)
{
    return meshOutlines(polygons, {}, abortCheck).polygons;
}

PolyMerger::MeshOutlines PolyMerger::meshOutlines(const QList<GPolygon>& polygons, const std::vector<int>& faceOf,
                                                  const IAbortCheck* abortCheck)
{
    const int faceCount = faceOf.empty() ? int(polygons.size()) : *std::max_element(faceOf.begin(), faceOf.end()) + 1;
    FaceSets faces{size_t(faceCount)};
    std::vector<Edge> edges = uncancelledEdges(polygons, faceOf, faces, abortCheck);
    throwIfAborted(abortCheck);
    // Of several edges leaving one point the one with the greatest end point is followed first.
    sortInSteps(
        edges, [](const Edge& a, const Edge& b) { return a.from < b.from || (a.from == b.from && b.to < a.to); },
        abortCheck);
    // Groups of edges with one start point: their start point, first index, and a cursor to the next
    // unused edge. Start points are sorted, so a lookup is a binary search.
    struct Group
    {
        QPoint from;
        size_t next;
        size_t end;
    };
    std::vector<Group> groups;
    StepCounter steps(abortCheck, kEdgesPerCheck);
    for (size_t i = 0; i < edges.size(); ++i) {
        steps.count();
        if (groups.empty() || groups.back().from != edges[i].from)
            groups.push_back({edges[i].from, i, i});
        groups.back().end = i + 1;
    }
    const auto groupOf = [&groups](const QPoint& p) -> Group* {
        auto it = std::lower_bound(groups.begin(), groups.end(), p,
                                   [](const Group& g, const QPoint& q) { return g.from < q; });
        return (it != groups.end() && it->from == p) ? &*it : nullptr;
    };

    throwIfAborted(abortCheck);
    MeshOutlines result;
    // For each outline, a face of the set it bounds.
    std::vector<int> faceOfOutline;
    size_t firstGroup = 0;
    for (;;) {
        while (firstGroup < groups.size() && groups[firstGroup].next == groups[firstGroup].end)
            ++firstGroup;
        if (firstGroup == groups.size())
            break;
        const QPoint start = groups[firstGroup].from;
        QPoint current = start;
        GPolygon polygon;
        const int face = edges[groups[firstGroup].next].face;
        while (true) {
            // Counted by edge, not by outline: one outline may take most of them.
            steps.count();
            Group* group = groupOf(current);
            if (!group || group->next == group->end)
                break;
            polygon.append(current);
            const Edge& edge = edges[group->next++];
            // An outline that passes from the edges of one set of faces to those of another at a point
            // they share bounds both sets.
            faces.join(face, edge.face);
            current = edge.to;
            if (current == start)
                break;
        }
        if (polygon.size() >= 3) {
            result.polygons.append(polygon);
            faceOfOutline.push_back(face);
        }
    }
    std::vector<int> patchOfSet(size_t(faceCount), -1);
    result.patchOf.reserve(faceOfOutline.size());
    for (const int face : faceOfOutline) {
        int& patch = patchOfSet[size_t(faces.find(face))];
        if (patch < 0)
            patch = result.patchCount++;
        result.patchOf.push_back(patch);
    }
    return result;
}

QList<GPolygon> PolyMerger::mergeConnectedPolygons(const QList<GPolygon>& polygons, const IAbortCheck* abortCheck)
{
    // Slot i holds polygon i, or what it was joined into, or nothing once that lies in another slot.
    QList<GPolygon> result;
    result.reserve(polygons.size());
    // Only a point of two polygons or more can make one touch another, so the holders are kept of those
    // alone: a union with many holes has millions of points, next to none of them shared.
    const std::vector<QPoint> shared = pointsOfSeveralPolygons(polygons, abortCheck);
    throwIfAborted(abortCheck);
    const auto sharedIndex = [&shared](const QPoint& p) -> qsizetype {
        const auto it = std::lower_bound(shared.begin(), shared.end(), p, pointBefore);
        return it != shared.end() && *it == p ? qsizetype(it - shared.begin()) : -1;
    };
    // For each shared point the slots of the earlier polygons that hold it; a slot joined into another
    // leads there (union-find with path halving). Every polygon a point has met is asked, not only the
    // last: where holes, their islands and an outline meet at one point, an island may join only one of
    // them.
    std::vector<std::vector<int>> holders(shared.size());
    std::vector<int> joinedInto(size_t(polygons.size()));
    std::iota(joinedInto.begin(), joinedInto.end(), 0);
    const auto slotOf = [&joinedInto](int slot) {
        while (joinedInto[size_t(slot)] != slot) {
            joinedInto[size_t(slot)] = joinedInto[size_t(joinedInto[size_t(slot)])];
            slot = joinedInto[size_t(slot)];
        }
        return slot;
    };
    QList<std::pair<QPoint, int>> touches;
    std::vector<qsizetype> sharedPoints;
    for (qsizetype i = 0; i < polygons.size(); ++i) {
        if (i % kCheckEvery == 0)
            throwIfAborted(abortCheck);
        const GPolygon& polygon = polygons.at(i);
        touches.clear();
        sharedPoints.clear();
        for (const QPoint& p : polygon) {
            const qsizetype at = sharedIndex(p);
            if (at < 0)
                continue;
            sharedPoints.push_back(at);
            for (const int holder : holders[size_t(at)]) {
                const int k = slotOf(holder);
                const bool known = std::any_of(touches.begin(), touches.end(),
                                               [k](const auto& t) { return t.second == k; });
                if (!known)
                    touches.append({p, k});
            }
        }
        // Each join is judged by what the polygon has grown to: an island joined with an island of another
        // hole lies in neither hole.
        GPolygon merged = polygon;
        int first = -1;
        for (const auto& [p, k] : touches) {
            if (!joinAtPoint(merged, result.at(k)))
                continue;
            merged = mergeConnectedPolygons(merged, result.at(k), p);
            result[k] = GPolygon();
            if (first < 0)
                first = k;
            else
                joinedInto[size_t(k)] = first;
        }
        if (first < 0) {
            result.append(polygon);
        } else {
            // Emptied rather than removed, so that the slots stay valid.
            result.append(GPolygon());
            joinedInto[size_t(i)] = first;
            result[first] = merged;
        }
        for (const qsizetype at : sharedPoints) {
            std::vector<int>& holding = holders[size_t(at)];
            if (holding.empty() || holding.back() != int(i))
                holding.push_back(int(i));
        }
    }
    result.removeIf([](const GPolygon& p) { return p.isEmpty(); });
    return result;
}

GPolygon PolyMerger::mergeConnectedPolygons(const GPolygon& a, const GPolygon& b, const QPoint& p)
{
    const qsizetype ia = a.indexOf(p);
    const qsizetype ib = b.indexOf(p);
    GPolygon result;
    result.reserve(a.size() + b.size());
    result += a.mid(0, ia);
    result += b.mid(ib);
    result += b.mid(0, ib);
    result += a.mid(ia);
    return result;
}

void PolyMerger::collectShapesAndHoles(const QList<GPolygon>& polygons, QList<ShapeWithHoles>& shapes,
                                       QList<GPolygon>& holes, const IAbortCheck* abortCheck)
{
    shapes.reserve(shapes.size() + polygons.size());
    for (qsizetype i = 0; i < polygons.size(); ++i) {
        if (i % kCheckEvery == 0)
            throwIfAborted(abortCheck);
        const GPolygon& polygon = polygons.at(i);
        if (polygon.isClockwise())
            shapes.append(ShapeWithHoles(polygon, {}, QSize(0, 0)));
        else
            holes.append(polygon);
    }
}

void PolyMerger::assignHolesToShapes(QList<ShapeWithHoles>& shapes, const QList<GPolygon>& holes,
                                     const IAbortCheck* abortCheck)
{
    if (holes.isEmpty())
        return;
    // Adding holes leaves the outer polygons alone, so their tests are set up once.
    std::vector<OutlineTest> outlines;
    outlines.reserve(size_t(shapes.size()));
    QList<QRect> boxes;
    boxes.reserve(shapes.size());
    QRect area;
    for (const ShapeWithHoles& shape : std::as_const(shapes)) {
        outlines.emplace_back(shape.polygon());
        boxes.append(outlines.back().box());
        area |= boxes.last();
    }
    const BoxGrid grid(area, boxes);
    std::vector<size_t> candidates;
    qsizetype tried = 0;
    for (qsizetype h = 0; h < holes.size(); ++h) {
        if (h % kCheckEvery == 0)
            throwIfAborted(abortCheck);
        const GPolygon& hole = holes.at(h);
        const QRect holeBox = hole.boundingRect();
        candidates.clear();
        for (const int i : grid.candidates(holeBox)) {
            // A hole in the boxes of many shapes tries each of them.
            if (++tried % kCheckEvery == 0)
                throwIfAborted(abortCheck);
            if (outlines[size_t(i)].contains(hole, holeBox))
                candidates.push_back(size_t(i));
        }
        if (candidates.empty())
            continue;
        // innerShape, with the outlines' tests.
        size_t best = candidates.front();
        for (size_t k = 1; k < candidates.size(); ++k) {
            const OutlineTest& candidate = outlines[candidates[k]];
            if (outlines[best].contains(candidate.polygon(), candidate.box()))
                best = candidates[k];
        }
        shapes[qsizetype(best)].addHole(hole);
    }
}

ShapeWithHoles* PolyMerger::innerShape(const QList<ShapeWithHoles*>& candidates)
{
    ShapeWithHoles* best = candidates.first();
    for (qsizetype i = 1; i < candidates.size(); ++i) {
        if (polygonContainsPolygon(best->polygon(), candidates.at(i)->polygon()))
            best = candidates.at(i);
    }
    return best;
}

bool PolyMerger::polygonContainsPolygon(const GPolygon& outer, const GPolygon& inner)
{
    return containsWithBox(outer, outer.boundingRect(), inner);
}

} // namespace vx
