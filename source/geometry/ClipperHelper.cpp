#include "geometry/ClipperHelper.h"

#include "geometry/PolyMerger.h"
#include "geometry/SortInSteps.h"
#include "geometry/StepCounter.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/core/GDebug.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/core/StoppableCall.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>
#include <unordered_set>

namespace vx {

using namespace ClipperLib;

namespace {

constexpr double kArcTolerance = 0.25;
constexpr double kSquarePixel = double(ClipperHelper::kPixelScale) * ClipperHelper::kPixelScale;

// Division rounding half away from zero; C++ integer division truncates towards zero.
cInt divideRounded(cInt value, cInt divisor)
{
    const cInt half = divisor / 2;
    return value >= 0 ? (value + half) / divisor : (value - half) / divisor;
}

int narrowedCoordinate(cInt value)
{
    if (value > kMaxCoordinate || value < -cInt(kMaxCoordinate)) {
        throw Error(QCoreApplication::translate(
                        "ClipperHelper", "Clipper result coordinate %1 is outside the supported range of -%2 to %2")
                        .arg(QString::number(value), QString::number(kMaxCoordinate)));
    }
    return int(value);
}

ClipperOffset makeOffset(double miterLimit)
{
    return ClipperOffset(miterLimit, kArcTolerance);
}

cInt pixelsToUnits(int pixels)
{
    return cInt(pixels) * ClipperHelper::kPixelScale;
}

void executeDifference(const Paths& subject, const Paths& clip, PolyTree* tree, Paths* paths)
{
    Clipper clipper;
    clipper.AddPaths(subject, ptSubject, true);
    clipper.AddPaths(clip, ptClip, true);
    if (tree)
        clipper.Execute(ctDifference, *tree, pftPositive, pftPositive);
    else
        clipper.Execute(ctDifference, *paths, pftPositive, pftPositive);
}

// Points of a path walked or sorted between two questions to the abort check: a few milliseconds.
constexpr size_t kPointsPerCheck = 16384;

struct IntPointHash
{
    size_t operator()(const IntPoint& p) const noexcept
    {
        return std::hash<cInt>()(p.X) ^ (std::hash<cInt>()(p.Y) * 0x9E3779B97F4A7C15ULL);
    }
};

struct HorizEdge
{
    int left;
    int right;
    int y;
    int path;
};

} // namespace

// ---- Conversions

void ClipperHelper::polygon2Path(const GPolygon& polygon, Path& path, int scale)
{
    path.clear();
    path.reserve(size_t(polygon.size()));
    for (const QPoint& p : polygon)
        path.emplace_back(cInt(p.x()) * scale, cInt(p.y()) * scale);
}

void ClipperHelper::polygonList2Paths(const QList<GPolygon>& polygons, Paths& paths, int scale)
{
    paths.resize(size_t(polygons.size()));
    for (qsizetype i = 0; i < polygons.size(); ++i)
        polygon2Path(polygons.at(i), paths[size_t(i)], scale);
}

GPolygon ClipperHelper::path2Polygon(const Path& path, int scale)
{
    GPolygon polygon;
    polygon.reserve(qsizetype(path.size()));
    for (const IntPoint& p : path)
        polygon.append(
            QPoint(narrowedCoordinate(divideRounded(p.X, scale)), narrowedCoordinate(divideRounded(p.Y, scale))));
    return polygon;
}

QList<GPolygon> ClipperHelper::paths2PolygonList(const Paths& paths, int scale)
{
    QList<GPolygon> polygons;
    polygons.reserve(qsizetype(paths.size()));
    for (const Path& path : paths)
        polygons.append(path2Polygon(path, scale));
    return polygons;
}

QList<ShapeWithHoles> ClipperHelper::polyTreeToShapeList(const PolyTree& tree, const QSize& imageSize)
{
    return polyNodesToShapeList(tree.Childs, imageSize);
}

QList<ShapeWithHoles> ClipperHelper::polyNodesToShapeList(const std::vector<PolyNode*>& nodes, const QSize& imageSize)
{
    QList<ShapeWithHoles> shapes;
    for (const PolyNode* node : nodes) {
        const GPolygon outer = path2Polygon(node->Contour, kPixelScale);
        QList<GPolygon> holes;
        holes.reserve(qsizetype(node->Childs.size()));
        for (const PolyNode* hole : node->Childs) {
            GPolygon holePolygon = path2Polygon(hole->Contour, kPixelScale);
            if (holePolygon.size() >= 3)
                holes.append(holePolygon);
            shapes += polyNodesToShapeList(hole->Childs, imageSize);
        }
        shapes.append(ShapeWithHoles(outer, holes, imageSize));
    }
    return shapes;
}

// ---- Pixel space

void ClipperHelper::createRect(Path& path, int x, int y, int width, int height)
{
    // 64-bit throughout: x + width may exceed 32 bits before scaling, and the scaled values do anyway.
    const cInt left = pixelsToUnits(x);
    const cInt top = pixelsToUnits(y);
    const cInt right = (cInt(x) + width) * kPixelScale;
    const cInt bottom = (cInt(y) + height) * kPixelScale;
    path.clear();
    path.reserve(4);
    path.emplace_back(left, top);
    path.emplace_back(right, top);
    path.emplace_back(right, bottom);
    path.emplace_back(left, bottom);
}

void ClipperHelper::translatePaths(Paths& paths, const IntPoint& offset)
{
    for (Path& path : paths)
        translatePath(path, offset);
}

void ClipperHelper::translatePath(Path& path, const IntPoint& offset)
{
    for (IntPoint& p : path) {
        p.X += offset.X;
        p.Y += offset.Y;
    }
}

double ClipperHelper::areaForPaths(const Paths& paths)
{
    double area = 0.0;
    for (const Path& path : paths)
        area += Area(path);
    return area / kSquarePixel;
}

double ClipperHelper::overlappingArea(const Paths& a, const Paths& b)
{
    Paths intersection;
    calculatePathIntersection(a, b, intersection);
    return areaForPaths(intersection);
}

QRect ClipperHelper::AABB(const Path& path)
{
    if (path.empty())
        return QRect(0, 0, 0, 0);
    double minX = double(path.front().X);
    double maxX = minX;
    double minY = double(path.front().Y);
    double maxY = minY;
    for (const IntPoint& p : path) {
        minX = std::min(minX, double(p.X));
        maxX = std::max(maxX, double(p.X));
        minY = std::min(minY, double(p.Y));
        maxY = std::max(maxY, double(p.Y));
    }
    // The extent is measured from the exact minimum, not from the floored one.
    return QRect(int(std::floor(minX / kPixelScale)), int(std::floor(minY / kPixelScale)),
                 int(std::ceil((maxX - minX) / kPixelScale)), int(std::ceil((maxY - minY) / kPixelScale)));
}

QRect ClipperHelper::AABB(const Paths& paths)
{
    if (paths.empty())
        return QRect(0, 0, 0, 0);
    QRect box = AABB(paths.front());
    for (size_t i = 1; i < paths.size(); ++i) {
        const QRect next = AABB(paths[i]);
        if (!next.isNull())
            box |= next;
    }
    return box;
}

void ClipperHelper::roundToScaleFactor(Paths& paths)
{
    for (Path& path : paths) {
        for (IntPoint& p : path) {
            p.X = divideRounded(p.X, kPixelScale) * kPixelScale;
            p.Y = divideRounded(p.Y, kPixelScale) * kPixelScale;
        }
    }
}

int ClipperHelper::vertexCount(const Paths& paths)
{
    size_t count = 0;
    for (const Path& path : paths)
        count += path.size();
    return int(count);
}

const IAbortCheck* ClipperHelper::checkForLongCall(const Paths& paths, const IAbortCheck* abortCheck)
{
    return abortCheck && vertexCount(paths) >= kStoppableVertices ? abortCheck : nullptr;
}

void ClipperHelper::makeClockwise(Path& path)
{
    if (!Orientation(path))
        ReversePath(path);
}

// ---- Offsets and booleans

void ClipperHelper::offsetPath(const Path& path, Paths& result, int pixels, JoinType joinType, double miterLimit)
{
    if (pixels == 0) {
        result = Paths{path};
        return;
    }
    ClipperOffset offset = makeOffset(miterLimit);
    offset.AddPath(path, joinType, etClosedPolygon);
    offset.Execute(result, double(pixelsToUnits(pixels)));
}

void ClipperHelper::offsetPaths(const Paths& paths, Paths& result, int pixels, JoinType joinType, double miterLimit)
{
    if (pixels == 0) {
        result = paths;
        return;
    }
    ClipperOffset offset = makeOffset(miterLimit);
    offset.AddPaths(paths, joinType, etClosedPolygon);
    offset.Execute(result, double(pixelsToUnits(pixels)));
}

void ClipperHelper::offsetPaths(const Paths& paths, PolyTree& result, int pixels, JoinType joinType, double miterLimit)
{
    ClipperOffset offset = makeOffset(miterLimit);
    offset.AddPaths(paths, joinType, etClosedPolygon);
    offset.Execute(result, double(pixelsToUnits(pixels)));
}

void ClipperHelper::offsetPathsDouble(const Paths& paths, Paths& result, double pixels, JoinType joinType,
                                      double miterLimit)
{
    if (pixels == 0.0) {
        result = paths;
        return;
    }
    ClipperOffset offset = makeOffset(miterLimit);
    offset.AddPaths(paths, joinType, etClosedPolygon);
    offset.Execute(result, pixels * kPixelScale);
}

void ClipperHelper::calculatePathIntersection(const Paths& subject, const Paths& clip, Paths& result)
{
    Clipper clipper;
    clipper.AddPaths(subject, ptSubject, true);
    clipper.AddPaths(clip, ptClip, true);
    clipper.Execute(ctIntersection, result, pftPositive, pftPositive);
}

void ClipperHelper::calculatePathIntersection(const Paths& subject, const Paths& clip, PolyTree& result)
{
    Clipper clipper;
    clipper.AddPaths(subject, ptSubject, true);
    clipper.AddPaths(clip, ptClip, true);
    clipper.Execute(ctIntersection, result, pftPositive, pftPositive);
}

void ClipperHelper::calculatePathDifference(const Paths& subject, const Paths& clip, PolyTree& result)
{
    executeDifference(subject, clip, &result, nullptr);
}

void ClipperHelper::calculatePathDifference(const Paths& subject, const Paths& clip, Paths& result)
{
    executeDifference(subject, clip, nullptr, &result);
}

void ClipperHelper::calculatePathDifference(const Paths& subject, const Path& clip, Paths& result)
{
    executeDifference(subject, Paths{clip}, nullptr, &result);
}

// ---- Merge grid

QList<GPolygon> ClipperHelper::offsetPolygon(const GPolygon& polygon, int delta, int miterLimit)
{
    if (delta == 0)
        return {polygon};
    Path path;
    polygon2Path(polygon, path, 1);
    ClipperOffset offset = makeOffset(double(miterLimit));
    offset.AddPath(path, jtMiter, etClosedPolygon);
    Paths result;
    offset.Execute(result, double(delta));
    return paths2PolygonList(result, 1);
}

QList<GPolygon> ClipperHelper::removeSelfIntersections(const QList<GPolygon>& polygons, const IAbortCheck* abortCheck,
                                                       std::vector<int>* sources)
{
    if (sources)
        sources->clear();
    QList<GPolygon> result;
    result.reserve(polygons.size());
    Paths path(1);
    // Asked every 512 polygons, and sooner where they are long.
    size_t vertices = 0;
    for (qsizetype i = 0; i < polygons.size(); ++i) {
        vertices += size_t(polygons.at(i).size());
        if (i % 512 == 0 || vertices > kStoppableVertices * 8) {
            throwIfAborted(abortCheck);
            vertices = 0;
        }
        polygon2Path(polygons.at(i), path[0], 1);
        const Paths solution = callStoppable(checkForLongCall(path, abortCheck), [subject = path] {
            Clipper clipper;
            clipper.AddPaths(subject, ptSubject, true);
            Paths united;
            clipper.Execute(ctUnion, united, pftNonZero, pftEvenOdd);
            return united;
        });
        result += paths2PolygonList(solution, 1);
        if (sources)
            sources->resize(size_t(result.size()), int(i));
    }
    return result;
}

namespace {

// A union of this many vertices takes a small part of a second even where every polygon overlaps
// others; larger unions run in pieces of about this size, with a stop check between them.
constexpr size_t kPieceVertices = 20000;
// Clipper orders the crossings of edges lying on one another in time that grows with the square of
// their number, and paths stacked on one area (copies of a prop, islands laid over each other) bring
// that many: a union takes at most this many paths that overlap, so that each edge meets a bounded
// number of others.
constexpr size_t kPiecePaths = 32;

// The bounding box of a path, on each axis (0: x, 1: y).
struct PathBox
{
    cInt low[2];
    cInt high[2];
};

PathBox boxOf(const Path& path)
{
    PathBox box{{0, 0}, {-1, -1}};
    for (size_t i = 0; i < path.size(); ++i) {
        const cInt x = path[i].X;
        const cInt y = path[i].Y;
        if (i == 0) {
            box = {{x, y}, {x, y}};
            continue;
        }
        box.low[0] = std::min(box.low[0], x);
        box.high[0] = std::max(box.high[0], x);
        box.low[1] = std::min(box.low[1], y);
        box.high[1] = std::max(box.high[1], y);
    }
    return box;
}

// Units between two pieces of a union at least: more than the bridges of horizontal overlaps
// (placeholdersForHorizontalOverlaps) reach out of a piece on both sides together.
constexpr cInt kPieceGap = 5;

// The paths of one union split where a band of kPieceGap units across the axis meets no bounding box:
// no edge of one side meets one of the other, nor do the bridges added later, so the sides unite apart
// from each other. Parts in order along the axis.
std::vector<std::vector<size_t>> splitAtGaps(std::vector<size_t> members, const std::vector<PathBox>& boxes, int axis)
{
    std::stable_sort(members.begin(), members.end(),
                     [&](size_t a, size_t b) { return boxes[a].low[axis] < boxes[b].low[axis]; });
    std::vector<std::vector<size_t>> parts;
    cInt reach = 0;
    for (const size_t member : members) {
        if (parts.empty() || boxes[member].low[axis] > reach + kPieceGap) {
            parts.emplace_back();
            reach = boxes[member].high[axis];
        }
        parts.back().push_back(member);
        reach = std::max(reach, boxes[member].high[axis]);
    }
    return parts;
}

size_t memberVertices(const std::vector<size_t>& members, const Paths& paths)
{
    size_t count = 0;
    for (const size_t member : members)
        count += paths[member].size();
    return count;
}

// The box around the two.
PathBox boxAround(const PathBox& a, const PathBox& b)
{
    return {{std::min(a.low[0], b.low[0]), std::min(a.low[1], b.low[1])},
            {std::max(a.high[0], b.high[0]), std::max(a.high[1], b.high[1])}};
}

// Cuts the paths at gaps, across x and y in turn, until each piece holds at most kPieceVertices vertices
// and kPiecePaths paths or has no gap left in either direction. Every path of a shape (shapeOf) counts
// with the box of the whole shape, so no cut passes between them. Pieces in the order of the cuts.
std::vector<std::vector<size_t>> independentPieces(const Paths& paths, const std::vector<int>& shapeOf,
                                                   const IAbortCheck* abortCheck)
{
    std::vector<PathBox> shapeBoxes(paths.size());
    std::vector<char> seen(paths.size(), 0);
    for (size_t i = 0; i < paths.size(); ++i) {
        if (paths[i].empty())
            continue;
        const size_t shape = size_t(shapeOf[i]);
        shapeBoxes[shape] = seen[shape] ? boxAround(shapeBoxes[shape], boxOf(paths[i])) : boxOf(paths[i]);
        seen[shape] = 1;
    }
    std::vector<PathBox> boxes;
    boxes.reserve(paths.size());
    for (size_t i = 0; i < paths.size(); ++i)
        boxes.push_back(shapeBoxes[size_t(shapeOf[i])]);
    struct Pending
    {
        std::vector<size_t> members;
        int axis;
        bool otherAxisTried;
    };
    std::vector<size_t> all;
    for (size_t i = 0; i < paths.size(); ++i) {
        if (!paths[i].empty())
            all.push_back(i);
    }
    // Worked as a stack rather than by recursion: a pile of nested boxes may be cut one path at a time.
    std::vector<Pending> stack{{std::move(all), 1, false}};
    std::vector<std::vector<size_t>> pieces;
    while (!stack.empty()) {
        throwIfAborted(abortCheck);
        Pending pending = std::move(stack.back());
        stack.pop_back();
        if (pending.members.size() <= kPiecePaths && memberVertices(pending.members, paths) <= kPieceVertices) {
            pieces.push_back(std::move(pending.members));
            continue;
        }
        std::vector<std::vector<size_t>> parts = splitAtGaps(std::move(pending.members), boxes, pending.axis);
        if (parts.size() == 1) {
            if (pending.otherAxisTried)
                pieces.push_back(std::move(parts.front()));
            else
                stack.push_back({std::move(parts.front()), 1 - pending.axis, true});
            continue;
        }
        for (auto part = parts.rbegin(); part != parts.rend(); ++part)
            stack.push_back({std::move(*part), 1 - pending.axis, false});
    }
    return pieces;
}

// Clipper's union with fill rule positive; an outline may pass a point twice.
void unite(Paths& paths, const IAbortCheck* abortCheck)
{
    const IAbortCheck* longCall = ClipperHelper::checkForLongCall(paths, abortCheck);
    paths = callStoppable(longCall, [subject = std::move(paths)] {
        Clipper clipper;
        clipper.AddPaths(subject, ptSubject, true);
        Paths united;
        clipper.Execute(ctUnion, united, pftPositive, pftPositive);
        return united;
    });
}

// Clipper's union with fill rule positive into strictly simple outlines. Clipper's strictly simple pass
// compares every point of an outline with every other, which for one face of thousands of corners costs
// more than the union itself: from a path of kLongPathPoints points on, the union is split at its
// repeated points instead (ClipperHelper::splitAtRepeatedPoints), as the unions in groups are.
constexpr size_t kLongPathPoints = 2048;

void simplify(Paths& paths, const IAbortCheck* abortCheck)
{
    if (std::any_of(paths.begin(), paths.end(), [](const Path& path) { return path.size() >= kLongPathPoints; })) {
        unite(paths, abortCheck);
        throwIfAborted(abortCheck);
        ClipperHelper::splitAtRepeatedPoints(paths, abortCheck);
        return;
    }
    const IAbortCheck* longCall = ClipperHelper::checkForLongCall(paths, abortCheck);
    paths = callStoppable(longCall, [subject = std::move(paths)]() mutable {
        SimplifyPolygons(subject, pftPositive);
        return std::move(subject);
    });
}

// The union of shapes (each the paths of one shape: outer polygons and the holes in them) that overlap
// one another too much to be cut apart: in groups of about kPieceVertices vertices or kPiecePaths shapes,
// then the groups' unions united in the same way until one is left, which is then made strictly simple.
// A hole goes into a union with the outline around it, so it is cut from that outline whatever else
// the group holds. Each crossing of two edges is rounded to the grid where it is found, so a point
// where edges of two groups cross may lie a unit away from where one union of all would put it.
// Clipper's strictly simple pass compares every point of an outline with every other, and the last
// unions hold the whole outline, so the groups are united as they come and the result is split at its
// repeated points once (ClipperHelper::splitAtRepeatedPoints).
Paths unionInGroups(std::vector<Paths> units, const IAbortCheck* abortCheck)
{
    for (bool first = true; first || units.size() > 1; first = false) {
        // Every group but the last takes two units at least, so each round leaves fewer.
        std::vector<Paths> groups;
        std::vector<size_t> unitsInGroup;
        size_t vertices = 0;
        for (Paths& unit : units) {
            if (groups.empty()
                || (unitsInGroup.back() >= 2 && (vertices >= kPieceVertices || unitsInGroup.back() >= kPiecePaths))) {
                groups.emplace_back();
                unitsInGroup.push_back(0);
                vertices = 0;
            }
            for (Path& path : unit) {
                vertices += path.size();
                groups.back().push_back(std::move(path));
            }
            ++unitsInGroup.back();
        }
        for (size_t i = 0; i < groups.size(); ++i) {
            // A union left alone in its group is already one.
            if (first || unitsInGroup[i] >= 2) {
                throwIfAborted(abortCheck);
                unite(groups[i], abortCheck);
            }
        }
        units = std::move(groups);
    }
    Paths united = units.empty() ? Paths() : std::move(units.front());
    throwIfAborted(abortCheck);
    ClipperHelper::splitAtRepeatedPoints(united, abortCheck);
    return united;
}

// Bands across x that a large union is cut into, so that each Clipper union holds a part of the
// outlines only: Clipper walks every edge a scan line meets for each outline it starts, so a union of
// many holes costs the holes times the edges across it.
// Outlines converted between two questions to the abort check.
constexpr size_t kConvertedPerCheck = 16384;
// Unions of fewer paths (all that models' islands laid over each other bring) are not cut.
constexpr size_t kPathsPerBand = 64;
constexpr size_t kMaxBands = 32;
constexpr size_t kBandsFromPaths = 1024;

// The y where the segment meets the vertical line at x (between its ends), rounded half away from zero;
// the same for both directions of the segment, so the bands on either side of a cut agree.
cInt crossingY(IntPoint a, IntPoint b, cInt x)
{
    if (b.X < a.X)
        std::swap(a, b);
    const __int128 numerator = __int128(x - a.X) * (b.Y - a.Y);
    const __int128 denominator = b.X - a.X;
    const __int128 half = denominator / 2;
    const __int128 quotient = numerator >= 0 ? (numerator + half) / denominator : (numerator - half) / denominator;
    return a.Y + cInt(quotient);
}

// The part of the closed path on one side of the vertical line at x (the line itself included), by
// Sutherland-Hodgman: separate parts stay joined along the line by edges of no area, which a union drops.
Path clipAtX(const Path& path, cInt x, bool keepRight)
{
    Path out;
    const size_t n = path.size();
    out.reserve(n + 4);
    for (size_t i = 0; i < n; ++i) {
        const IntPoint& previous = path[(i + n - 1) % n];
        const IntPoint& current = path[i];
        const bool previousIn = keepRight ? previous.X >= x : previous.X <= x;
        const bool currentIn = keepRight ? current.X >= x : current.X <= x;
        if (currentIn != previousIn && previous.X != x && current.X != x)
            out.emplace_back(x, crossingY(previous, current, x));
        if (currentIn)
            out.push_back(current);
    }
    return out;
}

// A hash of the sequence from those of its elements.
template <typename Sequence, typename ElementHash>
size_t sequenceHash(const Sequence& sequence, ElementHash elementHash)
{
    size_t hash = sequence.size();
    for (const auto& element : sequence)
        hash = hash * 1000003u ^ elementHash(element);
    return hash;
}

struct PathHash
{
    size_t operator()(const Path& path) const noexcept { return sequenceHash(path, IntPointHash()); }
};

struct PathsHash
{
    size_t operator()(const Paths& paths) const noexcept { return sequenceHash(paths, PathHash()); }
};

// The points of the cut lines: rings that pass none of them are outlines of the whole union already.
bool touchesCut(const Path& path, const std::vector<cInt>& cuts)
{
    return std::any_of(path.begin(), path.end(),
                       [&](const IntPoint& p) { return std::binary_search(cuts.begin(), cuts.end(), p.X); });
}

// The bands' outlines joined across the cuts: edges along a cut line are split at every point any
// band has on that line, edges running both ways along a stretch cancel (PolyMerger::mergeMeshPolygons),
// the rest is chained and split at its repeated points, and the points the cuts left on straight
// stretches are dropped. Rings of many holes bring hundreds of thousands of paths here, so the abort
// check (may be null; AbortedError) is asked throughout.
Paths joinBands(const Paths& touching, const std::vector<cInt>& cuts, const IAbortCheck* abortCheck)
{
    std::vector<std::vector<cInt>> onCut(cuts.size());
    const auto cutIndex = [&](cInt x) -> ptrdiff_t {
        const auto it = std::lower_bound(cuts.begin(), cuts.end(), x);
        return it != cuts.end() && *it == x ? it - cuts.begin() : -1;
    };
    for (size_t i = 0; i < touching.size(); ++i) {
        if (i % kConvertedPerCheck == 0)
            throwIfAborted(abortCheck);
        for (const IntPoint& p : touching[i]) {
            const ptrdiff_t k = cutIndex(p.X);
            if (k >= 0)
                onCut[size_t(k)].push_back(p.Y);
        }
    }
    for (std::vector<cInt>& ys : onCut) {
        sortInSteps(ys, std::less<cInt>(), abortCheck);
        ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    }
    QList<GPolygon> polygons;
    polygons.reserve(qsizetype(touching.size()));
    for (size_t j = 0; j < touching.size(); ++j) {
        if (j % kConvertedPerCheck == 0)
            throwIfAborted(abortCheck);
        const Path& path = touching[j];
        GPolygon polygon;
        const size_t n = path.size();
        for (size_t i = 0; i < n; ++i) {
            const IntPoint& a = path[i];
            const IntPoint& b = path[(i + 1) % n];
            polygon.append(QPoint(int(a.X), int(a.Y)));
            const ptrdiff_t k = a.X == b.X ? cutIndex(a.X) : -1;
            if (k < 0)
                continue;
            const std::vector<cInt>& ys = onCut[size_t(k)];
            if (a.Y < b.Y) {
                for (auto it = std::upper_bound(ys.begin(), ys.end(), a.Y); it != ys.end() && *it < b.Y; ++it)
                    polygon.append(QPoint(int(a.X), int(*it)));
            } else {
                auto it = std::lower_bound(ys.begin(), ys.end(), a.Y);
                while (it != ys.begin() && *(it - 1) > b.Y) {
                    --it;
                    polygon.append(QPoint(int(a.X), int(*it)));
                }
            }
        }
        polygons.append(polygon);
    }
    Paths joined;
    ClipperHelper::polygonList2Paths(PolyMerger::mergeMeshPolygons(polygons, abortCheck), joined, 1);
    throwIfAborted(abortCheck);
    ClipperHelper::splitAtRepeatedPoints(joined, abortCheck);
    Paths result;
    result.reserve(joined.size());
    for (size_t j = 0; j < joined.size(); ++j) {
        if (j % kConvertedPerCheck == 0)
            throwIfAborted(abortCheck);
        Path& path = joined[j];
        Path kept;
        kept.reserve(path.size());
        for (size_t i = 0; i < path.size(); ++i) {
            const IntPoint& p = path[i];
            const IntPoint& previous = kept.empty() ? path.back() : kept.back();
            const IntPoint& next = path[(i + 1) % path.size()];
            const bool straight = (p.X - previous.X) * (next.Y - p.Y) == (p.Y - previous.Y) * (next.X - p.X)
                                  && (p.X - previous.X) * (next.X - p.X) + (p.Y - previous.Y) * (next.Y - p.Y) > 0;
            if (straight && cutIndex(p.X) >= 0)
                continue;
            kept.push_back(p);
        }
        if (kept.size() >= 3)
            result.push_back(std::move(kept));
    }
    return result;
}

// The union of shapes (unionInGroups) too entangled to be cut apart at gaps, in bands across x when
// their paths are many: each band unites the parts of the shapes inside it (unionInGroups, copies of a
// shape's parts dropped), and the bands' outlines are joined across the cuts. A path edge crossing a
// cut bends at the point where it meets the cut, rounded to the grid: less than a unit, the same from
// both sides.
Paths unionInBands(std::vector<Paths> units, const IAbortCheck* abortCheck)
{
    // The boxes of the paths of unit u from firstBox[u] on.
    std::vector<PathBox> boxes;
    std::vector<size_t> firstBox;
    firstBox.reserve(units.size() + 1);
    cInt left = 0;
    cInt right = 0;
    for (const Paths& unit : units) {
        firstBox.push_back(boxes.size());
        for (const Path& path : unit) {
            boxes.push_back(boxOf(path));
            left = boxes.size() == 1 ? boxes.back().low[0] : std::min(left, boxes.back().low[0]);
            right = boxes.size() == 1 ? boxes.back().high[0] : std::max(right, boxes.back().high[0]);
        }
    }
    firstBox.push_back(boxes.size());
    const size_t paths = boxes.size();
    const size_t bands = paths < kBandsFromPaths ? 1 : std::min(kMaxBands, paths / kPathsPerBand);
    std::vector<cInt> cuts;
    for (size_t k = 1; k < bands; ++k) {
        const cInt x = left + cInt(double(right - left) * double(k) / double(bands));
        if (x > left && x < right && (cuts.empty() || x > cuts.back()))
            cuts.push_back(x);
    }
    if (cuts.empty())
        return unionInGroups(std::move(units), abortCheck);

    // The units that reach into each band, in their order: a band looks at those alone rather than at
    // every unit of the union.
    std::vector<std::vector<size_t>> unitsOfBand(cuts.size() + 1);
    for (size_t u = 0; u < units.size(); ++u) {
        if (u % kConvertedPerCheck == 0)
            throwIfAborted(abortCheck);
        if (firstBox[u] == firstBox[u + 1])
            continue;
        cInt low = boxes[firstBox[u]].low[0];
        cInt high = boxes[firstBox[u]].high[0];
        for (size_t b = firstBox[u] + 1; b < firstBox[u + 1]; ++b) {
            low = std::min(low, boxes[b].low[0]);
            high = std::max(high, boxes[b].high[0]);
        }
        const auto first = size_t(std::upper_bound(cuts.begin(), cuts.end(), low) - cuts.begin());
        const auto last = size_t(std::lower_bound(cuts.begin(), cuts.end(), high) - cuts.begin());
        for (size_t k = first; k <= last; ++k)
            unitsOfBand[k].push_back(u);
    }

    Paths result;
    Paths touching;
    // Every band looks at the paths of the units that reach into it.
    StepCounter looked(abortCheck, kConvertedPerCheck);
    for (size_t k = 0; k <= cuts.size(); ++k) {
        throwIfAborted(abortCheck);
        const cInt low = k == 0 ? left : cuts[k - 1];
        const cInt high = k == cuts.size() ? right : cuts[k];
        std::vector<Paths> parts;
        // Places in parts, compared by the parts there: a copy of a unit's parts is dropped without
        // keeping a second copy of every unit's parts.
        const auto hashOf = [&parts](size_t i) { return PathsHash()(parts[i]); };
        const auto sameParts = [&parts](size_t a, size_t b) { return parts[a] == parts[b]; };
        std::unordered_set<size_t, decltype(hashOf), decltype(sameParts)> seen(0, hashOf, sameParts);
        for (const size_t u : unitsOfBand[k]) {
            looked.count(units[u].size() + 1);
            Paths unitParts;
            for (size_t i = 0; i < units[u].size(); ++i) {
                const PathBox& box = boxes[firstBox[u] + i];
                const Path& path = units[u][i];
                if (path.empty() || box.high[0] <= low || box.low[0] >= high)
                    continue;
                Path part = path;
                if (box.low[0] < low)
                    part = clipAtX(part, low, true);
                if (box.high[0] > high)
                    part = clipAtX(part, high, false);
                if (part.size() >= 3)
                    unitParts.push_back(std::move(part));
            }
            if (unitParts.empty())
                continue;
            parts.push_back(std::move(unitParts));
            if (!seen.insert(parts.size() - 1).second)
                parts.pop_back();
        }
        for (Path& ring : unionInGroups(std::move(parts), abortCheck)) {
            looked.count(ring.size());
            if (touchesCut(ring, cuts))
                touching.push_back(std::move(ring));
            else
                result.push_back(std::move(ring));
        }
    }
    throwIfAborted(abortCheck);
    const Paths joined = joinBands(touching, cuts, abortCheck);
    result.insert(result.end(), joined.begin(), joined.end());
    return result;
}

// Bridges horizontal edges of a union that lie on top of each other
// (ClipperHelper::placeholdersForHorizontalOverlaps) and unites again into strictly simple outlines:
// by Clipper's own pass for a union of one piece, by splitAtRepeatedPoints for one of many groups.
void bridgeHorizontalOverlaps(Paths& paths, bool grouped, const IAbortCheck* abortCheck = nullptr)
{
    const Paths placeholders = ClipperHelper::placeholdersForHorizontalOverlaps(paths, abortCheck);
    if (placeholders.empty())
        return;
    if (!grouped) {
        paths.insert(paths.end(), placeholders.begin(), placeholders.end());
        simplify(paths, abortCheck);
        return;
    }
    // The outlines of a union do not overlap, so only those whose box meets a placeholder's can change:
    // they are united with the placeholders and the others kept as they are, which spares a union of
    // every outline of many holes.
    std::vector<PathBox> boxes;
    boxes.reserve(placeholders.size());
    for (const Path& placeholder : placeholders)
        boxes.push_back(boxOf(placeholder));
    const auto meets = [](const PathBox& a, const PathBox& b) {
        return a.low[0] <= b.high[0] && b.low[0] <= a.high[0] && a.low[1] <= b.high[1] && b.low[1] <= a.high[1];
    };
    std::vector<size_t> order(boxes.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return boxes[a].low[1] < boxes[b].low[1]; });
    // Placeholders are a few units high, so those a path's box may meet start within this of its top.
    cInt tallest = 0;
    for (const PathBox& box : boxes)
        tallest = std::max(tallest, box.high[1] - box.low[1]);
    Paths affected = placeholders;
    Paths kept;
    for (Path& path : paths) {
        const PathBox box = boxOf(path);
        auto it = std::lower_bound(order.begin(), order.end(), box.low[1] - tallest,
                                   [&](size_t i, cInt y) { return boxes[i].low[1] < y; });
        bool hit = false;
        for (; it != order.end() && boxes[*it].low[1] <= box.high[1] && !hit; ++it)
            hit = meets(boxes[*it], box);
        (hit ? affected : kept).push_back(std::move(path));
    }
    throwIfAborted(abortCheck);
    unite(affected, abortCheck);
    ClipperHelper::splitAtRepeatedPoints(affected, abortCheck);
    paths = std::move(kept);
    paths.insert(paths.end(), std::make_move_iterator(affected.begin()), std::make_move_iterator(affected.end()));
}

} // namespace

