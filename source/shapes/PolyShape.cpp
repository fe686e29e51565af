#include "shapes/PolyShape.h"

#include "shapes/PolygonsToShapes.h"

#include "geometry/ClipperHelper.h"
#include "geometry/OutlineTracer.h"
#include "geometry/ShapeOptimizer.h"
#include "model/scene/PolygonList.h"
#include "qel_tools/core/GDebug.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/core/StoppableCall.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace vx {

namespace {

// The polygon in pixels of the texture, moved by -origin. The coordinates stay exact: snapping them
// to pixel corners would move edges by up to half a pixel and lose texels the UV polygons touch.
QPolygonF toPixels(const GPolygon& polygon, double sx, double sy, const QPointF& origin)
{
    QPolygonF result;
    result.reserve(polygon.size());
    for (const QPoint& point : polygon)
        result.append(QPointF(point.x() * sx, point.y() * sy) - origin);
    return result;
}

QList<ShapeWithHoles> traceMask(const QImage& mask)
{
    OutlineTracer tracer;
    return tracer.trace(mask, 0, 0);
}

// A solid pixel of a traced part: the top-left corner of its outline is the top-left corner of the
// left-most pixel of its top row.
QPoint anchorPixel(const ShapeWithHoles& part)
{
    return ShapeWithHoles::sortPolygon(part.polygon()).value(0);
}

void setPixel(QImage& mask, int x, int y)
{
    if (x >= 0 && y >= 0 && x < mask.width() && y < mask.height())
        mask.scanLine(y)[x] = 0xff;
}

// Joins the parts into one region of the mask: each part gets a one-pixel path, along a row and then
// a column, from its anchor to the nearest anchor of the parts before it. The paths only add texels,
// so the traced outline still covers every pixel the mask touched.
void bridgeParts(QImage& mask, const QList<ShapeWithHoles>& parts)
{
    QList<QPoint> anchors;
    for (const ShapeWithHoles& part : parts)
        anchors.append(anchorPixel(part));
    for (qsizetype k = 1; k < anchors.size(); ++k) {
        const QPoint a = anchors.at(k);
        QPoint b = anchors.at(0);
        for (qsizetype i = 1; i < k; ++i) {
            if ((anchors.at(i) - a).manhattanLength() < (b - a).manhattanLength())
                b = anchors.at(i);
        }
        for (int x = std::min(a.x(), b.x()); x <= std::max(a.x(), b.x()); ++x)
            setPixel(mask, x, a.y());
        for (int y = std::min(a.y(), b.y()); y <= std::max(a.y(), b.y()); ++y)
            setPixel(mask, b.x(), y);
    }
}

// The anti-aliased mask of a shape and the outlines traced from it: one part, parts bridged into one,
// or none.
struct TracedMask
{
    QImage mask;
    QRect rect;
    QList<ShapeWithHoles> shapes;
    bool tracedApart = false;
};

TracedMask drawAndTrace(const PolyShape& shape, const QSize& textureSize)
{
    TracedMask traced;
    traced.mask = shape.drawMask(textureSize, false, traced.rect);
    if (!traced.mask.isNull())
        traced.shapes = traceMask(traced.mask);
    traced.tracedApart = traced.shapes.size() > 1;
    if (traced.tracedApart) {
        traced.mask = shape.drawMask(textureSize, true, traced.rect);
        traced.shapes = traceMask(traced.mask);
        if (traced.shapes.size() > 1) {
            // Every part's texels are cut into the atlas and its polygons move with the shape, so
            // no part may be dropped.
            bridgeParts(traced.mask, traced.shapes);
            traced.shapes = traceMask(traced.mask);
        }
    }
    return traced;
}

// Shapes of fewer pixels and vertices than these are drawn and traced within milliseconds; larger ones
// are drawn and traced where a stop need not wait for them (callStoppable).
constexpr double kStoppablePixels = double(1 << 20);

bool drawsLong(const ShapeWithHoles& shape, const QSize& textureSize)
{
    const double scale = double(PolygonsToShapes::integerScaleFactor());
    const QRect box = shape.polygon().boundingRect();
    const double pixels = double(box.width()) * textureSize.width() / scale * double(box.height())
                          * textureSize.height() / scale;
    return pixels >= kStoppablePixels || shape.vertexCount() >= ClipperHelper::kStoppableVertices;
}

// Faces looked at between two questions to the abort check.
constexpr qsizetype kFacesPerCheck = 4096;

// Calls visit(x, y) for each texel of the area (unit squares of texture pixels) wholly inside the
// polygon: its centre inside (odd-even rule) and no edge passing through its inside. Ends at the first
// visit that answers false, and then answers false itself.
template <typename Visit>
bool forTexelsInside(const QPolygonF& polygon, const QRect& area, Visit visit)
{
    const qsizetype n = polygon.size();
    if (n < 3)
        return true;
    const QRectF box = polygon.boundingRect();
    if (!std::isfinite(box.left()) || !std::isfinite(box.right()) || !std::isfinite(box.top())
        || !std::isfinite(box.bottom()))
        return true;
    const int top = int(std::max<double>(area.top(), std::floor(box.top())));
    const int bottom = int(std::min<double>(area.bottom(), std::ceil(box.bottom()) - 1));
    std::vector<double> crossings;
    // Columns of texels an edge passes through in the row, first to last.
    std::vector<std::pair<int, int>> crossed;
    for (int y = top; y <= bottom; ++y) {
        const double low = y;
        const double high = y + 1.0;
        const double middle = y + 0.5;
        crossings.clear();
        crossed.clear();
        for (qsizetype k = 0; k < n; ++k) {
            const QPointF& a = polygon.at(k);
            const QPointF& b = polygon.at((k + 1) % n);
            if ((a.y() > middle) != (b.y() > middle))
                crossings.push_back(a.x() + (middle - a.y()) * (b.x() - a.x()) / (b.y() - a.y()));
            const double y0 = std::min(a.y(), b.y());
            const double y1 = std::max(a.y(), b.y());
            double x0 = std::min(a.x(), b.x());
            double x1 = std::max(a.x(), b.x());
            if (y0 == y1) {
                if (y0 <= low || y0 >= high)
                    continue;
            } else {
                if (y0 >= high || y1 <= low)
                    continue;
                const auto xAt = [&](double at) { return a.x() + (at - a.y()) * (b.x() - a.x()) / (b.y() - a.y()); };
                const double from = xAt(std::max(low, y0));
                const double to = xAt(std::min(high, y1));
                x0 = std::min(from, to);
                x1 = std::max(from, to);
            }
            crossed.emplace_back(int(std::floor(x0)), int(std::ceil(x1)) - 1);
        }
        std::sort(crossings.begin(), crossings.end());
        for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
            const int first = int(std::max<double>(area.left(), std::ceil(crossings[k] - 0.5)));
            const int last = int(std::min<double>(area.right(), std::floor(crossings[k + 1] - 0.5)));
            for (int x = first; x <= last; ++x) {
                const bool onEdge = std::any_of(
                    crossed.begin(), crossed.end(),
                    [x](const std::pair<int, int>& columns) { return x >= columns.first && x <= columns.second; });
                if (!onEdge && !visit(x, y))
                    return false;
            }
        }
    }
    return true;
}

