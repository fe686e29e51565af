#include "packer/PackerHelper.h"

#include "packer/CellRaster.h"
#include "packer/ParallelMinkowski.h"
#include "packer/SearchExecutor.h"

#include "geometry/ClipperHelper.h"
#include "geometry/Coordinates.h"
#include "geometry/PolygonOptimizer.h"
#include "geometry/TracerError.h"
#include "qel_tools/core/GDebug.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <vector>

namespace vx {

using ClipperLib::cInt;
using ClipperLib::IntPoint;

namespace {

// Overlap below this many square pixels is taken as touching: intersection points are rounded to whole
// units, so outlines that only share an edge can leave slivers of a few square units.
constexpr double kIntersectionTolerance = 1e-5;
// Largest doubled triangle area, in square pixels, that one step of a free-space outline's reduction may
// give up.
constexpr int kFreeOutlineReductionLevel = 45;

// Units a hole of a difference whose distant quads were left out may reach beyond the box of
// translations that matter and still be a region of the whole difference (which lies inside the box up to
// the rounding of a unit or two). Holes that appear where quads were left out reach beyond the box grown
// by the full margin.
constexpr cInt kRegionBoxTolerance = PackerHelper::kQuadBoxMargin / 2;

using ClipperLib::IntRect;

IntRect grown(const IntRect& box, cInt by)
{
    return {box.left - by, box.top - by, box.right + by, box.bottom + by};
}

bool isEmpty(const IntRect& box)
{
    return box.left > box.right || box.top > box.bottom;
}

bool contains(const IntRect& outer, const IntRect& inner)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right
           && inner.bottom <= outer.bottom;
}

// The translations that move the inner box inside the outer one; empty when it is the larger on an axis,
// or when either box is empty (the bounds of no points).
IntRect translationsInside(const IntRect& inner, const IntRect& outer)
{
    if (isEmpty(inner) || isEmpty(outer))
        return {0, 0, -1, -1};
    return {outer.left - inner.left, outer.top - inner.top, outer.right - inner.right, outer.bottom - inner.bottom};
}

// The holes, reversed, of the difference polygon - spritePath without the quads that miss `translations`
// grown by the margin, and of those only the ones inside `translations` (up to the rounding tolerance).
void placementsInBox(const ClipperLib::Path& spritePath, const ClipperLib::Path& polygon, const IntRect& translations,
                     const CellShifts* shifts, SearchExecutor& executor, ClipperLib::Paths& out)
{
    if (isEmpty(translations))
        return;
    ClipperLib::Paths difference;
    packer::QuadBoxTest test;
    packer::QuadTest quadTest;
    if (shifts) {
        test = [shifts](const IntRect& box) { return shifts->near(box, PackerHelper::kQuadBoxMargin); };
        quadTest = [shifts](const ClipperLib::Path& quad) {
            return shifts->nearConvex(quad, PackerHelper::kQuadBoxMargin);
        };
    }
    packer::MinkowskiDiff(spritePath, polygon, grown(translations, PackerHelper::kQuadBoxMargin), difference, executor,
                          test, quadTest);
    const IntRect tolerated = grown(translations, kRegionBoxTolerance);
    for (const ClipperLib::Path& path : difference) {
        if (ClipperLib::Orientation(path))
            continue;
        if (!contains(tolerated, PackerHelper::unitBounds(path)))
            continue;
        if (shifts
            && !shifts->near(IntRect{path.front().X, path.front().Y, path.front().X, path.front().Y},
                             kRegionBoxTolerance))
            continue;
        out.push_back(path);
        ClipperLib::ReversePath(out.back());
    }
}

void appendPath(const GPolygon& polygon, ClipperLib::Paths& out)
{
    ClipperLib::Path path;
    ClipperHelper::polygon2Path(polygon, path, ClipperHelper::kPixelScale);
    if (!path.empty())
        out.push_back(std::move(path));
}

} // namespace

void PackerHelper::addShapesWithHolesToPaths(const ShapeList& shapes, Paths& outers, Paths& holes)
{
    for (const ShapeWithHoles& shape : shapes)
        addShapeWithHolesToPaths(shape, outers, holes);
}

void PackerHelper::addShapeWithHolesToPaths(const ShapeWithHoles& shape, Paths& outers, Paths& holes)
{
    appendPath(shape.polygon(), outers);
    for (const GPolygon& hole : shape.holeList())
        appendPath(hole, holes);
}