void ClipperHelper::splitAtRepeatedPoints(Paths& paths, const IAbortCheck* abortCheck)
{
    Paths result;
    result.reserve(paths.size());
    std::vector<size_t> order;
    std::vector<char> repeated;
    std::unordered_map<IntPoint, size_t, IntPointHash> onStack;
    Path stack;
    StepCounter points(abortCheck, kPointsPerCheck);
    for (Path& path : paths) {
        const size_t n = path.size();
        points.count(n);
        order.resize(n);
        for (size_t i = 0; i < n; ++i)
            order[i] = i;
        const auto before = [&path](size_t a, size_t b) {
            return path[a].X < path[b].X || (path[a].X == path[b].X && path[a].Y < path[b].Y);
        };
        if (n > kPointsPerCheck)
            sortInSteps(order, before, abortCheck);
        else
            std::sort(order.begin(), order.end(), before);
        repeated.assign(n, 0);
        bool any = false;
        for (size_t k = 1; k < n; ++k) {
            if (path[order[k]] == path[order[k - 1]]) {
                repeated[order[k]] = repeated[order[k - 1]] = 1;
                any = true;
            }
        }
        if (!any) {
            result.push_back(std::move(path));
            continue;
        }
        // Walking the outline, a point met again closes the loop since its last visit: the loop goes
        // out as an outline of its own and the walk goes on from the point. What is left at the end
        // closes through the first point.
        stack.clear();
        onStack.clear();
        for (size_t i = 0; i < n; ++i) {
            points.count();
            const IntPoint& p = path[i];
            if (repeated[i]) {
                const auto found = onStack.find(p);
                if (found != onStack.end()) {
                    const size_t start = found->second;
                    Path loop(stack.begin() + ptrdiff_t(start), stack.end());
                    for (size_t k = start + 1; k < stack.size(); ++k)
                        onStack.erase(stack[k]);
                    stack.resize(start + 1);
                    if (loop.size() >= 3)
                        result.push_back(std::move(loop));
                    continue;
                }
                onStack.emplace(p, stack.size());
            }
            stack.push_back(p);
        }
        if (stack.size() >= 3)
            result.push_back(stack);
    }
    paths = std::move(result);
}

