#pragma once

#include "packer/SearchExecutor.h"

#include "geometry/ShapeWithHoles.h"

#include <polyclipping/clipper.hpp>

#include <QList>
#include <QRect>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vx {

class CellShifts;

// The edges of a closed path sorted into horizontal bands, for an outline asked about many points: a
// point meets only the edges of its own rows. Answers exactly as ClipperLib::PointInPolygon and
// PackerHelper::withinDistance on the path it was made of, which every query must be given again.
class EdgeBands
{
public:
    using Path = ClipperLib::Path;

    EdgeBands() = default;
    explicit EdgeBands(const Path& path);

    int pointInPolygon(const ClipperLib::IntPoint& point, const Path& path) const;
    bool withinDistance(const ClipperLib::IntPoint& point, const Path& path, ClipperLib::cInt distance) const;

private:
    std::size_t band(ClipperLib::cInt y) const { return std::size_t((y - mTop) / mHeight); }

    ClipperLib::cInt mTop = 0;
    ClipperLib::cInt mBottom = -1;
    ClipperLib::cInt mHeight = 1;
    // Per band, where its edges start in mEdges (one more entry for the end); an edge is the index of its
    // first point and lies in every band its rows reach.
    std::vector<std::uint32_t> mFirst;
    std::vector<std::uint32_t> mEdges;
};

// The boxes of a closed path's vertices in runs of kVertices, for cutting the path's far chains against
// many boxes (PackerHelper::forEachNearVertex): a run that lies wholly beyond the same sides of a box
// is passed over at once. Answers for the path it was made of, which every query must be given again.
class VertexBlocks
{
public:
    static constexpr std::size_t kVertices = 16;

    VertexBlocks() = default;
    explicit VertexBlocks(const ClipperLib::Path& path);

    // The box of the run starting at vertex index * kVertices.
    const ClipperLib::IntRect& box(std::size_t index) const { return mBoxes[index]; }

private:
    std::vector<ClipperLib::IntRect> mBoxes;
};

// Geometry of the polygon packer on Clipper paths in packing units (ClipperHelper::kPixelScale per
// pixel). A path whose Clipper orientation is true (signed area >= 0, clockwise on screen with y down)
// is an outer boundary, one whose orientation is false a hole; ShapeWithHoles keeps the same convention,
// so shapes convert without reversing anything. Output parameters are appended to unless said otherwise.
class PackerHelper
{
public:
    using Path = ClipperLib::Path;
    using Paths = ClipperLib::Paths;
    // Paths held elsewhere, read in this order; saves copying placed outlines for one test.
    using PathRefs = std::vector<const Path*>;
    // A path held elsewhere with what the vertex test reads of it; `bands`, when not null, are its edges'.
    struct MeasuredPath
    {
        const Path* path = nullptr;
        const EdgeBands* bands = nullptr;
        ClipperLib::IntRect units{0, 0, -1, -1};
        bool orientation = true;
    };
    using MeasuredPaths = std::vector<MeasuredPath>;
    static MeasuredPath measured(const Path& path, const EdgeBands* bands = nullptr);

    // Per shape: the outer polygon into outers, then its holes into holes, each at kPixelScale; empty
    // conversions are skipped. outers and holes may be the same list, which then holds shape after shape
    // the outer path followed by its holes.
    static void addShapesWithHolesToPaths(const ShapeList& shapes, Paths& outers, Paths& holes);
    static void addShapeWithHolesToPaths(const ShapeWithHoles& shape, Paths& outers, Paths& holes);

