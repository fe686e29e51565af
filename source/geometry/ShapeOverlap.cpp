#include "geometry/ShapeOverlap.h"

#include "geometry/ClipperHelper.h"
#include "geometry/PolyCleaner.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/core/StoppableCall.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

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

// The paths offset by `first` pixels, then the result by `second`, with square joins: grown and shrunk
// back, a closing; shrunk and grown back, an opening.
ClipperHelper::Paths offsetTwice(const ClipperHelper::Paths& paths, int first, int second)
{
    ClipperLib::ClipperOffset offset(2.0, 0.25);
    offset.AddPaths(paths, ClipperLib::jtSquare, ClipperLib::etClosedPolygon);
    ClipperHelper::Paths once;
    offset.Execute(once, double(first) * ClipperHelper::kPixelScale);
    offset.Clear();
    offset.AddPaths(once, ClipperLib::jtSquare, ClipperLib::etClosedPolygon);
    ClipperHelper::Paths twice;
    offset.Execute(twice, double(second) * ClipperHelper::kPixelScale);
    return twice;
}

// The union of the outlines and their closing by `pixels`, clipped to the image, in one Clipper run.
QList<ShapeWithHoles> closedAtOnce(const ClipperHelper::Paths& paths, int pixels, const QSize& imageSize)
{
    const ClipperHelper::Paths closed = offsetTwice(paths, pixels, -pixels);
    Clipper clipper;
    clipper.AddPath(imageRect(imageSize), ClipperLib::ptClip, true);
    clipper.AddPaths(closed, ClipperLib::ptSubject, true);
    clipper.AddPaths(paths, ClipperLib::ptSubject, true);
    ClipperHelper::PolyTree tree;
    clipper.Execute(ClipperLib::ctIntersection, tree, ClipperLib::pftPositive, ClipperLib::pftPositive);
    return ClipperHelper::polyTreeToShapeList(tree, imageSize);
}

// Holes (given as outer polygons) as the closing of their shape leaves them: each opened by `pixels`
// (shrunk, then grown back) and cut back to itself, as the closing's union with the shape cuts it.
ClipperHelper::Paths openedHoles(const ClipperHelper::Paths& holes, int pixels)
{
    const ClipperHelper::Paths opened = pixels > 0 ? offsetTwice(holes, -pixels, pixels) : holes;
    Clipper clipper;
    clipper.AddPaths(opened, ClipperLib::ptSubject, true);
    clipper.AddPaths(holes, ClipperLib::ptClip, true);
    ClipperHelper::Paths result;
    clipper.Execute(ClipperLib::ctIntersection, result, ClipperLib::pftPositive, ClipperLib::pftPositive);
    return result;
}

// Holes opened in one Clipper run: taken in the order of their left edges, so that a scan line of the
// run meets a few of them, not a whole row.
constexpr qsizetype kHolesPerRun = 256;

// The closing of one shape of many holes, hole by hole. The region outside a shape falls apart into
// the outside of its outer polygon and its holes, and a disk inside the region lies inside one of
// them: so closing the shape is closing its outer polygon alone and opening each hole on its own. One
// Clipper run over the whole shape would meet every hole of a row on each scan line. Empty where this
// does not hold: the outer polygon reaches beyond the image or closes into more than one shape, or an
// opened hole would hold an island.
std::optional<QList<ShapeWithHoles>> closedApart(const ShapeWithHoles& shape, int pixels, const IAbortCheck* abortCheck)
{
    const QSize imageSize = shape.imageSize();
    const QRect bounds = shape.polygon().boundingRect();
    if (bounds.left() < 0 || bounds.top() < 0 || bounds.right() > imageSize.width()
        || bounds.bottom() > imageSize.height())
        return std::nullopt;
    throwIfAborted(abortCheck);
    ClipperHelper::Paths outer(1);
    ClipperHelper::polygon2Path(shape.polygon(), outer.front(), ClipperHelper::kPixelScale);
    const IAbortCheck* longCall = ClipperHelper::checkForLongCall(outer, abortCheck);
    const QList<ShapeWithHoles> closed = callStoppable(
        longCall, [outer = std::move(outer), pixels, imageSize] { return closedAtOnce(outer, pixels, imageSize); });
    if (closed.size() != 1)
        return std::nullopt;

    const QList<GPolygon>& holes = shape.holeList();
    std::vector<std::pair<int, qsizetype>> byLeft;
    byLeft.reserve(std::size_t(holes.size()));
    for (qsizetype i = 0; i < holes.size(); ++i)
        byLeft.emplace_back(holes.at(i).boundingRect().left(), i);
    std::sort(byLeft.begin(), byLeft.end());
    // The holes the closing of the outer polygon made lie outside it, apart from the shape's own.
    QList<GPolygon> opened = closed.first().holeList();
    opened.reserve(opened.size() + holes.size());
    for (std::size_t first = 0; first < byLeft.size(); first += std::size_t(kHolesPerRun)) {
        throwIfAborted(abortCheck);
        const std::size_t end = std::min(byLeft.size(), first + std::size_t(kHolesPerRun));
        ClipperHelper::Paths run(end - first);
        for (std::size_t k = first; k < end; ++k) {
            ClipperHelper::polygon2Path(holes.at(byLeft[k].second), run[k - first], ClipperHelper::kPixelScale);
            ClipperLib::ReversePath(run[k - first]);
        }
        for (ClipperHelper::Path& path : openedHoles(run, pixels)) {
            if (!ClipperLib::Orientation(path))
                return std::nullopt;
            ClipperLib::ReversePath(path);
            opened.append(ClipperHelper::path2Polygon(path, ClipperHelper::kPixelScale));
        }
    }
    return QList<ShapeWithHoles>{ShapeWithHoles(closed.first().polygon(), opened, imageSize)};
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
    if (shapes.size() == 1 && shapes.first().holeList().size() >= kHolesClosedApart) {
        if (std::optional<QList<ShapeWithHoles>> closed = closedApart(shapes.first(), pixels, abortCheck)) {
            shapes = std::move(*closed);
            return;
        }
    }
    blowUpAndShrinkAtOnce(shapes, pixels, abortCheck);
}

void ShapeOverlap::blowUpAndShrinkAtOnce(QList<ShapeWithHoles>& shapes, int pixels, const IAbortCheck* abortCheck)
{
    if (shapes.isEmpty())
        return;
    const QSize imageSize = shapes.first().imageSize();
    throwIfAborted(abortCheck);
    ClipperHelper::Paths paths = outlinePaths(shapes);
    // One offset and one intersection of the whole outline, each a single call into Clipper: a large
    // one runs where a stop need not wait for it.
    const IAbortCheck* longCall = ClipperHelper::checkForLongCall(paths, abortCheck);
    shapes = callStoppable(
        longCall, [paths = std::move(paths), pixels, imageSize] { return closedAtOnce(paths, pixels, imageSize); });
}

} // namespace vx