QList<GPolygon> ClipperHelper::mergeAndSimplifyPolygons(const QList<GPolygon>& polygons,
                                                        const std::vector<int>& shapeOf, const IAbortCheck* abortCheck)
{
    Paths paths;
    polygonList2Paths(polygons, paths, 1);
    // For each shape, its place among the units of the piece at hand (-1: none yet).
    std::vector<int> unitOfShape(paths.size(), -1);
    // Pieces apart from each other give the outlines one union would give, in another order and save
    // vertices on straight stretches; small pieces are united together in batches of about
    // kPieceVertices vertices.
    Paths result;
    Paths batch;
    size_t batchVertices = 0;
    std::vector<size_t> batchMembers;
    const auto uniteBatch = [&] {
        throwIfAborted(abortCheck);
        // In their order in the input: Clipper keeps or drops a vertex on a straight stretch by the
        // order in which it meets the paths.
        std::sort(batchMembers.begin(), batchMembers.end());
        for (const size_t member : batchMembers)
            batch.push_back(std::move(paths[member]));
        batchMembers.clear();
        simplify(batch, abortCheck);
        bridgeHorizontalOverlaps(batch, false, abortCheck);
        result.insert(result.end(), batch.begin(), batch.end());
        batch.clear();
        batchVertices = 0;
    };
    for (const std::vector<size_t>& piece : independentPieces(paths, shapeOf, abortCheck)) {
        const size_t vertices = memberVertices(piece, paths);
        if (batchVertices > 0 && batchVertices + vertices > kPieceVertices)
            uniteBatch();
        if (vertices > kPieceVertices || piece.size() > kPiecePaths) {
            // The piece's shapes in the order of their first paths.
            std::vector<Paths> units;
            for (const size_t member : piece) {
                int& unit = unitOfShape[size_t(shapeOf[member])];
                if (unit < 0) {
                    unit = int(units.size());
                    units.emplace_back();
                }
                units[size_t(unit)].push_back(std::move(paths[member]));
            }
            for (const size_t member : piece)
                unitOfShape[size_t(shapeOf[member])] = -1;
            Paths united = unionInBands(std::move(units), abortCheck);
            throwIfAborted(abortCheck);
            bridgeHorizontalOverlaps(united, true, abortCheck);
            throwIfAborted(abortCheck);
            result.insert(result.end(), std::make_move_iterator(united.begin()), std::make_move_iterator(united.end()));
            continue;
        }
        batchMembers.insert(batchMembers.end(), piece.begin(), piece.end());
        batchVertices += vertices;
    }
    if (!batchMembers.empty())
        uniteBatch();
    QList<GPolygon> united;
    united.reserve(qsizetype(result.size()));
    for (size_t i = 0; i < result.size(); ++i) {
        if (i % kConvertedPerCheck == 0)
            throwIfAborted(abortCheck);
        united.append(path2Polygon(result[i], 1));
    }
    return united;
}

