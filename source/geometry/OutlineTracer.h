#pragma once

#include "geometry/GInfiniteFifo.h"
#include "geometry/ShapeWithHoles.h"

#include <QImage>
#include <QList>
#include <QPoint>

#include <memory>

namespace vx {

class WorkBuffer;

// Turns a mask back into shapes: every region of solid pixels that hang together through their
// sides, or through a corner they share diagonally, becomes one ShapeWithHoles whose outer polygon
// runs clockwise along the region's border and whose holes run counter-clockwise along the empty
// areas it encloses. Vertices lie on pixel corners (vertex (x, y) is the top-left corner of pixel
// (x, y)), and only corners where the outline turns are kept.
//
// A scan finds the first unprocessed solid pixel in row-major order, a marching-squares walk traces
// the region's outline and queues the pixels along it, and a flood fill from those pixels marks the
// region as processed and reports every empty area it meets on the inside, which is then walked as
// a hole. All per-pixel state lives in one byte per pixel of the work buffer.
class OutlineTracer
{
public:
    enum Side
    {
        Up = 0,
        Down = 1,
        Left = 2,
        Right = 3
    };

    OutlineTracer();

    // The shapes of the pixels whose alpha is greater than `threshold`, after growing (padding > 0)
    // or shrinking (padding < 0) them, in the row-major order of their first pixel. The shapes carry
    // the image's size. Throws TracerError for an outline that cannot be right, and OutOfMemoryError.
    virtual QList<ShapeWithHoles> trace(const QImage& image, int threshold, int padding);
    virtual ~OutlineTracer();

    OutlineTracer(const OutlineTracer&) = delete;
    OutlineTracer& operator=(const OutlineTracer&) = delete;

    // The next solid pixel that no flood fill has reached, scanning on from the current one.
    bool findNextUnprocessedSolidPixel();

    // Continues the flood fill over the queued pixels until one of them borders an empty pixel
    // across an untraced side: `start` is then that empty pixel and `side` the direction from it to
    // the solid one. False when the region is exhausted.
    bool findHoles(QPoint& start, Side& side);

    // Queues the pixel for the flood fill when it lies inside the buffer and is solid and not processed
    // (empty pixels would only be dropped when popped).
    void addToProcess(int x, int y);

    // The work buffer's flags as an indexed image (null before the first trace).
    QImage debugImage() const;

private:
    void queueForFloodFill(int x, int y);

    QPoint currentPixel;
    GInfiniteFifo<QPoint> fifo;
    std::unique_ptr<WorkBuffer> workBuffer;
};

} // namespace vx