void PackerHelper::nonFitPolygon(const Paths& spritePaths, const Path& obstacle, Paths& out, SearchExecutor& executor)
{
    Paths result;
    for (const Path& spritePath : spritePaths) {
        packer::MinkowskiDiff(spritePath, obstacle, result, executor);
        out.insert(out.end(), result.begin(), result.end());
    }
}

void PackerHelper::nonFitPolygon(const Paths& spritePaths, const Path& obstacle, const ClipperLib::IntRect& box,
                                 Paths& out, SearchExecutor& executor)
{
    Paths result;
    for (const Path& spritePath : spritePaths) {
        packer::MinkowskiDiff(spritePath, obstacle, grown(box, kQuadBoxMargin), result, executor);
        out.insert(out.end(), result.begin(), result.end());
    }
}

PackerHelper::Paths PackerHelper::withoutClosingHoles(const Paths& paths, double units)
{
    // Units a hole's box must fall short of the offset's width by.
    constexpr double kClosingMargin = 100.0;
    const IntRect all = unitBounds(paths);
    Paths kept;
    kept.reserve(paths.size());
    for (const Path& path : paths) {
        if (!ClipperLib::Orientation(path)) {
            const IntRect box = unitBounds(path);
            const double narrowest = double(std::min(box.right - box.left, box.bottom - box.top));
            if (box.bottom < all.bottom && narrowest < 2.0 * units - kClosingMargin)
                continue;
        }
        kept.push_back(path);
    }
    return kept;
}

void PackerHelper::appendHolesAsPolygons(const Paths& paths, Paths& out)
{
    for (const Path& path : paths) {
        if (!ClipperLib::Orientation(path)) {
            out.push_back(path);
            ClipperLib::ReversePath(out.back());
        }
    }
}

void PackerHelper::possiblePlacementsInPolygon(const Path& spritePath, const Path& polygon, Paths& out,
                                               SearchExecutor& executor)
{
    Paths difference;
    packer::MinkowskiDiff(spritePath, polygon, difference, executor);
    appendHolesAsPolygons(difference, out);
}

void PackerHelper::possiblePlacementsInPolygon(const Paths& spritePaths, const Path& polygon, Paths& out,
                                               const CellShifts* shifts, SearchExecutor& executor)
{
    out.clear();
    const IntRect polygonBox = unitBounds(polygon);
    const IntRect sprite = translationsInside(unitBounds(spritePaths), polygonBox);
    if (isEmpty(sprite))
        return;
    // The shifts stand for the translations of the whole sprite, so they bound the region of its outer
    // path only when there is one.
    const auto outers = std::count_if(spritePaths.begin(), spritePaths.end(),
                                      [](const Path& path) { return ClipperLib::Orientation(path); });
    if (outers != 1)
        shifts = nullptr;
    // A hole of the sprite lies inside its outer path, so wherever that fits the hole fits too: its
    // region holds the outer path's and leaves the intersection as it is. Its difference with the
    // polygon would cost as much as the outer path's, for every hole; the one intersection that makes
    // the result Clipper's own form is made with a box around it instead.
    Paths result;
    Paths onePath;
    bool first = true;
    bool intersected = false;
    bool holesLeft = false;
    for (const Path& spritePath : spritePaths) {
        if (!ClipperLib::Orientation(spritePath)) {
            holesLeft = true;
            continue;
        }
        const IntRect box = translationsInside(unitBounds(spritePath), polygonBox);
        if (first) {
            placementsInBox(spritePath, polygon, box, shifts, executor, result);
            first = false;
            continue;
        }
        // Nothing left to intersect: the remaining Minkowski differences cannot change the result.
        if (result.empty())
            break;
        onePath.clear();
        placementsInBox(spritePath, polygon, box, shifts, executor, onePath);
        ClipperHelper::calculatePathIntersection(result, onePath, result);
        intersected = true;
    }
    if (holesLeft && !intersected && !result.empty()) {
        const IntRect around = grown(unitBounds(result), kQuadBoxMargin);
        Path frame;
        frame.emplace_back(around.left, around.top);
        frame.emplace_back(around.right, around.top);
        frame.emplace_back(around.right, around.bottom);
        frame.emplace_back(around.left, around.bottom);
        ClipperHelper::calculatePathIntersection(result, Paths{frame}, result);
    }
    out = std::move(result);
}

