#include "packer/ParallelMinkowski.h"

#include "packer/SearchExecutor.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <exception>

namespace vx {

namespace packer {

using namespace ClipperLib;

namespace {

constexpr std::size_t kPointsPerChunk = 500;
constexpr std::size_t kMinimumChunksForPool = 4;
constexpr double kSliverWidth = 1.0; // units

void translatePath(const Path& input, Path& output, const IntPoint& delta)
{
    output.resize(input.size());
    for (std::size_t i = 0; i < input.size(); ++i)
        output[i] = IntPoint(input[i].X + delta.X, input[i].Y + delta.Y);
}

// Twice the area over the perimeter: the width of a thin path, in units.
double meanWidth(const Path& path)
{
    double perimeter = 0.0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const IntPoint& a = path[i];
        const IntPoint& b = path[(i + 1) % path.size()];
        perimeter += std::hypot(double(a.X - b.X), double(a.Y - b.Y));
    }
    return perimeter > 0.0 ? 2.0 * std::abs(Area(path)) / perimeter : 0.0;
}

// Whether the path is less than a sliver wide. The perimeter is at most the sum of the edges' spans on
// both axes (exact in doubles): a path whose doubled area is twice that is far wider, and needs no
// lengths of its edges.
bool isSliver(const Path& path)
{
    double spans = 0.0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const IntPoint& a = path[i];
        const IntPoint& b = path[(i + 1) % path.size()];
        spans += double(std::abs(a.X - b.X)) + double(std::abs(a.Y - b.Y));
    }
    if (spans > 0.0 && 2.0 * std::abs(Area(path)) >= 2.0 * kSliverWidth * spans)
        return false;
    return meanWidth(path) < kSliverWidth;
}

// Every union rounds its intersection points to whole units, so where two results that were rounded on
// their own meet, hair-thin gaps of a unit or two square units can stay open between them (one call
// over all quads leaves none). Those paths, less than a unit wide, are dropped.
void dropRoundingSlivers(Paths& paths)
{
    paths.erase(std::remove_if(paths.begin(), paths.end(), isSliver), paths.end());
}

void appendMoved(Paths& target, Paths& source)
{
    target.reserve(target.size() + source.size());
    for (Path& path : source)
        target.push_back(std::move(path));
    source.clear();
}

} // namespace

void MinkowskiQuads(const Path& poly, const Path& path, Paths& solution, bool isSum, bool isClosed)
{
    solution.clear();
    const std::size_t m = poly.size();
    const std::size_t n = path.size();
    if (m == 0 || n == 0)
        return;

    std::vector<Path> rows(n);
    for (std::size_t i = 0; i < n; ++i) {
        Path& row = rows[i];
        row.reserve(m);
        for (std::size_t j = 0; j < m; ++j) {
            if (isSum)
                row.emplace_back(path[i].X + poly[j].X, path[i].Y + poly[j].Y);
            else
                row.emplace_back(path[i].X - poly[j].X, path[i].Y - poly[j].Y);
        }
    }

    const std::size_t k = isClosed ? 1 : 0;
    solution.reserve((n + k) * (m + 1));
    for (std::size_t i = 0; i + 1 < n + k; ++i) {
        const Path& row0 = rows[i % n];
        const Path& row1 = rows[(i + 1) % n];
        for (std::size_t j = 0; j < m; ++j) {
            Path quad{row0[j], row1[j], row1[(j + 1) % m], row0[(j + 1) % m]};
            if (!Orientation(quad))
                ReversePath(quad);
            solution.push_back(std::move(quad));
        }
    }
}

namespace {

std::vector<MinkowskiChunkRange> chunkRanges(std::size_t pathCount, std::size_t pointCount)
{
    const std::size_t count = pointCount >= kPointsPerChunk ? pointCount / kPointsPerChunk : 1;
    const std::size_t share = pathCount / count;

    std::vector<MinkowskiChunkRange> ranges;
    ranges.reserve(count);
    for (std::size_t c = 0; c + 1 < count; ++c)
        ranges.push_back({c * share, (c + 1) * share});
    ranges.push_back({(count - 1) * share, pathCount});
    return ranges;
}

} // namespace

