#include "geometry/ShapeOptimizer.h"

#include "geometry/PolygonOptimizer.h"
#include "geometry/ShapeOverlap.h"

#include <algorithm>
#include <cmath>

ShapeOptimizer::ShapeOptimizer(const ShapeList& shapes)
    : mShapes(shapes)
{
}

void ShapeOptimizer::reduceAndMerge(int level)
{
    // A level below 1 has no blow-up distance (its square root) and would let nothing be reduced.
    level = std::max(level, 1);
    // Closing by a quarter of the level's side: level 1 to 15 closes nothing, 16 to 63 one pixel.
    const int pixels = int(std::sqrt(double(level)) * 0.25);
    int previous = mShapes.vertexCount();
    mPassCount = 0;
    // Ends at the first pass that gains nothing; since the count falls in every other pass, there are
    // at most as many passes as vertices plus one.
    for (;;) {
        ++mPassCount;
        ShapeOverlap::blowUpAndShrink(mShapes, pixels);
        reduceVertices(level);
        ShapeOverlap::merge(mShapes);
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
        const QSize imageSize = shape.imageSize();
        const GPolygon outer = optimizer.reduceVertices(shape.polygon(), imageSize, level, removePixelSteps);
        QList<GPolygon> holes;
        for (const GPolygon& hole : shape.holeList()) {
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
    ShapeOverlap::merge(mShapes);
}