namespace {

PackerHelper::PathRefs refsTo(const PackerHelper::Paths& paths)
{
    PackerHelper::PathRefs refs;
    refs.reserve(paths.size());
    for (const PackerHelper::Path& path : paths)
        refs.push_back(&path);
    return refs;
}

} // namespace

bool PackerHelper::doesIntersect(const Paths& a, const Paths& b)
{
    return doesIntersect(a, refsTo(b));
}

bool PackerHelper::doesIntersect(const Paths& a, const PathRefs& b)
{
    // Overlap lies inside a's box, so b's far chains can go before the area test; the vertex test
    // measures distances to the whole outlines.
    return overlapsMoreThanATrace(a, withoutFarChains(b, unitBounds(a))) || hasVertexInside(a, b);
}

ClipperLib::IntRect PackerHelper::unitBounds(const Path& path)
{
    ClipperLib::IntRect box{std::numeric_limits<cInt>::max(), std::numeric_limits<cInt>::max(),
                            std::numeric_limits<cInt>::min(), std::numeric_limits<cInt>::min()};
    for (const IntPoint& p : path) {
        box.left = std::min(box.left, p.X);
        box.top = std::min(box.top, p.Y);
        box.right = std::max(box.right, p.X);
        box.bottom = std::max(box.bottom, p.Y);
    }
    return box;
}

ClipperLib::IntRect PackerHelper::unitBounds(const Paths& paths)
{
    ClipperLib::IntRect box = unitBounds(Path{});
    for (const Path& path : paths) {
        const ClipperLib::IntRect one = unitBounds(path);
        box = {std::min(box.left, one.left), std::min(box.top, one.top), std::max(box.right, one.right),
               std::max(box.bottom, one.bottom)};
    }
    return box;
}

PackerHelper::Paths PackerHelper::withoutFarChains(const Paths& paths, const ClipperLib::IntRect& box)
{
    return withoutFarChains(refsTo(paths), box);
}

PackerHelper::Paths PackerHelper::withoutFarChains(const PathRefs& paths, const ClipperLib::IntRect& box)
{
    Paths result;
    withoutFarChains(paths, box, result);
    return result;
}

void PackerHelper::withoutFarChains(const PathRefs& paths, const ClipperLib::IntRect& box, Paths& result)
{
    result.resize(paths.size());
    for (std::size_t k = 0; k < paths.size(); ++k) {
        Path& out = result[k];
        out.clear();
        forEachNearVertex(*paths[k], box, [&out](const IntPoint& p) { out.push_back(p); });
    }
}

void PackerHelper::withoutFarChains(const PathRefs& paths, const std::vector<const VertexBlocks*>& blocks,
                                    const ClipperLib::IntRect& box, Paths& result)
{
    result.resize(paths.size());
    for (std::size_t k = 0; k < paths.size(); ++k) {
        Path& out = result[k];
        out.clear();
        forEachNearVertex(*paths[k], *blocks[k], box, [&out](const IntPoint& p) { out.push_back(p); });
    }
}

bool PackerHelper::overlapsMoreThanATrace(const Paths& a, const Paths& b)
{
    return ClipperHelper::overlappingArea(a, b) > kIntersectionTolerance;
}

// An outline may hold parts of no area: a tip folded flat into a spike when the shape was rounded to
// whole pixels, a needle of a UV island thinner than a unit. The overlap area cannot see such a part
// reach into a padded outline, so every vertex is also tested on its own: one that lies in the region
// of b (positive fill) deeper than kVertexDepthTolerance makes the sets intersect. Vertices on or just
// inside an outline (touching, up to the rounding of offsets and intersections) do not count.
bool PackerHelper::hasVertexInside(const Paths& a, const Paths& b)
{
    return hasVertexInside(a, refsTo(b));
}

bool PackerHelper::hasVertexInside(const Paths& a, const PathRefs& b)
{
    MeasuredPaths measuredPaths;
    measuredPaths.reserve(b.size());
    for (const Path* path : b)
        measuredPaths.push_back(measured(*path));
    return hasVertexInside(a, measuredPaths);
}

PackerHelper::MeasuredPath PackerHelper::measured(const Path& path, const EdgeBands* bands)
{
    return {&path, bands, unitBounds(path), ClipperLib::Orientation(path)};
}