std::vector<MinkowskiChunkRange> MinkowskiChunkRanges(const Paths& solution)
{
    std::size_t points = 0;
    for (const Path& path : solution)
        points += path.size();
    return chunkRanges(solution.size(), points);
}

bool MinkowskiChunksGoToExecutor(std::size_t chunkCount)
{
    return chunkCount >= kMinimumChunksForPool;
}

namespace {

// One union of the merge tree over the chunks: a chunk's quads (the leaves), or the results of two
// neighbouring nodes of the level below. A node with one child takes that child's result as it is.
struct MergeNode
{
    Paths paths;
    MergeNode* parent = nullptr;
    std::atomic<int> pending{0}; // children not yet done
    std::exception_ptr error;
    MergeNode* left = nullptr;
    MergeNode* right = nullptr;
};

// The levels of the tree, leaves first; each level pairs neighbours of the one below, the odd one out
// going up alone. The pairing depends only on the chunk count.
std::vector<std::vector<MergeNode>> mergeTree(std::size_t chunkCount)
{
    std::vector<std::vector<MergeNode>> levels;
    levels.emplace_back(chunkCount);
    while (levels.back().size() > 1) {
        std::vector<MergeNode>& below = levels.back();
        std::vector<MergeNode> upper((below.size() + 1) / 2);
        levels.push_back(std::move(upper));
        std::vector<MergeNode>& lower = levels[levels.size() - 2];
        std::vector<MergeNode>& above = levels.back();
        for (std::size_t i = 0; i < above.size(); ++i) {
            above[i].left = &lower[2 * i];
            lower[2 * i].parent = &above[i];
            if (2 * i + 1 < lower.size()) {
                above[i].right = &lower[2 * i + 1];
                lower[2 * i + 1].parent = &above[i];
            }
            above[i].pending.store(above[i].right ? 2 : 1, std::memory_order_relaxed);
        }
    }
    return levels;
}

void unite(MergeNode& node)
{
    try {
        Clipper clipper;
        clipper.AddPaths(node.paths, ptSubject, true);
        clipper.Execute(ctUnion, node.paths, pftNonZero, pftNonZero);
    } catch (...) {
        node.error = std::current_exception();
    }
}

// Called when a node is done: the thread that completes the last child of a parent computes the parent
// at once, and so on up. So the upper unions start as soon as their inputs exist, without waiting for
// the rest of their level, and no union waits for a thread to be handed its work.
void completed(MergeNode* node)
{
    for (MergeNode* parent = node->parent; parent; parent = parent->parent) {
        if (parent->pending.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        // The error of the leftmost chunk goes up first.
        parent->error = parent->left->error ? parent->left->error : (parent->right ? parent->right->error : nullptr);
        appendMoved(parent->paths, parent->left->paths);
        if (!parent->right)
            continue;
        appendMoved(parent->paths, parent->right->paths);
        if (!parent->error)
            unite(*parent);
    }
}

struct Leaf
{
    MergeNode* node = nullptr;
    std::size_t chunk = 0;
};

// Makes the paths of one chunk, by its index, in place of paths given up front.
using MakeChunk = std::function<void(std::size_t chunk, Paths& paths)>;

// Replaces solution by the union of the chunks' paths, chunk by chunk up the merge tree. A chunk without
// paths is empty from the start: its union would give nothing. With `make`, the chunks are made by their
// leaves, side by side like their unions, and `chunks` only gives their number.
void uniteChunks(std::vector<Paths>& chunks, SearchExecutor& executor, Paths& solution, const MakeChunk& make = {})
{
    std::vector<std::vector<MergeNode>> tree = mergeTree(chunks.size());
    std::vector<Leaf> leaves;
    leaves.reserve(chunks.size());
    std::vector<MergeNode*> empty;
    for (std::size_t c = 0; c < chunks.size(); ++c) {
        MergeNode& node = tree.front()[c];
        node.paths = std::move(chunks[c]);
        if (!make && node.paths.empty()) {
            empty.push_back(&node);
            continue;
        }
        leaves.emplace_back();
        leaves.back().node = &node;
        leaves.back().chunk = c;
    }
    // Unions above empty chunks alone get no paths either, and cannot fail.
    for (MergeNode* node : empty)
        completed(node);
    SearchExecutor& runner = MinkowskiChunksGoToExecutor(leaves.size()) ? executor : SearchExecutor::inlineExecutor();

    // The chunk results overlap their neighbours along long bands, and one union of all of them costs
    // far more than the chunks together (for 200 x 3000 outline vertices about 55 s against 2.5 s). So
    // neighbours are united pair by pair up a tree until one result is left, every union taking two
    // results of about equal size; the whole difference then takes about as long as its chunks. Every
    // union of the tree gets the same inputs in the same order whichever thread computes it and when,
    // so the paths come out the same whatever the number of threads. The pool's workers take chunks
    // from the front, the caller from the back, so they meet late. An error of a leaf or of the climb
    // above it (memory) comes back from the run, the lowest chunk's first.
    runner.run(
        leaves.size(),
        [&make, &leaves](std::size_t index) {
            Leaf& leaf = leaves[index];
            if (make)
                make(leaf.chunk, leaf.node->paths);
            if (!leaf.node->paths.empty())
                unite(*leaf.node);
            completed(leaf.node);
        },
        true);
    MergeNode& root = tree.back().front();
    // A single chunk is united once more on its own, as the top pair is.
    if (!root.error && chunks.size() == 1)
        unite(root);
    if (root.error)
        std::rethrow_exception(root.error);
    solution = std::move(root.paths);
    dropRoundingSlivers(solution);
}

} // namespace

void Minkowski(Paths& solution, SearchExecutor& executor)
{
    const std::vector<MinkowskiChunkRange> ranges = MinkowskiChunkRanges(solution);
    std::vector<Paths> chunks(ranges.size());
    for (std::size_t c = 0; c < ranges.size(); ++c) {
        chunks[c].reserve(ranges[c].end - ranges[c].first);
        for (std::size_t i = ranges[c].first; i < ranges[c].end; ++i)
            chunks[c].push_back(std::move(solution[i]));
    }
    uniteChunks(chunks, executor, solution);
}

void MinkowskiSum(const Path& pattern, const Path& path, Paths& solution, bool pathIsClosed, SearchExecutor& executor)
{
    MinkowskiQuads(pattern, path, solution, true, pathIsClosed);
    Minkowski(solution, executor);
}

namespace {
std::atomic<unsigned long long> gDiffCalls{0};
std::atomic<unsigned long long> gDiffQuads{0};
std::atomic<unsigned long long> gDiffQuadsSkipped{0};

// Per edge of a closed path (from point i to point i + 1), its box.
std::vector<IntRect> edgeBoxes(const Path& path)
{
    std::vector<IntRect> boxes(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        const IntPoint& a = path[i];
        const IntPoint& b = path[(i + 1) % path.size()];
        boxes[i] = {std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)};
    }
    return boxes;
}
} // namespace

