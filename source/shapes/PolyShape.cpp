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

// The texels of an area (unit squares of texture pixels) wholly inside a polygon: its centre inside
// (odd-even rule) and no edge passing through its inside. Found row by row: each edge is met in the rows
// it spans only, and a row's crossings and the columns its edges pass through are sorted once and walked
// with the row, so a polygon costs its texels and the rows its edges span. Holds its buffers from one
// polygon to the next.
class InsideTexels
{
public:
    // Calls visit(y, first, last) for each run of such texels, row by row from the top, left to right.
    // Ends at the first visit that answers false, and then answers false itself.
    template <typename Visit>
    bool forRuns(const QPolygonF& polygon, const QRect& area, Visit visit)
    {
        const qsizetype n = polygon.size();
        if (n < 3)
            return true;
        const QRectF box = polygon.boundingRect();
        if (!std::isfinite(box.left()) || !std::isfinite(box.right()) || !std::isfinite(box.top())
            || !std::isfinite(box.bottom()))
            return true;
        const int top = int(std::clamp<double>(std::floor(box.top()), area.top(), area.bottom() + 1.0));
        const int bottom = int(std::clamp<double>(std::ceil(box.bottom()) - 1, area.top() - 1.0, area.bottom()));
        if (top > bottom)
            return true;
        collectEdges(polygon, top, bottom);
        size_t next = 0;
        mActive.clear();
        for (int y = top; y <= bottom; ++y) {
            while (next < mEdges.size() && mEdges[next].firstRow == y)
                mActive.push_back(mEdges[next++]);
            if (mActive.empty()) {
                if (next == mEdges.size())
                    break;
                continue;
            }
            collectRow(y);
            if (!walkRow(y, area, visit))
                return false;
            mActive.erase(
                std::remove_if(mActive.begin(), mActive.end(), [y](const RowEdge& edge) { return edge.lastRow <= y; }),
                mActive.end());
        }
        return true;
    }

private:
    struct RowEdge
    {
        QPointF a;
        QPointF b;
        int firstRow;
        int lastRow;
    };

    // The edges with the rows whose insides they reach, by first row.
    void collectEdges(const QPolygonF& polygon, int top, int bottom)
    {
        mEdges.clear();
        const qsizetype n = polygon.size();
        for (qsizetype k = 0; k < n; ++k) {
            const QPointF& a = polygon.at(k);
            const QPointF& b = polygon.at((k + 1) % n);
            const double y0 = std::min(a.y(), b.y());
            const double y1 = std::max(a.y(), b.y());
            // A horizontal edge reaches the inside of its row only off the row's borders; any other edge
            // the rows from the one its lower end lies in up to the one its upper end reaches into.
            double first = std::floor(y0);
            double last = y0 == y1 ? (first == y0 ? first - 1 : first) : std::ceil(y1) - 1;
            first = std::max<double>(first, top);
            last = std::min<double>(last, bottom);
            if (first <= last)
                mEdges.push_back({a, b, int(first), int(last)});
        }
        std::sort(mEdges.begin(), mEdges.end(),
                  [](const RowEdge& l, const RowEdge& r) { return l.firstRow < r.firstRow; });
    }

    // The crossings of the active edges with the row's middle, and the columns of texels they pass
    // through in the row, both sorted, the columns joined where they meet.
    void collectRow(int y)
    {
        const double low = y;
        const double high = y + 1.0;
        const double middle = y + 0.5;
        mCrossings.clear();
        mCrossed.clear();
        for (const RowEdge& edge : mActive) {
            const QPointF& a = edge.a;
            const QPointF& b = edge.b;
            if ((a.y() > middle) != (b.y() > middle))
                mCrossings.push_back(a.x() + (middle - a.y()) * (b.x() - a.x()) / (b.y() - a.y()));
            const double y0 = std::min(a.y(), b.y());
            const double y1 = std::max(a.y(), b.y());
            double x0 = std::min(a.x(), b.x());
            double x1 = std::max(a.x(), b.x());
            if (y0 != y1) {
                const auto xAt = [&](double at) { return a.x() + (at - a.y()) * (b.x() - a.x()) / (b.y() - a.y()); };
                const double from = xAt(std::max(low, y0));
                const double to = xAt(std::min(high, y1));
                x0 = std::min(from, to);
                x1 = std::max(from, to);
            }
            // Held to the ints' range: only columns of the area are ever asked for.
            const double first = std::clamp(std::floor(x0), -2.0e9, 2.0e9);
            const double last = std::clamp(std::ceil(x1) - 1, -2.0e9, 2.0e9);
            if (first <= last)
                mCrossed.emplace_back(int(first), int(last));
        }
        std::sort(mCrossings.begin(), mCrossings.end());
        std::sort(mCrossed.begin(), mCrossed.end());
        size_t joined = 0;
        for (size_t k = 1; k < mCrossed.size(); ++k) {
            if (mCrossed[k].first <= mCrossed[joined].second + 1)
                mCrossed[joined].second = std::max(mCrossed[joined].second, mCrossed[k].second);
            else
                mCrossed[++joined] = mCrossed[k];
        }
        if (!mCrossed.empty())
            mCrossed.resize(joined + 1);
    }

    // The runs of the row between pairs of crossings, less the crossed columns.
    template <typename Visit>
    bool walkRow(int y, const QRect& area, Visit& visit) const
    {
        size_t c = 0;
        for (size_t k = 0; k + 1 < mCrossings.size(); k += 2) {
            int x = int(std::clamp<double>(std::ceil(mCrossings[k] - 0.5), area.left(), area.right() + 1.0));
            const int last = int(
                std::clamp<double>(std::floor(mCrossings[k + 1] - 0.5), area.left() - 1.0, area.right()));
            while (x <= last) {
                while (c < mCrossed.size() && mCrossed[c].second < x)
                    ++c;
                if (c < mCrossed.size() && mCrossed[c].first <= x) {
                    x = mCrossed[c].second + 1;
                    continue;
                }
                const int end = c < mCrossed.size() ? std::min(last, mCrossed[c].first - 1) : last;
                if (!visit(y, x, end))
                    return false;
                x = end + 1;
            }
        }
        return true;
    }

    std::vector<RowEdge> mEdges;
    std::vector<RowEdge> mActive;
    std::vector<double> mCrossings;
    // Columns of texels an edge passes through in the row, first to last.
    std::vector<std::pair<int, int>> mCrossed;
};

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
    InsideTexels inside;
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
            inside.forRuns(face, texture, [&](int y, int first, int last) {
                const int row = y - rect.top();
                const uchar* line = row >= 0 && row < mask.height() ? mask.constScanLine(row) : nullptr;
                for (int x = first; x <= last; ++x) {
                    const int column = x - rect.left();
                    if (line && column >= 0 && column < mask.width() && line[column] != 0)
                        continue;
                    leftOut = LeftOutTexel{list, index, QPoint(x, y)};
                    return false;
                }
                return true;
            });
            if (leftOut)
                return leftOut;
        }
    }
    return std::nullopt;
}

} // namespace vx