    // No-fit polygons of a sprite around an obstacle (an occupied area): per sprite path, the Minkowski
    // difference obstacle - sprite path, united by itself, outer paths and holes alike. The results of
    // different sprite paths are concatenated, not united.
    //
    // Each difference is the set of translations at which that sprite path's outline meets the
    // obstacle's outline. Translations at which a sprite path lies wholly inside the obstacle, or the
    // obstacle wholly inside a sprite path, come out as holes of the difference and so are not covered:
    // the packer's overlap test against the placed outlines rejects those positions. Keeping the holes
    // is what lets a ring-shaped sprite go around an obstacle that fits in its hole.
    // The unions of the differences are the executor's items (here and below; default: this thread's).
    static void nonFitPolygon(const Paths& spritePaths, const Path& obstacle, Paths& out,
                              SearchExecutor& executor = SearchExecutor::inlineExecutor());
    // The same where only translations inside the box (units) matter: the quads that miss the box grown by
    // kQuadBoxMargin are left out of the unions, so inside the box the covered region is the same (up to
    // the unions' rounding) and outside it may be less.
    static void nonFitPolygon(const Paths& spritePaths, const Path& obstacle, const ClipperLib::IntRect& box,
                              Paths& out, SearchExecutor& executor = SearchExecutor::inlineExecutor());

    // The paths without the holes that growing the region by `units` closes: holes whose box is narrower
    // than twice that, by a margin far above Clipper's rounding, which no disk of that radius fits in. An
    // offset of the region by `units` (square or miter joins) is the same without them, and costs what the
    // paths that remain hold rather than what a lattice of thousands of holes does. A hole that reaches the
    // region's lowest row is kept: the offset takes its orientation from the path there.
    static Paths withoutClosingHoles(const Paths& paths, double units);

    // Appends a reversed copy of every hole (orientation false); outer paths, also those of zero area,
    // are dropped.
    static void appendHolesAsPolygons(const Paths& paths, Paths& out);

    // Inner-fit region: the translations at which the sprite path lies inside the polygon without
    // touching its outline. They are the holes of the Minkowski difference polygon - sprite path (the
    // other kind of hole, the polygon inside the sprite path, exists only for a sprite at least as large
    // as the polygon, which the packer rules out beforehand). Appended to out.
    static void possiblePlacementsInPolygon(const Path& spritePath, const Path& polygon, Paths& out,
                                            SearchExecutor& executor = SearchExecutor::inlineExecutor());
    // The same for all paths of a sprite: the intersection of their one-path regions. Replaces out; a
    // sprite without paths gives an empty out.
    //
    // Every translation that puts the sprite inside the polygon puts the sprite's box inside the polygon's
    // box: it lies in the box of such translations. A quad of a difference that misses that box, grown by
    // kQuadBoxMargin, cannot change what is covered inside it, so it is left out of the union (for a large
    // sprite most are). The holes of the smaller union that lie inside the box are the regions of the
    // whole difference; holes that appear where quads were left out reach beyond the grown box and are
    // dropped. Each sprite path is taken with its own box. Holes of the whole difference outside the box
    // are translations at which the polygon lies inside the sprite path, never a placement.
    //
    // Shifts, when given, must hold every translation at which the sprite (holes filled) lies inside the
    // polygon (CellRaster::shiftsHolding of the polygon's raster and the sprite's cell centres). For a
    // sprite of one outer path they take the place of the box for that path: they bound its region far
    // more tightly in a large polygon.
    static void possiblePlacementsInPolygon(const Paths& spritePaths, const Path& polygon, Paths& out,
                                            const CellShifts* shifts = nullptr,
                                            SearchExecutor& executor = SearchExecutor::inlineExecutor());
    // How deep, in units (a thousandth of a pixel), a vertex must lie inside an outline to count as an
    // intersection (hasVertexInside): well above the unit that offsets and intersections round to.
    static constexpr ClipperLib::cInt kVertexDepthTolerance = 10;
    // Units by which the box of translations that matter is grown before quads are tested against it: far
    // above the unit the unions round intersection points to.
    static constexpr ClipperLib::cInt kQuadBoxMargin = 10000;

