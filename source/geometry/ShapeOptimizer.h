#pragma once

#include "geometry/ShapeWithHoles.h"

namespace vx {

// Simplifies the shapes traced from one mask before the packer sees them: closes narrow gaps, reduces
// the vertices of every outline and merges what now overlaps, as long as that lowers the total vertex
// count. Serves one simplification: build it from the traced shapes, call reduceAndMerge once, read
// optimizedShapes.
class ShapeOptimizer
{
public:
    explicit ShapeOptimizer(const ShapeList& shapes);

    // The simplification loop; `level` is the largest area (square pixels) one change of a vertex
    // reduction may add. Below 1 nothing is closed and only pixel steps are cut. Passes TracerError
    // and Clipper's exceptions on.
    void reduceAndMerge(int level);
    // One vertex reduction over all outlines; pixel steps are cut in the first one only.
    void reduceVertices(int level);
    void mergeOverlaps();

    ShapeList optimizedShapes() const { return mShapes; }
    // Passes the last reduceAndMerge ran (for the benchmark and tests).
    int passCount() const { return mPassCount; }

private:
    ShapeList mShapes;
    bool mPixelStepsRemoved = false;
    int mPassCount = 0;
};

} // namespace vx
