#include "geometry/ShapeOverlap.h"

#include "geometry/ClipperHelper.h"
#include "geometry/PolyCleaner.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/core/StoppableCall.h"

namespace vx {

namespace {

using ClipperLib::Clipper;

ClipperHelper::Path imageRect(const QSize& imageSize)
{
    ClipperHelper::Path rect;
    ClipperHelper::createRect(rect, 0, 0, imageSize.width() + 1, imageSize.height() + 1);
    return rect;
}

// Outer polygon, then its holes, shape after shape.
ClipperHelper::Paths outlinePaths(const QList<ShapeWithHoles>& shapes)
{
    ClipperHelper::Paths paths;
    for (const ShapeWithHoles& shape : shapes) {
        paths.emplace_back();
        ClipperHelper::polygon2Path(shape.polygon(), paths.back(), ClipperHelper::kPixelScale);
        for (const GPolygon& hole : shape.holeList()) {
            paths.emplace_back();
            ClipperHelper::polygon2Path(hole, paths.back(), ClipperHelper::kPixelScale);
        }
    }
    return paths;
}

} // namespace

void ShapeOverlap::merge(QList<ShapeWithHoles>& shapes, const IAbortCheck* abortCheck)
{
    if (shapes.isEmpty())
        return;
    const QSize imageSize = shapes.first().imageSize();

    throwIfAborted(abortCheck);
    // Holes run counter-clockwise, so under the positive fill rule they cut out of their outer polygon.
    ClipperHelper::Paths outlines = outlinePaths(shapes);
    const IAbortCheck* longCall = ClipperHelper::checkForLongCall(outlines, abortCheck);
    const ClipperHelper::Paths clipped = callStoppable(longCall, [outlines = std::move(outlines), imageSize] {
        Clipper clipper(ClipperLib::ioStrictlySimple);
        clipper.AddPaths(outlines, ClipperLib::ptSubject, true);
        clipper.AddPath(imageRect(imageSize), ClipperLib::ptClip, true);
        ClipperHelper::Paths result;
        clipper.Execute(ClipperLib::ctIntersection, result, ClipperLib::pftPositive, ClipperLib::pftPositive);
        return result;
    });
    throwIfAborted(abortCheck);

    // Rounding to whole pixels can make an outline touch itself; the cleaner splits such outlines
    // into simple loops before the union.
    ClipperHelper::Paths loops;
    for (const ClipperHelper::Path& path : clipped) {
        throwIfAborted(abortCheck);
        PolyCleaner cleaner;
        for (const GPolygon& loop :
             cleaner.cleanPolygon(ClipperHelper::path2Polygon(path, ClipperHelper::kPixelScale))) {
            loops.emplace_back();
            ClipperHelper::polygon2Path(loop, loops.back(), ClipperHelper::kPixelScale);
        }
    }
    throwIfAborted(abortCheck);
    const IAbortCheck* longUnion = ClipperHelper::checkForLongCall(loops, abortCheck);
    shapes = callStoppable(longUnion, [loops = std::move(loops), imageSize] {
        Clipper clipper(ClipperLib::ioStrictlySimple);
        clipper.AddPaths(loops, ClipperLib::ptSubject, true);
        ClipperHelper::PolyTree tree;
        clipper.Execute(ClipperLib::ctUnion, tree, ClipperLib::pftPositive, ClipperLib::pftPositive);
        return ClipperHelper::polyTreeToShapeList(tree, imageSize);
    });
}

void ShapeOverlap::blowUpAndShrink(QList<ShapeWithHoles>& shapes, int pixels, const IAbortCheck* abortCheck)
{
    if (shapes.isEmpty())
        return;
    const QSize imageSize = shapes.first().imageSize();
    throwIfAborted(abortCheck);
    ClipperHelper::Paths paths = outlinePaths(shapes);
    // One offset and one intersection of the whole outline, each a single call into Clipper: a large
    // one runs where a stop need not wait for it.
    const IAbortCheck* longCall = ClipperHelper::checkForLongCall(paths, abortCheck);
    shapes = callStoppable(longCall, [paths = std::move(paths), pixels, imageSize] {
        ClipperLib::ClipperOffset offset(2.0, 0.25);
        offset.AddPaths(paths, ClipperLib::jtSquare, ClipperLib::etClosedPolygon);
        ClipperHelper::Paths grown;
        offset.Execute(grown, double(pixels) * ClipperHelper::kPixelScale);
        offset.Clear();
        offset.AddPaths(grown, ClipperLib::jtSquare, ClipperLib::etClosedPolygon);
        ClipperHelper::Paths shrunk;
        offset.Execute(shrunk, -double(pixels) * ClipperHelper::kPixelScale);

        Clipper clipper;
        clipper.AddPath(imageRect(imageSize), ClipperLib::ptClip, true);
        clipper.AddPaths(shrunk, ClipperLib::ptSubject, true);
        clipper.AddPaths(paths, ClipperLib::ptSubject, true);
        ClipperHelper::PolyTree tree;
        clipper.Execute(ClipperLib::ctIntersection, tree, ClipperLib::pftPositive, ClipperLib::pftPositive);
        return ClipperHelper::polyTreeToShapeList(tree, imageSize);
    });
}

} // namespace vx