MinkowskiWork MinkowskiDiffWork()
{
    return {gDiffCalls.load(std::memory_order_relaxed), gDiffQuads.load(std::memory_order_relaxed),
            gDiffQuadsSkipped.load(std::memory_order_relaxed)};
}

void MinkowskiDiff(const Path& poly1, const Path& poly2, const IntRect& box, Paths& solution, SearchExecutor& executor,
                   const QuadBoxTest& test, const QuadTest& quadTest)
{
    solution.clear();
    const std::size_t m = poly1.size();
    const std::size_t n = poly2.size();
    if (m == 0 || n == 0) {
        gDiffCalls.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // The chunks are those of all n x m quads of four points each, and a quad left out is missing from
    // its chunk, as four equal points would be: they have no area and Clipper does not add them at all.
    // So the chunks of the union hold the same quads as for the whole difference, and the rounding of
    // their intersection points, chunk by chunk and level by level, comes out the same where it shapes
    // the region: the placements follow the whole difference's to the unit.
    const std::vector<MinkowskiChunkRange> ranges = chunkRanges(n * m, 4 * n * m);
    // The quad of edge i of poly2 and edge j of poly1 holds the four differences of their end points, so
    // its box runs from (edge i's low end - edge j's high end) to (edge i's high end - edge j's low end).
    const std::vector<IntRect> edges1 = edgeBoxes(poly1);
    const std::vector<IntRect> edges2 = edgeBoxes(poly2);
    IntRect all1{edges1[0]};
    for (const IntRect& e : edges1)
        all1 = {std::min(all1.left, e.left), std::min(all1.top, e.top), std::max(all1.right, e.right),
                std::max(all1.bottom, e.bottom)};
    // The quad of edge i of poly2 and edge j of poly1 into quads, unless it is left out: 1 when kept.
    const auto keepQuad = [&](std::size_t i, std::size_t j, Paths& quads) -> std::size_t {
        const IntRect& e1 = edges1[j];
        const IntRect& e2 = edges2[i];
        const IntRect quadBox{e2.left - e1.right, e2.top - e1.bottom, e2.right - e1.left, e2.bottom - e1.top};
        if (quadBox.left > box.right || quadBox.right < box.left || quadBox.top > box.bottom || quadBox.bottom < box.top
            || (test && !test(quadBox)))
            return 0;
        const IntPoint& a = poly2[i];
        const IntPoint& b = poly2[(i + 1) % n];
        const IntPoint& p = poly1[j];
        const IntPoint& q = poly1[(j + 1) % m];
        Path quad{IntPoint(a.X - p.X, a.Y - p.Y), IntPoint(b.X - p.X, b.Y - p.Y), IntPoint(b.X - q.X, b.Y - q.Y),
                  IntPoint(a.X - q.X, a.Y - q.Y)};
        if (quadTest && !quadTest(quad))
            return 0;
        if (!Orientation(quad))
            ReversePath(quad);
        quads.push_back(std::move(quad));
        return 1;
    };
    std::atomic<std::size_t> kept{0};
    // Each leaf of the union makes its own chunk's quads, in index order: with the tests, making them
    // costs a good part of a large difference.
    const MakeChunk make = [&](std::size_t chunk, Paths& quads) {
        const MinkowskiChunkRange& range = ranges[chunk];
        std::size_t keptHere = 0;
        for (std::size_t index = range.first; index < range.end;) {
            // Edge i of poly2 against the edges of poly1 in the chunk; none of them when its reach misses.
            const std::size_t i = index / m;
            const std::size_t rowEnd = std::min(range.end, (i + 1) * m);
            const IntRect& e2 = edges2[i];
            const IntRect reach{e2.left - all1.right, e2.top - all1.bottom, e2.right - all1.left, e2.bottom - all1.top};
            if (reach.left > box.right || reach.right < box.left || reach.top > box.bottom || reach.bottom < box.top
                || (test && !test(reach))) {
                index = rowEnd;
                continue;
            }
            for (; index < rowEnd; ++index)
                keptHere += keepQuad(i, index % m, quads);
        }
        kept.fetch_add(keptHere, std::memory_order_relaxed);
    };
    std::vector<Paths> chunks(ranges.size());
    uniteChunks(chunks, executor, solution, make);
    gDiffCalls.fetch_add(1, std::memory_order_relaxed);
    gDiffQuads.fetch_add(kept.load(), std::memory_order_relaxed);
    gDiffQuadsSkipped.fetch_add(n * m - kept.load(), std::memory_order_relaxed);
}

void MinkowskiDiff(const Path& poly1, const Path& poly2, Paths& solution, SearchExecutor& executor)
{
    MinkowskiQuads(poly1, poly2, solution, false, true);
    gDiffCalls.fetch_add(1, std::memory_order_relaxed);
    gDiffQuads.fetch_add(solution.size(), std::memory_order_relaxed);
    Minkowski(solution, executor);
}

void MinkowskiSum_slow(const Path& pattern, const Paths& paths, Paths& solution, bool pathIsClosed)
{
    Clipper clipper;
    Paths quads;
    Path moved;
    for (const Path& path : paths) {
        MinkowskiQuads(pattern, path, quads, true, pathIsClosed);
        clipper.AddPaths(quads, ptSubject, true);
        if (pathIsClosed) {
            translatePath(path, moved, pattern.at(0));
            clipper.AddPath(moved, ptClip, true);
        }
    }
    clipper.Execute(ctUnion, solution, pftNonZero, pftNonZero);
}

} // namespace packer

} // namespace vx
