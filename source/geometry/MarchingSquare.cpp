#include "geometry/MarchingSquare.h"

#include "geometry/TracerError.h"
#include "geometry/WorkBuffer.h"

#include <QCoreApplication>

#include <algorithm>

namespace vx {

namespace {

[[noreturn]] void throwNotTerminated()
{
    throw TracerError(QCoreApplication::translate("OutlineTracer", "Outline tracer failed to terminate"));
}

} // namespace

MarchingSquare::MarchingSquare(WorkBuffer* buffer)
    : mBuffer(buffer)
{
}

int MarchingSquare::calculateSensorValue(int x, int y, bool inverted) const
{
    const auto isSet = [&](int px, int py) {
        return mBuffer->contains(px, py) && mBuffer->isEmptyPixel(px, py) == inverted;
    };
    int value = 0;
    if (isSet(x - 1, y - 1))
        value |= 1;
    if (isSet(x, y - 1))
        value |= 2;
    if (isSet(x - 1, y))
        value |= 4;
    if (isSet(x, y))
        value |= 8;
    return value;
}

void MarchingSquare::pushBorderPixel(GInfiniteFifo<QPoint>* fifo, int x, int y)
{
    if (fifo)
        fifo->push(QPoint(x, y));
}

// The side walked from `vertex` in `direction` is marked on both pixels that share it, so the
// flags are the same whether it was walked along a solid region or along a hole.
void MarchingSquare::markSide(const QPoint& v, Direction direction)
{
    const int x = v.x();
    const int y = v.y();
    switch (direction) {
    case Up:
        mBuffer->setFlagInside(x, y - 1, WorkBuffer::TracedLeft);      // TR
        mBuffer->setFlagInside(x - 1, y - 1, WorkBuffer::TracedRight); // TL
        break;
    case Down:
        mBuffer->setFlagInside(x - 1, y, WorkBuffer::TracedRight); // BL
        mBuffer->setFlagInside(x, y, WorkBuffer::TracedLeft);      // BR
        break;
    case Left:
        mBuffer->setFlagInside(x - 1, y - 1, WorkBuffer::TracedBottom); // TL
        mBuffer->setFlagInside(x - 1, y, WorkBuffer::TracedTop);        // BL
        break;
    case Right:
        mBuffer->setFlagInside(x, y, WorkBuffer::TracedTop);        // BR
        mBuffer->setFlagInside(x, y - 1, WorkBuffer::TracedBottom); // TR
        break;
    }
}

QList<QPoint> MarchingSquare::marchingSquare(const QPoint& pixel, Direction direction, GInfiniteFifo<QPoint>* fifo)
{
    if (!mBuffer->contains(pixel))
        return {};
    const bool inverted = mBuffer->isEmptyPixel(pixel.x(), pixel.y());

    QPoint start;
    Direction prev;
    switch (direction) {
    case Up:
        start = QPoint(pixel.x() + 1, pixel.y());
        prev = Right;
        break;
    case Down:
        start = QPoint(pixel.x(), pixel.y() + 1);
        prev = Left;
        break;
    case Left:
        start = QPoint(pixel.x(), pixel.y());
        prev = Up;
        break;
    case Right:
    default:
        start = QPoint(pixel.x() + 1, pixel.y() + 1);
        prev = Down;
        break;
    }

    const qint64 cornerLimit = std::max<qint64>(qint64(mBuffer->width()) * mBuffer->height(), 100);
    QList<QPoint> corners;
    QPoint v = start;
    for (;;) {
        const int x = v.x();
        const int y = v.y();
        Direction d;
        // TL = (x-1, y-1), TR = (x, y-1), BL = (x-1, y), BR = (x, y). A straight step pushes the
        // set pixel of the new side, a left turn (concave corner) also the set corner pixel,
        // a right turn (convex corner) nothing.
        switch (calculateSensorValue(x, y, inverted)) {
        case 1:
            d = Left;
            break;
        case 2:
            d = Up;
            break;
        case 3:
            d = Left;
            pushBorderPixel(fifo, x - 1, y - 1);
            break;
        case 4:
            d = Down;
            break;
        case 5:
            d = Down;
            pushBorderPixel(fifo, x - 1, y);
            break;
        case 6:
            // Saddle (TR and BL set): cross over to the diagonal pixel so that pixels touching at a
            // corner share one outline, unless the side to walk next has been walked already.
            if (prev == Left) {
                if (!mBuffer->hasFlagInside(x, y, WorkBuffer::TracedLeft)) {
                    d = Down;
                    pushBorderPixel(fifo, x - 1, y);
                } else {
                    d = Up;
                }
            } else if (!mBuffer->hasFlagInside(x, y - 1, WorkBuffer::TracedLeft)) {
                d = Up;
                pushBorderPixel(fifo, x, y - 1);
            } else {
                d = Down;
            }
            break;
        case 7:
            d = Down;
            pushBorderPixel(fifo, x - 1, y - 1);
            pushBorderPixel(fifo, x - 1, y);
            break;
        case 8:
            d = Right;
            break;
        case 9:
            // Saddle (TL and BR set), as above.
            if (prev == Up) {
                if (!mBuffer->hasFlagInside(x - 1, y - 1, WorkBuffer::TracedBottom)) {
                    d = Left;
                    pushBorderPixel(fifo, x - 1, y - 1);
                } else {
                    d = Right;
                }
            } else if (!mBuffer->hasFlagInside(x, y, WorkBuffer::TracedTop)) {
                d = Right;
                pushBorderPixel(fifo, x, y);
            } else {
                d = Left;
            }
            break;
        case 10:
            d = Up;
            pushBorderPixel(fifo, x, y - 1);
            break;
        case 11:
            d = Left;
            pushBorderPixel(fifo, x - 1, y - 1);
            pushBorderPixel(fifo, x, y - 1);
            break;
        case 12:
            d = Right;
            pushBorderPixel(fifo, x, y);
            break;
        case 13:
            d = Right;
            pushBorderPixel(fifo, x, y);
            pushBorderPixel(fifo, x - 1, y);
            break;
        case 14:
            d = Up;
            pushBorderPixel(fifo, x, y);
            pushBorderPixel(fifo, x, y - 1);
            break;
        default:
            // No outline passes this vertex (all or none of its pixels set): the walk did not start
            // on a border, and going on could run for ever without adding a corner.
            throwNotTerminated();
        }

        markSide(v, d);
        if (d != prev) {
            corners.append(v);
            prev = d;
        }
        switch (d) {
        case Up:
            v.ry() -= 1;
            break;
        case Down:
            v.ry() += 1;
            break;
        case Left:
            v.rx() -= 1;
            break;
        case Right:
            v.rx() += 1;
            break;
        }
        if (corners.size() >= cornerLimit)
            throwNotTerminated();
        if (v == start)
            return corners;
    }
}

} // namespace vx