    // More than 1e-5 square pixels of overlap (positive fill rule for both), or a vertex of a inside the
    // region of b by more than a thousandth of a pixel; touching is no intersection.
    static bool doesIntersect(const Paths& a, const Paths& b);
    static bool doesIntersect(const Paths& a, const PathRefs& b);
    static bool doesIntersect(const Path& path, const Paths& b);
    // Exact extent of paths in units; for no points, left and top above right and bottom.
    static ClipperLib::IntRect unitBounds(const Paths& paths);
    static ClipperLib::IntRect unitBounds(const Path& path);
    // Every path with each run of consecutive vertices that lie beyond one and the same side of the box
    // (in the open half-plane past it) replaced by the run's first and last vertex. The removed edges and
    // the new one lie in that half-plane, and the loop they form winds around no point outside it, so the
    // region of each path inside the box is unchanged, edge for edge: a boolean operation with paths
    // inside the box finds the same crossings, with far fewer edges to sweep over.
    static Paths withoutFarChains(const Paths& paths, const ClipperLib::IntRect& box);
    static Paths withoutFarChains(const PathRefs& paths, const ClipperLib::IntRect& box);
    // The same into result (replaced), whose storage is used again.
    static void withoutFarChains(const PathRefs& paths, const ClipperLib::IntRect& box, Paths& result);
    // The same with the vertex blocks of each path (blocks[k] those of paths[k]).
    static void withoutFarChains(const PathRefs& paths, const std::vector<const VertexBlocks*>& blocks,
                                 const ClipperLib::IntRect& box, Paths& result);
    // The vertices of one path that withoutFarChains keeps, in order, each handed to keep.
    template <typename Keep>
    static void forEachNearVertex(const Path& path, const ClipperLib::IntRect& box, Keep keep)
    {
        forEachNearVertex(path, box, keep, [](std::size_t i, unsigned) { return i + 1; });
    }
    // The same, passing over the runs of the blocks that lie wholly beyond the same sides of the box.
    template <typename Keep>
    static void forEachNearVertex(const Path& path, const VertexBlocks& blocks, const ClipperLib::IntRect& box,
                                  Keep keep)
    {
        forEachNearVertex(path, box, keep, [&](std::size_t i, unsigned sides) {
            if (sides == 0 || i % VertexBlocks::kVertices != 0)
                return i + 1;
            const ClipperLib::IntRect& b = blocks.box(i / VertexBlocks::kVertices);
            const unsigned all = (b.right < box.left ? 1u : 0u) | (b.bottom < box.top ? 2u : 0u)
                                 | (b.left > box.right ? 4u : 0u) | (b.top > box.bottom ? 8u : 0u);
            const unsigned any = (b.left < box.left ? 1u : 0u) | (b.top < box.top ? 2u : 0u)
                                 | (b.right > box.right ? 4u : 0u) | (b.bottom > box.bottom ? 8u : 0u);
            return all == any ? std::min(path.size(), i + VertexBlocks::kVertices) : i + 1;
        });
    }
    // The walk of both: `sameSidesUntil(i, sides)` is an index up to which the vertices after vertex i
    // lie beyond the same sides as it (a non-empty set), or i + 1. Such vertices only carry on the run
    // that vertex i ends in, so they are passed over.
    template <typename Keep, typename SameSidesUntil>
    static void forEachNearVertex(const Path& path, const ClipperLib::IntRect& box, Keep keep,
                                  SameSidesUntil sameSidesUntil)
    {
        // The open half-planes beyond each side that a point lies in, one bit each.
        const auto beyond = [&box](const ClipperLib::IntPoint& p) {
            return (p.X < box.left ? 1u : 0u) | (p.Y < box.top ? 2u : 0u) | (p.X > box.right ? 4u : 0u)
                   | (p.Y > box.bottom ? 8u : 0u);
        };
        std::size_t runStart = 0;
        unsigned runSides = 0;
        for (std::size_t i = 0; i < path.size();) {
            const unsigned sides = beyond(path[i]);
            const std::size_t next = sameSidesUntil(i, sides);
            if (i > runStart && (runSides & sides) != 0) {
                runSides &= sides;
            } else {
                if (i > runStart + 1)
                    keep(path[i - 1]); // the last vertex of the run that ends here
                keep(path[i]);
                runStart = i;
                runSides = sides;
            }
            i = next;
        }
        if (path.size() > runStart + 1)
            keep(path.back());
    }
    // The area part of that test.
    static bool overlapsMoreThanATrace(const Paths& a, const Paths& b);
    // The vertex part of that test, which finds parts of a that have no area (spikes, needles).
    static bool hasVertexInside(const Paths& a, const Paths& b);
    static bool hasVertexInside(const Paths& a, const PathRefs& b);
    static bool hasVertexInside(const Paths& a, const MeasuredPaths& b);
    // Euclidean distance in units from the point to the nearest edge of the closed path.
    static double distanceToOutline(const ClipperLib::IntPoint& point, const Path& path);
    // Whether distanceToOutline is at most the distance, measuring only the edges that may be that near.
    static bool withinDistance(const ClipperLib::IntPoint& point, const Path& path, ClipperLib::cInt distance);

