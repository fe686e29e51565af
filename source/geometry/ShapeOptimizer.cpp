#include "geometry/ShapeOptimizer.h"

#include "geometry/PolygonOptimizer.h"
#include "geometry/ShapeOverlap.h"
#include "qel_tools/core/IAbortCheck.h"

#include <cmath>

namespace vx {

ShapeOptimizer::ShapeOptimizer(const ShapeList& shapes, const IAbortCheck* abortCheck)
    : mShapes(shapes)
    , mAbortCheck(abortCheck)
{
}

void ShapeOptimizer::reduceAndMerge(int level)
{
    // Closing by a quarter of the level's side: level 1 to 15 closes nothing, 16 to 63 one pixel. A
    // level below 1 closes nothing either, and the reduction then only cuts pixel steps.
    const int pixels = level > 0 ? int(std::sqrt(double(level)) * 0.25) : 0;
    int previous = mShapes.vertexCount();
    mPassCount = 0;
    // Ends at the first pass that gains nothing; since the count falls in every other pass, there are
    // at most as many passes as vertices plus one.
    for (;;) {
        ++mPassCount;
        ShapeOverlap::blowUpAndShrink(mShapes, pixels, mAbortCheck);
        reduceVertices(level);
        ShapeOverlap::merge(mShapes, mAbortCheck);
        const int count = mShapes.vertexCount();
        if (count >= previous)
            break;
        previous = count;
    }
}

void ShapeOptimizer::reduceVertices(int level)
{
    PolygonOptimizer optimizer;
    const bool removePixelSteps = !mPixelStepsRemoved;
    for (ShapeWithHoles& shape : mShapes) {
        throwIfAborted(mAbortCheck);
        const QSize imageSize = shape.imageSize();
        const GPolygon outer = optimizer.reduceVertices(shape.polygon(), imageSize, level, removePixelSteps);
        QList<GPolygon> holes;
        for (const GPolygon& hole : shape.holeList()) {
            throwIfAborted(mAbortCheck);
            const GPolygon reduced = optimizer.reduceVertices(hole, imageSize, level, removePixelSteps);
            if (!reduced.isEmpty())
                holes << reduced;
        }
        shape = ShapeWithHoles(outer, holes, imageSize);
    }
    mPixelStepsRemoved = true;
}

void ShapeOptimizer::mergeOverlaps()
{
    ShapeOverlap::merge(mShapes, mAbortCheck);
}

} // namespace vx
