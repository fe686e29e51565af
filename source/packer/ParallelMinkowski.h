#pragma once

#include <polyclipping/clipper.hpp>

#include <cstddef>
#include <functional>
#include <vector>

namespace vx {

class SearchExecutor;

// Minkowski sums and differences of Clipper paths whose final union is computed chunk by chunk.
//
// Clipper's own MinkowskiSum/MinkowskiDiff build one four-sided piece (quad) per pair of an edge of one
// path and an edge of the other and union all of them in one Execute call. For the no-fit polygons of
// packing that call dominates: the sweep over a few thousand quads is far from linear. Here the quads are
// cut into runs of about 125, every run is unioned on its own (as work items of an executor), and the run results are
// united pair by pair up a tree, each union as soon as its two inputs exist, until one is left. The region is the same
// as Clipper's; the result paths are identical whatever the number of threads.
//
// Our own namespace: Debian's libpolyclipping exports its internal quad builder as
// ClipperLib::Minkowski(poly, path, solution, isSum, isClosed) without declaring it, and the library's
// MinkowskiSum and MinkowskiDiff have the names used here.
namespace packer {

using ClipperLib::IntRect;
using ClipperLib::Path;
using ClipperLib::Paths;

// Replaces solution by the quads of the Minkowski sum (isSum) or difference of poly and path, not unioned.
// A difference's points are path point minus poly point. Every quad is made orientation-true. An empty
// poly or path gives an empty solution.
void MinkowskiQuads(const Path& poly, const Path& path, Paths& solution, bool isSum, bool isClosed);

// Replaces solution by the non-zero union of its paths, computed chunk-wise (see MinkowskiChunkRanges),
// then pairwise over neighbouring results. With four or more chunks that hold paths the unions are the
// executor's items; the calling thread unites too and returns when all are done. Clipper's exceptions
// (and std::bad_alloc) reach the caller in both cases, the one of the lowest chunk first.
void Minkowski(Paths& solution, SearchExecutor& executor);

void MinkowskiSum(const Path& pattern, const Path& path, Paths& solution, bool pathIsClosed, SearchExecutor& executor);
// The region of poly2 point minus poly1 point, over both closed outlines.
void MinkowskiDiff(const Path& poly1, const Path& poly2, Paths& solution, SearchExecutor& executor);

// Whether a box of the plane (a quad's bounding box, or one holding several quads) may meet the set of
// interest; false only when it certainly does not.
using QuadBoxTest = std::function<bool(const IntRect&)>;
// The same for a quad itself (four points of a parallelogram), asked of the quads whose box passed.
using QuadTest = std::function<bool(const Path&)>;

// The union, chunk-wise as Minkowski(solution, executor), of the quads of MinkowskiQuads(poly1, poly2, .,
// false, true) less those whose bounding box misses the box (edges included) or fails the test when one
// is given, or which fail the quad test when one is given. The chunks are those of all quads, each quad
// left out missing from its own, so inside the box (and the tests' set) the region is the same as
// MinkowskiDiff's, up to the unions' rounding of intersection points, and elsewhere less. Each chunk's
// quads are made by the union of that chunk, so the tests may be asked from several threads at once.
void MinkowskiDiff(const Path& poly1, const Path& poly2, const IntRect& box, Paths& solution, SearchExecutor& executor,
                   const QuadBoxTest& test = {}, const QuadTest& quadTest = {});

// Work done by MinkowskiDiff since the program started (every thread), for benchmarks.
struct MinkowskiWork
{
    unsigned long long calls;
    unsigned long long quads;        // quads united
    unsigned long long quadsSkipped; // quads left out because they missed the box of interest
};
MinkowskiWork MinkowskiDiffWork();

// Sum of the pattern with every path of a set, unioned in one Clipper call; with pathIsClosed each path
// itself, moved by the pattern's first point, is added as clip so the inside is filled. The pattern must
// not be empty when pathIsClosed.
void MinkowskiSum_slow(const Path& pattern, const Paths& paths, Paths& solution, bool pathIsClosed);

// The chunking of Minkowski(solution, executor): for N points in all paths there are N / 500 chunks
// (one when N < 500); each of the first chunks takes pathCount / chunks consecutive paths, the last one
// the rest. Returned as [first, end) path index pairs, in order.
struct MinkowskiChunkRange
{
    std::size_t first;
    std::size_t end;
};
std::vector<MinkowskiChunkRange> MinkowskiChunkRanges(const Paths& solution);
// Whether that many chunks go to the executor (fewer are united on the calling thread).
bool MinkowskiChunksGoToExecutor(std::size_t chunkCount);

} // namespace packer

} // namespace vx