struct DrawnMask
{
    QImage mask;
    QRect rect;
};

} // namespace

QImage PolyShape::drawMask(const QSize& textureSize, bool outline, QRect& rect) const
{
    const double scale = double(PolygonsToShapes::integerScaleFactor());
    const double sx = textureSize.width() / scale;
    const double sy = textureSize.height() / scale;

    const QRectF bounds = toPixels(mShape.polygon(), sx, sy, QPointF()).boundingRect();
    const int left = int(std::floor(bounds.left()));
    const int top = int(std::floor(bounds.top()));
    const int right = int(std::ceil(bounds.right()));
    const int bottom = int(std::ceil(bounds.bottom()));
    rect = QRect(left, top, right - left, bottom - top);
    if (mShape.polygon().isEmpty() || rect.isEmpty()) {
        rect = QRect(left, top, 0, 0);
        return QImage();
    }

    QImage mask(rect.size(), QImage::Format_Alpha8);
    mask.fill(Qt::transparent);
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPointF origin(left, top);

    QPainterPath path;
    path.addPolygon(toPixels(mShape.polygon(), sx, sy, origin));
    path.closeSubpath();
    if (outline) {
        // The stroke reaches half a pixel beyond the outline and joins parts that come closer than a
        // pixel; the image is not enlarged for it.
        painter.setBrush(QBrush(Qt::black));
        painter.drawPath(path);
    } else {
        painter.fillPath(path, QBrush(Qt::black));
    }

    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const GPolygon& hole : mShape.holeList()) {
        QPainterPath holePath;
        holePath.addPolygon(toPixels(hole, sx, sy, origin));
        holePath.closeSubpath();
        painter.fillPath(holePath, QBrush(Qt::transparent));
    }
    painter.end();
    return mask;
}

