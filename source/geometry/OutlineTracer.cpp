#include "geometry/OutlineTracer.h"

#include "geometry/MarchingSquare.h"
#include "geometry/TracerError.h"
#include "geometry/WorkBuffer.h"

#include <QCoreApplication>

namespace vx {

namespace {

constexpr int kFifoChunkSize = 1024;

} // namespace

OutlineTracer::OutlineTracer()
    : fifo(kFifoChunkSize)
{
}

OutlineTracer::~OutlineTracer() = default;

QList<ShapeWithHoles> OutlineTracer::trace(const QImage& image, int threshold, int padding)
{
    QList<ShapeWithHoles> result;
    // Points left over by a trace that failed half-way belong to the old buffer.
    while (!fifo.isEmpty())
        fifo.pop();
    workBuffer.reset();
    workBuffer = std::make_unique<WorkBuffer>(image, threshold, padding);
    MarchingSquare square(workBuffer.get());
    currentPixel = QPoint(0, 0);

    if (workBuffer->height() < 1 || workBuffer->width() < 1)
        return result;

    while (findNextUnprocessedSolidPixel()) {
        // The start pixel has an empty pixel or the image edge to its left and above it, so the walk
        // starts at its top-left corner as if it had come up its left side.
        fifo.push(currentPixel);
        const GPolygon outer(square.marchingSquare(currentPixel, MarchingSquare::Left, &fifo));

        QList<GPolygon> holes;
        QPoint start;
        Side side;
        while (findHoles(start, side)) {
            const GPolygon hole(square.marchingSquare(start, MarchingSquare::Direction(side), nullptr));
            if (hole.isEmpty())
                continue;
            // Walks keep their own kind on the right, so a hole walked along its empty pixels runs
            // clockwise; anything else means the buffer's flags are inconsistent.
            if (!hole.isClockwise()) {
                throw TracerError(QCoreApplication::translate("OutlineTracer", "Traced polygon has wrong orientation"));
            }
            holes.append(hole.makeCounterClockwise());
        }
        result.append(ShapeWithHoles(outer, holes, image.size()));
    }
    return result;
}

bool OutlineTracer::findNextUnprocessedSolidPixel()
{
    if (!workBuffer)
        return false;
    const int w = workBuffer->width();
    const int h = workBuffer->height();
    // Pixels before the current one were processed or empty when it was found, and that state
    // never goes back, so the scan resumes at the current pixel itself.
    int x = currentPixel.x();
    for (int y = currentPixel.y(); y < h; ++y, x = 0) {
        for (; x < w; ++x) {
            if ((workBuffer->flags(x, y) & (WorkBuffer::ProcessedPixel | WorkBuffer::EmptyPixel)) == 0) {
                currentPixel = QPoint(x, y);
                return true;
            }
        }
    }
    currentPixel = QPoint(0, h);
    return false;
}

inline void OutlineTracer::queueForFloodFill(int x, int y)
{
    // Empty pixels would be dropped when popped; not queueing them saves the round trip.
    if (workBuffer && workBuffer->contains(x, y)
        && (workBuffer->flags(x, y) & (WorkBuffer::ProcessedPixel | WorkBuffer::EmptyPixel)) == 0)
        fifo.push(QPoint(x, y));
}

void OutlineTracer::addToProcess(int x, int y)
{
    queueForFloodFill(x, y);
}

bool OutlineTracer::findHoles(QPoint& start, Side& side)
{
    if (!workBuffer)
        return false;
    WorkBuffer& buffer = *workBuffer;
    const int w = buffer.width();
    const int h = buffer.height();
    const auto isEmpty = [&](int x, int y) { return buffer.isEmptyPixel(x, y); };
    const auto unprocessedWith = [&](int x, int y, uchar sides) {
        const uchar f = buffer.flags(x, y);
        return (f & sides) == sides && (f & WorkBuffer::ProcessedPixel) == 0;
    };

    while (!fifo.isEmpty()) {
        const QPoint p = fifo.pop();
        const int x = p.x();
        const int y = p.y();
        const uchar f = buffer.flags(x, y);
        if (f & (WorkBuffer::ProcessedPixel | WorkBuffer::EmptyPixel))
            continue;
        buffer.setFlag(x, y, WorkBuffer::ProcessedPixel);

        // Solid neighbours across untraced sides belong to the same region.
        if (!(f & WorkBuffer::TracedLeft))
            queueForFloodFill(x - 1, y);
        if (!(f & WorkBuffer::TracedRight))
            queueForFloodFill(x + 1, y);
        if (!(f & WorkBuffer::TracedTop))
            queueForFloodFill(x, y - 1);
        if (!(f & WorkBuffer::TracedBottom))
            queueForFloodFill(x, y + 1);

        // A diagonal neighbour whose two sides at the shared corner are traced, like this pixel's,
        // touches it at a saddle the outline crossed.
        const uchar topLeft = WorkBuffer::TracedTop | WorkBuffer::TracedLeft;
        const uchar topRight = WorkBuffer::TracedTop | WorkBuffer::TracedRight;
        const uchar bottomLeft = WorkBuffer::TracedBottom | WorkBuffer::TracedLeft;
        const uchar bottomRight = WorkBuffer::TracedBottom | WorkBuffer::TracedRight;
        if ((f & bottomRight) == bottomRight && x < w - 1 && y < h - 1 && unprocessedWith(x + 1, y + 1, topLeft))
            fifo.push(QPoint(x + 1, y + 1));
        if ((f & bottomLeft) == bottomLeft && x > 0 && y < h - 1 && unprocessedWith(x - 1, y + 1, topRight))
            fifo.push(QPoint(x - 1, y + 1));
        if ((f & topRight) == topRight && y > 0 && x < w - 1 && unprocessedWith(x + 1, y - 1, bottomLeft))
            fifo.push(QPoint(x + 1, y - 1));
        if ((f & topLeft) == topLeft && y > 0 && x > 0 && unprocessedWith(x - 1, y - 1, bottomRight))
            fifo.push(QPoint(x - 1, y - 1));

        // An empty neighbour across an untraced side lies on a hole nobody has walked yet.
        if (x > 0 && !(f & WorkBuffer::TracedLeft) && isEmpty(x - 1, y)) {
            start = QPoint(x - 1, y);
            side = Right;
            return true;
        }
        if (!(f & WorkBuffer::TracedRight) && x < w - 1 && isEmpty(x + 1, y)) {
            start = QPoint(x + 1, y);
            side = Left;
            return true;
        }
        if (y > 0 && !(f & WorkBuffer::TracedTop) && isEmpty(x, y - 1)) {
            start = QPoint(x, y - 1);
            side = Down;
            return true;
        }
        if (!(f & WorkBuffer::TracedBottom) && y < h - 1 && isEmpty(x, y + 1)) {
            start = QPoint(x, y + 1);
            side = Up;
            return true;
        }
    }
    return false;
}

QImage OutlineTracer::debugImage() const
{
    return workBuffer ? workBuffer->toQImage() : QImage();
}

} // namespace vx
