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
#include <functional>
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

// Sorts items [0, end) that are nearly in order (as a row's edges are in the order of the row before)
// in time linear in their number and their inversions; items far from order are sorted anew.
template <typename T, typename Less>
void sortNearlySorted(std::vector<T>& items, size_t end, Less less)
{
    size_t budget = 8 * end + 64;
    for (size_t i = 1; i < end; ++i) {
        const T item = items[i];
        size_t j = i;
        for (; j > 0 && less(item, items[j - 1]); --j) {
            if (budget-- == 0) {
                items[j] = item;
                std::sort(items.begin(), items.begin() + std::ptrdiff_t(end), less);
                return;
            }
            items[j] = items[j - 1];
        }
        items[j] = item;
    }
}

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
            const size_t kept = mActive.size();
            while (next < mEdges.size() && mEdges[next].firstRow == y)
                mActive.push_back(mEdges[next++]);
            if (mActive.empty()) {
                if (next == mEdges.size())
                    break;
                continue;
            }
            orderActive(y, kept);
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
        // Where the edge lies in the row: its crossing with the row's middle when it has one.
        double x = 0;
        bool crosses = false;
    };

    // Orders the active edges by where they lie in the row: those kept from the row before are nearly
    // in order already, those that begin in it (from `kept` on) are sorted and merged in. The
    // crossings then come in order.
    void orderActive(int y, size_t kept)
    {
        const double low = y;
        const double high = y + 1.0;
        const double middle = y + 0.5;
        for (RowEdge& edge : mActive) {
            const QPointF& a = edge.a;
            const QPointF& b = edge.b;
            edge.crosses = (a.y() > middle) != (b.y() > middle);
            if (a.x() == b.x()) {
                edge.x = a.x();
            } else if (edge.crosses) {
                edge.x = a.x() + (middle - a.y()) * (b.x() - a.x()) / (b.y() - a.y());
            } else if (a.y() == b.y()) {
                edge.x = std::min(a.x(), b.x());
            } else {
                const double at = std::clamp(middle, std::max(low, std::min(a.y(), b.y())),
                                             std::min(high, std::max(a.y(), b.y())));
                edge.x = a.x() + (at - a.y()) * (b.x() - a.x()) / (b.y() - a.y());
            }
        }
        const auto before = [](const RowEdge& l, const RowEdge& r) { return l.x < r.x; };
        sortNearlySorted(mActive, kept, before);
        if (kept < mActive.size()) {
            const auto fresh = mActive.begin() + std::ptrdiff_t(kept);
            std::sort(fresh, mActive.end(), before);
            std::inplace_merge(mActive.begin(), fresh, mActive.end(), before);
        }
    }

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
    // through in the row, both in order, the columns joined where they meet.
    void collectRow(int y)
    {
        const double low = y;
        const double high = y + 1.0;
        mCrossings.clear();
        mCrossed.clear();
        for (const RowEdge& edge : mActive) {
            const QPointF& a = edge.a;
            const QPointF& b = edge.b;
            if (edge.crosses)
                mCrossings.push_back(edge.x);
            const double y0 = std::min(a.y(), b.y());
            const double y1 = std::max(a.y(), b.y());
            double x0 = std::min(a.x(), b.x());
            double x1 = std::max(a.x(), b.x());
            // A vertical edge lies at its x in every row (as the formula gives it, without dividing).
            if (y0 != y1 && a.x() != b.x()) {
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
        sortNearlySorted(mCrossed, mCrossed.size(), std::less<std::pair<int, int>>());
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

// Steps of Qt's antialiased fill above which a polygon is filled by coverRows instead: the fill keeps
// each row's cells in a list it walks for every cell it adds, so a row that n edges cross costs up to
// n^2 / 2 steps (a comb of thousands of teeth takes minutes). Below it, Qt fills as it always has.
constexpr double kQtFillSteps = double(1 << 24);

// The sum over the rows of the image of the square of the number of edges reaching into each.
double squaredRowCrossings(const QPolygonF& polygon, int height)
{
    std::vector<int> starts(size_t(height) + 1, 0);
    const qsizetype n = polygon.size();
    for (qsizetype k = 0; k < n; ++k) {
        const double y0 = std::min(polygon.at(k).y(), polygon.at((k + 1) % n).y());
        const double y1 = std::max(polygon.at(k).y(), polygon.at((k + 1) % n).y());
        const double first = std::clamp(std::floor(y0), 0.0, double(height));
        const double end = std::clamp(std::ceil(y1), 0.0, double(height));
        if (first < end) {
            ++starts[size_t(first)];
            --starts[size_t(end)];
        }
    }
    double sum = 0;
    int crossing = 0;
    for (int y = 0; y < height; ++y) {
        crossing += starts[size_t(y)];
        sum += double(crossing) * double(crossing);
    }
    return sum;
}

// Less than this (in 256ths of a pixel) is the rounding of the sums, not area.
constexpr double kNoArea = 1e-6;

// The antialiased coverage of the polygon (odd-even rule) as alpha, found row by row from the exact
// area each edge covers in each pixel: an edge adds to the pixels it passes through and, through the
// row's running sum, to those right of it, so the fill costs the pixels of the image and the rows its
// edges span. A 256th of the pixel for each step of alpha, as Qt's fill, and at least 1 wherever the
// polygon covers any area (Qt's fill drops some pixels of less than a few 256ths and keeps others).
// Calls row(y, alpha) for each row of the image.
template <typename Row>
void coverRows(const QPolygonF& polygon, const QSize& size, Row row)
{
    struct Edge
    {
        double x0;
        double y0;
        double y1;
        double dxdy;
        double direction;
        int firstRow;
        int lastRow;
    };
    const int width = size.width();
    const int height = size.height();
    std::vector<Edge> edges;
    const qsizetype n = polygon.size();
    for (qsizetype k = 0; k < n; ++k) {
        QPointF a = polygon.at(k);
        QPointF b = polygon.at((k + 1) % n);
        if (a.y() == b.y() || !std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x())
            || !std::isfinite(b.y()))
            continue;
        const double direction = a.y() < b.y() ? 1.0 : -1.0;
        if (a.y() > b.y())
            std::swap(a, b);
        const double first = std::clamp(std::floor(a.y()), 0.0, double(height));
        const double last = std::clamp(std::ceil(b.y()) - 1, -1.0, double(height) - 1);
        if (first <= last)
            edges.push_back({a.x(), a.y(), b.y(), (b.x() - a.x()) / (b.y() - a.y()), direction, int(first), int(last)});
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& l, const Edge& r) { return l.firstRow < r.firstRow; });

    // Pixel columns 0 to width - 1, and two beyond for edges on or past the right border.
    std::vector<double> cover(size_t(width) + 2);
    std::vector<uchar> alpha(cover.size() - 2);
    std::vector<Edge> active;
    size_t next = 0;
    for (int y = 0; y < height; ++y) {
        while (next < edges.size() && edges[next].firstRow == y)
            active.push_back(edges[next++]);
        std::fill(cover.begin(), cover.end(), 0.0);
        for (const Edge& edge : active) {
            const double from = std::max<double>(y, edge.y0);
            const double to = std::min<double>(y + 1, edge.y1);
            if (from >= to)
                continue;
            // Left of the image an edge covers every pixel of the row, right of it none.
            const double xa = std::clamp(edge.x0 + (from - edge.y0) * edge.dxdy, 0.0, double(width));
            const double xb = std::clamp(edge.x0 + (to - edge.y0) * edge.dxdy, 0.0, double(width));
            const double d = (to - from) * edge.direction;
            const double low = std::min(xa, xb);
            const double high = std::max(xa, xb);
            const double lowFloor = std::floor(low);
            const auto i0 = size_t(lowFloor);
            const auto i1 = size_t(std::ceil(high));
            // Within one pixel, or so steep that the pixels it crosses are as one.
            if (i1 <= i0 + 1 || high - low < 1e-9) {
                const double middle = 0.5 * (xa + xb);
                const double middleFloor = std::floor(middle);
                const auto i = size_t(middleFloor);
                cover[i] += d - d * (middle - middleFloor);
                cover[i + 1] += d * (middle - middleFloor);
                continue;
            }
            // The share of the edge's height left of each pixel's right border, by the pixels it crosses.
            const double s = 1.0 / (high - low);
            const double f0 = low - lowFloor;
            const double a0 = 0.5 * s * (1 - f0) * (1 - f0);
            const double f1 = high - double(i1) + 1;
            const double am = 0.5 * s * f1 * f1;
            cover[i0] += d * a0;
            if (i1 == i0 + 2) {
                cover[i0 + 1] += d * (1 - a0 - am);
            } else {
                const double a1 = s * (1.5 - f0);
                cover[i0 + 1] += d * (a1 - a0);
                for (size_t i = i0 + 2; i + 1 < i1; ++i)
                    cover[i] += d * s;
                const double a2 = a1 + double(i1 - i0 - 3) * s;
                cover[i1 - 1] += d * (1 - a2 - am);
            }
            cover[i1] += d * am;
        }
        double sum = 0;
        for (int x = 0; x < width; ++x) {
            sum += cover[size_t(x)];
            // Odd-even: an area covered twice is outside.
            double covered = std::fmod(std::abs(sum), 2.0);
            if (covered > 1)
                covered = 2 - covered;
            // Any area at all leaves a trace: the pixel is copied and packed with the shape.
            alpha[size_t(x)] = covered * 256.0 > kNoArea ? uchar(std::clamp(std::floor(covered * 256.0), 1.0, 255.0))
                                                         : 0;
        }
        row(y, alpha.data());
        active.erase(std::remove_if(active.begin(), active.end(), [y](const Edge& edge) { return edge.lastRow <= y; }),
                     active.end());
    }
}

// Fills the polygon into the Alpha8 mask, or clears it from the mask as Qt's Source composition of a
// transparent brush does.
void fillPolygon(QImage& mask, QPainter& painter, const QPolygonF& polygon, bool clear)
{
    if (squaredRowCrossings(polygon, mask.height()) <= kQtFillSteps) {
        QPainterPath path;
        path.addPolygon(polygon);
        path.closeSubpath();
        painter.fillPath(path, QBrush(clear ? Qt::transparent : Qt::black));
        return;
    }
    coverRows(polygon, mask.size(), [&mask, clear](int y, const uchar* alpha) {
        uchar* line = mask.scanLine(y);
        for (int x = 0; x < mask.width(); ++x) {
            if (clear)
                line[x] = uchar((int(line[x]) * (255 - alpha[x]) + 127) / 255);
            else
                line[x] = uchar(std::min(255, int(line[x]) + alpha[x] * (255 - line[x]) / 255));
        }
    });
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

    if (outline) {
        // The stroke reaches half a pixel beyond the outline and joins parts that come closer than a
        // pixel; the image is not enlarged for it.
        QPainterPath path;
        path.addPolygon(toPixels(mShape.polygon(), sx, sy, origin));
        path.closeSubpath();
        painter.setBrush(QBrush(Qt::black));
        painter.drawPath(path);
    } else {
        fillPolygon(mask, painter, toPixels(mShape.polygon(), sx, sy, origin), false);
    }

    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const GPolygon& hole : mShape.holeList())
        fillPolygon(mask, painter, toPixels(hole, sx, sy, origin), true);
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