    // Quarter turns about the origin: 90 maps (x, y) to (-y, x), 180 to (-x, -y), 270 to (y, -x).
    // The angle is taken as (angle + 360) rem 360. Replaces out by as many paths as paths holds; an
    // angle that is no quarter turn (or lies below -360) gives that many empty paths.
    static void rotatePaths(const Paths& paths, int angle, Paths& out);
    // The same turn of a pixel box, taken as the area of its pixels (a pixel at x goes to -x - 1); an
    // angle that is no quarter turn gives the null box QRect().
    static QRect rotateBox(const QRect& box, int angle);

    // Whether the filled region of paths (positive fill) holds no disk of the radius, in units: its
    // erosion by the radius is empty. The round joins of the erosion are cut by chords (kErosionArcTolerance),
    // which leaves it a little too large, never too small, so an empty erosion proves there is no such disk.
    static bool holdsNoDisk(const Paths& paths, double radius);
    // Replaces out by that erosion: the centres of the disks of the radius (in units) inside the region,
    // or a little more (chords up to arcTolerance units inside the true arcs).
    static void erode(const Paths& paths, double radius, Paths& out, double arcTolerance = kErosionArcTolerance);
    // The radius, in units, of a disk that fits inside the filled region of paths (each path simple) with
    // kErosionArcTolerance to spare, at most twice that below the largest one: a centre that deep was
    // measured against every edge. Zero for an empty region.
    static double inscribedRadius(const Paths& paths);
    // Units; how far the chords of the erosions above may lie inside the true arcs.
    static constexpr double kErosionArcTolerance = 50.0;
};

// Turns the free space left in a free block, which Clipper delivers as a polygon tree, into independent
// groups, each one outer path followed by its holes. The groups of islands inside a hole come before the
// group of the outer path around that hole.
class SimplifyFreePolygon
{
public:
    using Path = ClipperLib::Path;
    using Paths = ClipperLib::Paths;
    using PolyNode = ClipperLib::PolyNode;
    using PolyTree = ClipperLib::PolyTree;

    // The size in pixels of the area worked on (the free list's sheet).
    SimplifyFreePolygon(int width, int height);

    // Appends the groups of the tree to out, without empty paths or empty groups.
    void simplify(const PolyTree& polyTree, QList<Paths>& out) const;
    void createIndependentPathsFromPolyTree(const PolyTree& polyTree, QList<Paths>& out) const;
    // The grouping walk over a list of outer nodes; contours are taken as they are, empty ones included.
    void polynode2paths(const std::vector<PolyNode*>& nodes, QList<Paths>& out) const;
    // optimizePaths on each group, then appends the groups that still hold a path.
    void appendOptimizedPaths(QList<Paths>& groups, QList<Paths>& out) const;
    // Removes the empty paths, keeping the order of the others.
    static void optimizePaths(Paths& paths);
    // out = path with fewer vertices (PolygonOptimizer at level 45 in whole pixels, within the area's
    // size). The path is reversed around the reduction, so a free-space outline only shrinks and a hole
    // of it only grows: no free space is gained. When the reduction fails, a warning is logged and out
    // is the path unchanged.
    void optimizePath(Path path, Path& out) const;

    int width() const { return mWidth; }
    int height() const { return mHeight; }

private:
    int mWidth;
    int mHeight;
};

} // namespace vx