QList<GPolygon> ClipperHelper::mergeAndSimplifyPolygons(const QList<GPolygon>& polygons, const IAbortCheck* abortCheck)
{
    return mergeAndSimplifyPolygons(polygons, std::vector<int>(size_t(polygons.size()), 0), abortCheck);
}

// Clipper's strictly simple output still lets two contours run along the same horizontal line (a hole
// edge on top of an outer edge, or two outer contours touching along a row). Such edges make the
// later tracing steps ambiguous, so a tiny slanted quadrilateral either joins the two sides across
// the line or cuts them apart, leaving no horizontal edge shared.
ClipperHelper::Paths ClipperHelper::placeholdersForHorizontalOverlaps(const Paths& paths, const IAbortCheck* abortCheck)
{
    std::vector<HorizEdge> edges;
    // About half the edges of a union run along x: room made at once rather than by doubling, which
    // would copy millions of them between two questions.
    edges.reserve(size_t(vertexCount(paths)) / 2);
    for (size_t k = 0; k < paths.size(); ++k) {
        if (k % kConvertedPerCheck == 0)
            throwIfAborted(abortCheck);
        const Path& path = paths[k];
        const size_t n = path.size();
        for (size_t i = 0; i < n; ++i) {
            const IntPoint& p = path[i];
            const IntPoint& q = path[(i + 1) % n];
            // The merge grid stays within 32 bits, so narrowing is exact here.
            if (p.X != q.X && p.Y == q.Y)
                edges.push_back({int(std::min(p.X, q.X)), int(std::max(p.X, q.X)), int(p.Y), int(k)});
        }
    }
    Paths placeholders;
    if (edges.size() < 2)
        return placeholders;
    sortInSteps(
        edges, [](const HorizEdge& a, const HorizEdge& b) { return a.y < b.y || (a.y == b.y && a.left < b.left); },
        abortCheck);

    std::vector<signed char> orientation(paths.size(), -1); // computed on first use
    StepCounter steps(abortCheck, kPointsPerCheck);
    for (size_t i = 0; i < edges.size(); ++i) {
        steps.count();
        const HorizEdge& e = edges[i];
        for (size_t j = i + 1; j < edges.size() && edges[j].y == e.y; ++j) {
            const HorizEdge& f = edges[j];
            // Sorted by left x: once f starts at or beyond e's end, so do all later edges.
            if (e.right <= f.left)
                break;
            const qint64 a = f.left;
            const qint64 b = std::min(e.right, f.right);
            const qint64 length = std::max<qint64>(b - a, 2);
            const qint64 margin = (length - 2) / 2;
            const cInt left = a + margin;
            const cInt right = b - margin;
            const cInt y = e.y;
            signed char& clockwise = orientation[size_t(e.path)];
            if (clockwise < 0)
                clockwise = Orientation(paths[size_t(e.path)]) ? 1 : 0;
            if (clockwise)
                placeholders.push_back({{left, y - 2}, {right, y - 1}, {right, y + 2}, {left, y + 1}});
            else
                placeholders.push_back({{left, y - 2}, {left, y + 1}, {right, y + 2}, {right, y - 1}});
        }
    }
    return placeholders;
}