bool PackerHelper::hasVertexInside(const Paths& a, const MeasuredPaths& b)
{
    const cInt t = kVertexDepthTolerance;
    const auto inside = [](const IntPoint& v, const MeasuredPath& m) {
        return m.bands ? m.bands->pointInPolygon(v, *m.path) : ClipperLib::PointInPolygon(v, *m.path);
    };
    const auto near = [](const IntPoint& v, const MeasuredPath& m) {
        return m.bands ? m.bands->withinDistance(v, *m.path, kVertexDepthTolerance)
                       : withinDistance(v, *m.path, kVertexDepthTolerance);
    };
    for (const Path& path : a) {
        for (const IntPoint& v : path) {
            // Winding of the region of b at v: +1 for each outer outline v lies deep inside, -1 for each
            // hole v lies in or near (its edge may be the other side of a touching contact).
            int winding = 0;
            for (const MeasuredPath& m : b) {
                const IntRect& box = m.units;
                if (v.X < box.left - t || v.X > box.right + t || v.Y < box.top - t || v.Y > box.bottom + t)
                    continue;
                const int in = inside(v, m);
                if (m.orientation && in == 1 && !near(v, m))
                    ++winding;
                else if (!m.orientation && (in != 0 || near(v, m)))
                    --winding;
            }
            if (winding > 0)
                return true;
        }
    }
    return false;
}

namespace {

// The distance from the point to the edge from p to q.
double distanceToEdge(const IntPoint& point, const IntPoint& p, const IntPoint& q)
{
    const double dx = double(q.X - p.X);
    const double dy = double(q.Y - p.Y);
    const double length2 = dx * dx + dy * dy;
    double u = 0.0;
    if (length2 > 0.0)
        u = std::clamp((double(point.X - p.X) * dx + double(point.Y - p.Y) * dy) / length2, 0.0, 1.0);
    return std::hypot(double(p.X) + u * dx - double(point.X), double(p.Y) + u * dy - double(point.Y));
}

// Whether the edge from p to q comes within the distance of the point. An edge whose box lies more than
// the distance (whole units) away on an axis is farther on that axis alone, far beyond the rounding of
// its measure.
bool edgeWithin(const IntPoint& point, const IntPoint& p, const IntPoint& q, cInt distance)
{
    if (point.X < std::min(p.X, q.X) - distance || point.X > std::max(p.X, q.X) + distance
        || point.Y < std::min(p.Y, q.Y) - distance || point.Y > std::max(p.Y, q.Y) + distance)
        return false;
    return distanceToEdge(point, p, q) <= double(distance);
}

} // namespace

double PackerHelper::distanceToOutline(const IntPoint& point, const Path& path)
{
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < path.size(); ++i)
        best = std::min(best, distanceToEdge(point, path[i], path[(i + 1) % path.size()]));
    return best;
}

bool PackerHelper::withinDistance(const IntPoint& point, const Path& path, cInt distance)
{
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (edgeWithin(point, path[i], path[(i + 1) % path.size()], distance))
            return true;
    }
    return false;
}

bool PackerHelper::doesIntersect(const Path& path, const Paths& b)
{
    return doesIntersect(Paths{path}, b);
}

namespace {

// Edges per band of an EdgeBands, about: a band holds a handful of edges whatever the outline's length.
constexpr std::size_t kEdgesPerBand = 4;
constexpr std::size_t kMostBands = 1024;

// One edge's part in ClipperLib::PointInPolygon (its loop, edge by edge): -1 when the point lies on the
// edge, 1 when the edge crosses the ray from the point to the right, else 0. Whether the point is inside
// is the parity of the crossings, unless some edge holds it.
int edgeCrossing(const IntPoint& pt, const IntPoint& ip, const IntPoint& ipNext)
{
    if (ipNext.Y == pt.Y && (ipNext.X == pt.X || (ip.Y == pt.Y && ((ipNext.X > pt.X) == (ip.X < pt.X)))))
        return -1;
    if ((ip.Y < pt.Y) == (ipNext.Y < pt.Y))
        return 0;
    if (ip.X >= pt.X && ipNext.X > pt.X)
        return 1;
    if (ip.X < pt.X && ipNext.X <= pt.X)
        return 0;
    const double d = double(ip.X - pt.X) * double(ipNext.Y - pt.Y) - double(ipNext.X - pt.X) * double(ip.Y - pt.Y);
    if (d == 0.0)
        return -1;
    return (d > 0.0) == (ipNext.Y > ip.Y) ? 1 : 0;
}

} // namespace

