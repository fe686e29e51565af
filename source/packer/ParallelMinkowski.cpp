#include "packer/ParallelMinkowski.h"

#include "packer/ClaimedWork.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>

namespace ClipperLib {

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

// One union to compute: a run of consecutive quads, or the paths of two neighbouring results of the level
// below.
struct Chunk : ClaimedWork
{
    Paths paths;
};

void uniteChunk(Chunk& chunk)
{
    Clipper clipper;
    clipper.AddPaths(chunk.paths, ptSubject, true);
    clipper.Execute(ctUnion, chunk.paths, pftNonZero, pftNonZero);
}

void uniteChunks(std::vector<Chunk>& chunks, bool parallel)
{
    // The pool's workers take chunks from the front, the caller from the back, so they meet late.
    runClaimedWork(chunks, uniteChunk, parallel, true);
    // The error of the lowest chunk first, whichever thread met it.
    for (const Chunk& chunk : chunks) {
        if (chunk.error)
            std::rethrow_exception(chunk.error);
    }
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

// Every union rounds its intersection points to whole units, so where two results that were rounded on
// their own meet, hair-thin gaps of a unit or two square units can stay open between them (one call
// over all quads leaves none). Those paths, less than a unit wide, are dropped.
void dropRoundingSlivers(Paths& paths)
{
    paths.erase(std::remove_if(paths.begin(), paths.end(),
                               [](const Path& path) { return meanWidth(path) < kSliverWidth; }),
                paths.end());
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

std::vector<MinkowskiChunkRange> MinkowskiChunkRanges(const Paths& solution)
{
    std::size_t points = 0;
    for (const Path& path : solution)
        points += path.size();
    const std::size_t count = points >= kPointsPerChunk ? points / kPointsPerChunk : 1;
    const std::size_t share = solution.size() / count;

    std::vector<MinkowskiChunkRange> ranges;
    ranges.reserve(count);
    for (std::size_t c = 0; c + 1 < count; ++c)
        ranges.push_back({c * share, (c + 1) * share});
    ranges.push_back({(count - 1) * share, solution.size()});
    return ranges;
}

bool MinkowskiChunksGoToPool(std::size_t chunkCount, Threading threading)
{
    return threading != thSingle && chunkCount >= kMinimumChunksForPool;
}

void Minkowski(Paths& solution, Threading threading)
{
    const std::vector<MinkowskiChunkRange> ranges = MinkowskiChunkRanges(solution);
    const bool parallel = MinkowskiChunksGoToPool(ranges.size(), threading);
    std::vector<Chunk> level(ranges.size());
    for (std::size_t c = 0; c < ranges.size(); ++c) {
        Paths& target = level[c].paths;
        target.reserve(ranges[c].end - ranges[c].first);
        for (std::size_t i = ranges[c].first; i < ranges[c].end; ++i)
            target.push_back(std::move(solution[i]));
    }
    uniteChunks(level, parallel);

    // The chunk results overlap their neighbours along long bands, and one union of all of them costs
    // far more than the chunks together (for 200 x 3000 outline vertices about 55 s against 2.5 s). So
    // neighbours are united pair by pair, level by level, until one result is left, every union taking
    // two results of about equal size; the whole difference then takes about as long as its chunks. The pairing depends only on the chunk count,
    // so the paths come out the same whatever the number of threads. A single chunk is united once more
    // on its own, as the top pair is.
    if (level.size() == 1) {
        level.front().claimed.store(false, std::memory_order_relaxed);
        uniteChunks(level, false);
    }
    while (level.size() > 1) {
        std::vector<Chunk> upper((level.size() + 1) / 2);
        for (std::size_t i = 0; i < upper.size(); ++i) {
            appendMoved(upper[i].paths, level[2 * i].paths);
            if (2 * i + 1 < level.size())
                appendMoved(upper[i].paths, level[2 * i + 1].paths);
            else
                upper[i].claimed.store(true, std::memory_order_relaxed); // the odd one out goes up as it is
        }
        uniteChunks(upper, parallel);
        level.swap(upper);
    }
    solution = std::move(level.front().paths);
    dropRoundingSlivers(solution);
}

void MinkowskiSum(const Path& pattern, const Path& path, Paths& solution, bool pathIsClosed, Threading threading)
{
    MinkowskiQuads(pattern, path, solution, true, pathIsClosed);
    Minkowski(solution, threading);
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

std::size_t MinkowskiDiffQuadsMeeting(const Path& poly1, const Path& poly2, const IntRect& box, Paths& solution,
                                      const QuadBoxTest& test)
{
    solution.clear();
    const std::size_t m = poly1.size();
    const std::size_t n = poly2.size();
    if (m == 0 || n == 0)
        return 0;
    // The quad of edge i of poly2 and edge j of poly1 holds the four differences of their end points, so
    // its box runs from (edge i's low end - edge j's high end) to (edge i's high end - edge j's low end).
    const std::vector<IntRect> edges1 = edgeBoxes(poly1);
    const std::vector<IntRect> edges2 = edgeBoxes(poly2);
    IntRect all1{edges1[0]};
    for (const IntRect& e : edges1)
        all1 = {std::min(all1.left, e.left), std::min(all1.top, e.top), std::max(all1.right, e.right),
                std::max(all1.bottom, e.bottom)};
    // A quad left out keeps its place as four equal points, which have no area and which Clipper does not
    // add at all. So the chunks of the union hold the same quads as for the whole difference, and the
    // rounding of their intersection points, chunk by chunk and level by level, comes out the same where
    // it shapes the region: the placements follow the whole difference's to the unit.
    const Path placeholder(4, IntPoint(0, 0));
    solution.reserve(n * m);
    std::size_t skipped = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const IntRect& e2 = edges2[i];
        const IntRect reach{e2.left - all1.right, e2.top - all1.bottom, e2.right - all1.left, e2.bottom - all1.top};
        if (reach.left > box.right || reach.right < box.left || reach.top > box.bottom || reach.bottom < box.top
            || (test && !test(reach))) {
            skipped += m;
            solution.insert(solution.end(), m, placeholder);
            continue;
        }
        const IntPoint& a = poly2[i];
        const IntPoint& b = poly2[(i + 1) % n];
        for (std::size_t j = 0; j < m; ++j) {
            const IntRect& e1 = edges1[j];
            const IntRect quadBox{e2.left - e1.right, e2.top - e1.bottom, e2.right - e1.left, e2.bottom - e1.top};
            if (quadBox.left > box.right || quadBox.right < box.left || quadBox.top > box.bottom
                || quadBox.bottom < box.top || (test && !test(quadBox))) {
                ++skipped;
                solution.push_back(placeholder);
                continue;
            }
            const IntPoint& p = poly1[j];
            const IntPoint& q = poly1[(j + 1) % m];
            Path quad{IntPoint(a.X - p.X, a.Y - p.Y), IntPoint(b.X - p.X, b.Y - p.Y), IntPoint(b.X - q.X, b.Y - q.Y),
                      IntPoint(a.X - q.X, a.Y - q.Y)};
            if (!Orientation(quad))
                ReversePath(quad);
            solution.push_back(std::move(quad));
        }
    }
    return skipped;
}

void MinkowskiDiff(const Path& poly1, const Path& poly2, const IntRect& box, Paths& solution, Threading threading,
                   const QuadBoxTest& test)
{
    const std::size_t skipped = MinkowskiDiffQuadsMeeting(poly1, poly2, box, solution, test);
    gDiffCalls.fetch_add(1, std::memory_order_relaxed);
    gDiffQuads.fetch_add(solution.size() - skipped, std::memory_order_relaxed);
    gDiffQuadsSkipped.fetch_add(skipped, std::memory_order_relaxed);
    Minkowski(solution, threading);
}

void MinkowskiDiff(const Path& poly1, const Path& poly2, Paths& solution, Threading threading)
{
    MinkowskiQuads(poly1, poly2, solution, false, true);
    gDiffCalls.fetch_add(1, std::memory_order_relaxed);
    gDiffQuads.fetch_add(solution.size(), std::memory_order_relaxed);
    Minkowski(solution, threading);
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

} // namespace ClipperLib