namespace {

// Whether a point lies below another as Clipper's offset picks its lowest vertex: greater y, and of
// equal y the smaller x.
bool lowerThan(const IntPoint& a, const IntPoint& b)
{
    return a.Y > b.Y || (a.Y == b.Y && a.X < b.X);
}

// Whether some point of the holes lies lower than every point of the outline (ties go to the outline,
// added first). Never so for holes inside the outline.
bool holeReachesBelow(const Path& outline, const Paths& holes)
{
    if (outline.empty())
        return !holes.empty();
    const IntPoint lowest = *std::min_element(outline.begin(), outline.end(), lowerThan);
    return std::any_of(holes.begin(), holes.end(), [&lowest](const Path& hole) {
        return std::any_of(hole.begin(), hole.end(), [&lowest](const IntPoint& p) { return lowerThan(p, lowest); });
    });
}

} // namespace

ShapeWithHoles ClipperHelper::offsetShape(const ShapeWithHoles& shape, int delta, int miterLimit)
{
    Path outline;
    polygon2Path(shape.polygon(), outline, 1);
    Paths holes(size_t(shape.holeList().size()));
    for (qsizetype i = 0; i < shape.holeList().size(); ++i)
        polygon2Path(shape.holeList().at(i), holes[size_t(i)], 1);
    Paths result;
    // Clipper's offset turns every path round when the one with the lowest vertex runs counter-clockwise,
    // taking it for the outline: a hole reaching below the outline would become the outline and the
    // outline a hole. Such a shape has its outline grown and its holes' areas shrunk apart, and the
    // holes cut from the outline; every other shape is offset in one call.
    if (holeReachesBelow(outline, holes)) {
        ClipperOffset grow = makeOffset(double(miterLimit));
        makeClockwise(outline);
        grow.AddPath(outline, jtMiter, etClosedPolygon);
        Paths grown;
        grow.Execute(grown, double(delta));
        ClipperOffset shrink = makeOffset(double(miterLimit));
        for (Path& hole : holes) {
            makeClockwise(hole);
            shrink.AddPath(hole, jtMiter, etClosedPolygon);
        }
        Paths shrunk;
        shrink.Execute(shrunk, -double(delta));
        calculatePathDifference(grown, shrunk, result);
    } else {
        ClipperOffset offset = makeOffset(double(miterLimit));
        offset.AddPath(outline, jtMiter, etClosedPolygon);
        offset.AddPaths(holes, jtMiter, etClosedPolygon);
        offset.Execute(result, double(delta));
    }
    QList<GPolygon> polygons = paths2PolygonList(result, 1);

    GPolygon outer;
    for (qsizetype i = 0; i < polygons.size();) {
        if (polygons.at(i).isClockwise()) {
            outer = polygons.takeAt(i);
            continue;
        }
        ++i;
    }
    return ShapeWithHoles(outer, polygons, shape.imageSize());
}

GDebug operator<<(GDebug record, const IntPoint& point)
{
    const QString text = QStringLiteral("(%1,%2)").arg(QString::number(double(point.X) / ClipperHelper::kPixelScale),
                                                       QString::number(double(point.Y) / ClipperHelper::kPixelScale));
    record.nospace() << text.toUtf8().constData();
    return record.space();
}

} // namespace vx