VertexBlocks::VertexBlocks(const ClipperLib::Path& path)
{
    for (std::size_t first = 0; first < path.size(); first += kVertices) {
        const std::size_t end = std::min(path.size(), first + kVertices);
        IntRect box{path[first].X, path[first].Y, path[first].X, path[first].Y};
        for (std::size_t i = first + 1; i < end; ++i) {
            box = {std::min(box.left, path[i].X), std::min(box.top, path[i].Y), std::max(box.right, path[i].X),
                   std::max(box.bottom, path[i].Y)};
        }
        mBoxes.push_back(box);
    }
}

EdgeBands::EdgeBands(const Path& path)
{
    const std::size_t n = path.size();
    if (n == 0)
        return;
    const IntRect box = PackerHelper::unitBounds(path);
    mTop = box.top;
    mBottom = box.bottom;
    const std::size_t count = std::clamp<std::size_t>(n / kEdgesPerBand, 1, kMostBands);
    mHeight = (mBottom - mTop) / cInt(count) + 1;
    const std::size_t bands = band(mBottom) + 1;
    // Each edge into the bands from its top row to its bottom row: counted, then placed.
    mFirst.assign(bands + 1, 0);
    const auto rows = [&path, n](std::size_t i) {
        const cInt y0 = path[i].Y;
        const cInt y1 = path[(i + 1) % n].Y;
        return std::make_pair(std::min(y0, y1), std::max(y0, y1));
    };
    for (std::size_t i = 0; i < n; ++i) {
        const auto [low, high] = rows(i);
        for (std::size_t b = band(low); b <= band(high); ++b)
            ++mFirst[b + 1];
    }
    for (std::size_t b = 0; b < bands; ++b)
        mFirst[b + 1] += mFirst[b];
    mEdges.resize(mFirst[bands]);
    std::vector<std::uint32_t> filled(mFirst.begin(), mFirst.end() - 1);
    for (std::size_t i = 0; i < n; ++i) {
        const auto [low, high] = rows(i);
        for (std::size_t b = band(low); b <= band(high); ++b)
            mEdges[filled[b]++] = std::uint32_t(i);
    }
}

// An edge that neither holds the point nor crosses its ray lies on no row of it: the point's band holds
// every edge that counts.
int EdgeBands::pointInPolygon(const IntPoint& point, const Path& path) const
{
    const std::size_t n = path.size();
    if (n < 3 || point.Y < mTop || point.Y > mBottom)
        return 0;
    const std::size_t b = band(point.Y);
    int result = 0;
    for (std::uint32_t k = mFirst[b]; k < mFirst[b + 1]; ++k) {
        const std::size_t i = mEdges[k];
        const int crossing = edgeCrossing(point, path[i], path[(i + 1) % n]);
        if (crossing < 0)
            return -1;
        result ^= crossing;
    }
    return result;
}

bool EdgeBands::withinDistance(const IntPoint& point, const Path& path, cInt distance) const
{
    const cInt low = std::max(point.Y - distance, mTop);
    const cInt high = std::min(point.Y + distance, mBottom);
    if (path.empty() || low > high)
        return false;
    const std::size_t n = path.size();
    for (std::size_t b = band(low); b <= band(high); ++b) {
        for (std::uint32_t k = mFirst[b]; k < mFirst[b + 1]; ++k) {
            const std::size_t i = mEdges[k];
            if (edgeWithin(point, path[i], path[(i + 1) % n], distance))
                return true;
        }
    }
    return false;
}

void PackerHelper::rotatePaths(const Paths& paths, int angle, Paths& out)
{
    const int a = normalizedQuarterTurn(angle);
    if (a == 0) {
        out = paths;
        return;
    }
    Paths turned(paths.size());
    if (a > 0) {
        for (std::size_t i = 0; i < paths.size(); ++i) {
            Path& target = turned[i];
            target.reserve(paths[i].size());
            for (const ClipperLib::IntPoint& p : paths[i]) {
                switch (a) {
                case 90:
                    target.emplace_back(-p.Y, p.X);
                    break;
                case 180:
                    target.emplace_back(-p.X, -p.Y);
                    break;
                default:
                    target.emplace_back(p.Y, -p.X);
                    break;
                }
            }
        }
    }
    out = std::move(turned);
}