QImage PolyShape::drawMask(const QSize& textureSize, bool outline, QRect& rect, const IAbortCheck* abortCheck) const
{
    // As pixelShape, the outline alone goes with the work.
    const DrawnMask drawn = callStoppable(drawsLong(mShape, textureSize) ? abortCheck : nullptr,
                                          [shape = PolyShape(mShape, {}), textureSize, outline] {
                                              DrawnMask made;
                                              made.mask = shape.drawMask(textureSize, outline, made.rect);
                                              return made;
                                          });
    rect = drawn.rect;
    return drawn.mask;
}

ShapeWithHoles PolyShape::pixelShape(const QSize& textureSize, int level, const IAbortCheck* abortCheck) const
{
    throwIfAborted(abortCheck);
    // The outline alone: the work may outlive this call, and the polygon lists point into the models.
    const TracedMask traced = callStoppable(
        drawsLong(mShape, textureSize) ? abortCheck : nullptr,
        [shape = PolyShape(mShape, {}), textureSize] { return drawAndTrace(shape, textureSize); });
    throwIfAborted(abortCheck);
    if (traced.tracedApart)
        GDebug(WARN, "PolyShape") << "merging shapes with sub-pixel distance";
    const QImage& mask = traced.mask;
    const QRect& rect = traced.rect;
    const QList<ShapeWithHoles>& shapes = traced.shapes;

    if (shapes.isEmpty()) {
        // Too small to reach the anti-aliasing threshold of any pixel: the pixel it lies in.
        const int x = std::clamp(rect.left(), 0, std::max(0, textureSize.width() - 1));
        const int y = std::clamp(rect.top(), 0, std::max(0, textureSize.height() - 1));
        const GPolygon pixel{QPoint(x, y), QPoint(x + 1, y), QPoint(x + 1, y + 1), QPoint(x, y + 1)};
        return ShapeWithHoles(pixel, {}, mask.isNull() ? QSize(1, 1) : mask.size());
    }

    ShapeWithHoles result = shapes.first();
    if (level != 0) {
        ShapeOptimizer optimizer{ShapeList(shapes), abortCheck};
        optimizer.reduceAndMerge(level);
        const ShapeList optimized = optimizer.optimizedShapes();
        // The reduction works on every outline on its own; should it ever leave other than one
        // shape, the traced outline is the sound answer.
        if (optimized.size() == 1)
            result = optimized.first();
    }
    result.translate(rect.left(), rect.top());
    result.sortPolygons();
    return result;
}

std::optional<PolyShape::LeftOutTexel> PolyShape::texelLeftOut(const QImage& mask, const QRect& rect,
                                                               const QSize& textureSize,
                                                               const IAbortCheck* abortCheck) const
{
    const QRect texture(QPoint(0, 0), textureSize);
    qsizetype looked = 0;
    for (const PolygonSubList& subList : mPolygonLists) {
        PolygonList* list = subList.polygonList();
        if (!list)
            continue;
        const QList<QPolygonF> faces = list->polygons();
        for (const int index : subList.polygonIndices()) {
            if (++looked % kFacesPerCheck == 0)
                throwIfAborted(abortCheck);
            if (index < 0 || index >= faces.size())
                continue;
            QPolygonF face = faces.at(index);
            for (QPointF& point : face)
                point = QPointF(point.x() * textureSize.width(), point.y() * textureSize.height());
            std::optional<LeftOutTexel> leftOut;
            forTexelsInside(face, texture, [&](int x, int y) {
                const QPoint at(x - rect.left(), y - rect.top());
                if (mask.valid(at) && mask.constScanLine(at.y())[at.x()] != 0)
                    return true;
                leftOut = LeftOutTexel{list, index, QPoint(x, y)};
                return false;
            });
            if (leftOut)
                return leftOut;
        }
    }
    return std::nullopt;
}

} // namespace vx
