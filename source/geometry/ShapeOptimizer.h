#pragma once

#include "geometry/ShapeWithHoles.h"

namespace vx {

class IAbortCheck;

// Simplifies the shapes traced from one mask before the packer sees them: closes narrow gaps, reduces
// the vertices of every outline and merges what now overlaps, as long as that lowers the total vertex
// count. Serves one simplification: build it from the traced shapes, call reduceAndMerge once, read
// optimizedShapes.
class ShapeOptimizer
{
public:
    // The abort check (may be null) is asked between the steps of every pass and between the outlines
    // a reduction takes: a pass over a shape of thousands of holes takes seconds. Once it answers, the
    // step ends with AbortedError and the optimizer's shapes are of no further use. Not owned; must
    // outlive the optimizer.
    explicit ShapeOptimizer(const ShapeList& shapes, const IAbortCheck* abortCheck = nullptr);

    // The simplification loop; `level` is the largest area (square pixels) one change of a vertex
    // reduction may add. Below 1 nothing is closed and only pixel steps are cut. Passes Clipper's
    // exceptions on.
    void reduceAndMerge(int level);
    // One vertex reduction over all outlines; pixel steps are cut in the first one only.
    void reduceVertices(int level);
    void mergeOverlaps();

    ShapeList optimizedShapes() const { return mShapes; }
    // Passes the last reduceAndMerge ran (for the benchmark and tests).
    int passCount() const { return mPassCount; }

private:
    ShapeList mShapes;
    const IAbortCheck* mAbortCheck;
    bool mPixelStepsRemoved = false;
    int mPassCount = 0;
};

} // namespace vx