void PackerHelper::erode(const Paths& paths, double radius, Paths& out, double arcTolerance)
{
    ClipperLib::ClipperOffset offset(2.0, arcTolerance);
    offset.AddPaths(paths, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
    offset.Execute(out, -radius);
}

bool PackerHelper::holdsNoDisk(const Paths& paths, double radius)
{
    // Square joins cut the corners of the erosion along tangents of the round ones, so they leave it a
    // little too small, never too large, and take far fewer vertices: when it is not empty, the disk fits
    // and the round erosion (too large, never too small) is not empty either.
    ClipperLib::ClipperOffset square(2.0, kErosionArcTolerance);
    square.AddPaths(paths, ClipperLib::jtSquare, ClipperLib::etClosedPolygon);
    Paths squared;
    square.Execute(squared, -radius);
    if (!squared.empty())
        return false;
    Paths eroded;
    erode(paths, radius, eroded);
    return eroded.empty();
}

namespace {

// The filled region of paths (positive fill, each path simple) as its edges, for the distance from many
// points to its outline.
class RegionDistance
{
public:
    explicit RegionDistance(const PackerHelper::Paths& paths)
    {
        for (const PackerHelper::Path& path : paths) {
            if (path.size() < 3)
                continue;
            mPaths.push_back({mEdges.size(), 0, ClipperLib::Orientation(path) ? 1 : -1});
            for (std::size_t i = 0; i < path.size(); ++i) {
                const IntPoint& a = path[i];
                const IntPoint& b = path[(i + 1) % path.size()];
                mEdges.push_back({double(a.X), double(a.Y), double(b.X - a.X), double(b.Y - a.Y)});
            }
            mPaths.back().end = mEdges.size();
        }
    }

    std::size_t edgeCount() const { return mEdges.size(); }

    // The distance from the point to the nearest edge, negative outside the region.
    double signedDistance(double x, double y) const
    {
        double nearest = std::numeric_limits<double>::infinity();
        int winding = 0;
        for (const PathEdges& path : mPaths) {
            bool inside = false;
            for (std::size_t i = path.first; i < path.end; ++i) {
                const Edge& e = mEdges[i];
                const double px = x - e.x;
                const double py = y - e.y;
                // A ray from the point towards smaller x crosses the edge.
                const bool spans = (py < 0.0) != (py < e.dy);
                if (spans && ((px * e.dy > py * e.dx) == (e.dy > 0.0)))
                    inside = !inside;
                const double length2 = e.dx * e.dx + e.dy * e.dy;
                const double u = length2 > 0.0 ? std::clamp((px * e.dx + py * e.dy) / length2, 0.0, 1.0) : 0.0;
                const double qx = px - u * e.dx;
                const double qy = py - u * e.dy;
                nearest = std::min(nearest, qx * qx + qy * qy);
            }
            if (inside)
                winding += path.sign;
        }
        const double distance = std::sqrt(nearest);
        return winding > 0 ? distance : -distance;
    }

private:
    struct Edge
    {
        double x, y, dx, dy;
    };
    struct PathEdges
    {
        std::size_t first, end;
        int sign; // +1 outer, -1 hole
    };
    std::vector<Edge> mEdges;
    std::vector<PathEdges> mPaths;
};

// Edges measured at most (points times edges) by one radius search: it ends there with the best disk
// found, which still fits. Far above what outlines of packing need.
constexpr double kMostEdgeDistances = 4.0e7;

} // namespace

double PackerHelper::inscribedRadius(const Paths& paths)
{
    // Square cells over the box, each with the signed distance from its centre to the outline. That
    // distance changes by at most the distance moved, so no point of a cell lies deeper than the centre's
    // distance plus half the cell's diagonal. The cell that could hold the deepest point is split into
    // four until no cell could beat the deepest centre by more than the tolerance.
    const IntRect box = unitBounds(paths);
    const double width = double(box.right) - double(box.left);
    const double height = double(box.bottom) - double(box.top);
    const double size = std::min(width, height);
    if (!(size > 0.0))
        return 0.0;
    const RegionDistance region(paths);
    struct Cell
    {
        double x, y, half, distance, reach;
        bool operator<(const Cell& other) const { return reach < other.reach; }
    };
    const auto cell = [&region](double x, double y, double half) {
        const double distance = region.signedDistance(x, y);
        return Cell{x, y, half, distance, distance + half * std::sqrt(2.0)};
    };
    std::priority_queue<Cell> cells;
    for (double x = double(box.left); x < double(box.right); x += size) {
        for (double y = double(box.top); y < double(box.bottom); y += size)
            cells.push(cell(x + 0.5 * size, y + 0.5 * size, 0.5 * size));
    }
    const double mostCells = kMostEdgeDistances / double(std::max<std::size_t>(region.edgeCount(), 1));
    double measured = double(cells.size());
    double best = 0.0;
    while (!cells.empty()) {
        const Cell top = cells.top();
        cells.pop();
        best = std::max(best, top.distance);
        // The deepest point of every cell left lies at most top.reach deep.
        if (top.reach - best <= kErosionArcTolerance || measured >= mostCells)
            break;
        const double h = 0.5 * top.half;
        for (const double dx : {-h, h}) {
            for (const double dy : {-h, h})
                cells.push(cell(top.x + dx, top.y + dy, h));
        }
        measured += 4.0;
    }
    // A tolerance to spare: the packer's probe radii step at whole pixel widths, and an outline whose
    // largest disk lies exactly on a step (a band of a whole number of pixels) rules out more blocks
    // with the step below.
    return std::max(0.0, best - kErosionArcTolerance);
}

QRect PackerHelper::rotateBox(const QRect& box, int angle)
{
    const int l = box.left();
    const int t = box.top();
    const int r = box.right();
    const int b = box.bottom();
    switch (normalizedQuarterTurn(angle)) {
    case 0:
        return box;
    case 90:
        return QRect(QPoint(-b - 1, l), QPoint(-t - 1, r));
    case 180:
        return QRect(QPoint(-r - 1, -b - 1), QPoint(-l - 1, -t - 1));
    case 270:
        return QRect(QPoint(t, -r - 1), QPoint(b, -l - 1));
    default:
        return QRect();
    }
}

SimplifyFreePolygon::SimplifyFreePolygon(int width, int height)
    : mWidth(width)
    , mHeight(height)
{
}

void SimplifyFreePolygon::simplify(const PolyTree& polyTree, QList<Paths>& out) const
{
    QList<Paths> groups;
    createIndependentPathsFromPolyTree(polyTree, groups);
    appendOptimizedPaths(groups, out);
}

void SimplifyFreePolygon::createIndependentPathsFromPolyTree(const PolyTree& polyTree, QList<Paths>& out) const
{
    polynode2paths(polyTree.Childs, out);
}

void SimplifyFreePolygon::polynode2paths(const std::vector<PolyNode*>& nodes, QList<Paths>& out) const
{
    for (const PolyNode* node : nodes) {
        Paths group{node->Contour};
        for (const PolyNode* hole : node->Childs) {
            group.push_back(hole->Contour);
            polynode2paths(hole->Childs, out);
        }
        out.append(std::move(group));
    }
}

void SimplifyFreePolygon::appendOptimizedPaths(QList<Paths>& groups, QList<Paths>& out) const
{
    for (Paths& group : groups) {
        optimizePaths(group);
        if (!group.empty())
            out.append(group);
    }
}

void SimplifyFreePolygon::optimizePaths(Paths& paths)
{
    paths.erase(std::remove_if(paths.begin(), paths.end(), [](const Path& path) { return path.empty(); }), paths.end());
}

void SimplifyFreePolygon::optimizePath(Path path, Path& out) const
{
    // The optimizer only ever adds material to a polygon on its own right-hand side: an outer outline
    // grows, a hole shrinks. Reversed, a free outline counts as a hole and shrinks.
    ClipperLib::ReversePath(path);
    const GPolygon polygon = ClipperHelper::path2Polygon(path, ClipperHelper::kPixelScale);
    try {
        const GPolygon reduced = PolygonOptimizer().reduceVertices(polygon, QSize(mWidth, mHeight),
                                                                   kFreeOutlineReductionLevel, false);
        out.clear();
        ClipperHelper::polygon2Path(reduced, out, ClipperHelper::kPixelScale);
        ClipperLib::ReversePath(out);
    } catch (const TracerError& error) {
        GDebug(WARN, "SimplifyFreePolygon::optimizePath") << error.toString();
        ClipperLib::ReversePath(path);
        out = std::move(path);
    }
}

} // namespace vx
