#pragma once

#include "geometry/GInfiniteFifo.h"

#include <QList>
#include <QPoint>

namespace vx {

class WorkBuffer;

// One walk along one outline of a work buffer (marching squares over the pixel corners).
// The walk keeps the pixels of its kind (solid, or empty for a hole) on its right-hand side on
// screen, so every outline runs clockwise around the region it follows. It keeps only the
// vertices where the direction changes, and marks the pixel sides it walks in the buffer.
class MarchingSquare
{
public:
    enum Direction
    {
        Up = 0,
        Down = 1,
        Left = 2,
        Right = 3
    };

    explicit MarchingSquare(WorkBuffer* buffer);

    // The corner vertices of the outline through `pixel`, in walking order. `direction` points from
    // `pixel` to the neighbour of the other kind across the side where the walk begins. With a
    // fifo, the set pixels along the outline are queued for the flood fill. Throws TracerError
    // when the walk does not close.
    QList<QPoint> marchingSquare(const QPoint& pixel, Direction direction, GInfiniteFifo<QPoint>* fifo);

    // 1 for the top-left + 2 top-right + 4 bottom-left + 8 bottom-right pixel around vertex (x, y),
    // counting set pixels: solid ones, or empty ones when inverted. Pixels outside are never set.
    int calculateSensorValue(int x, int y, bool inverted) const;

    void pushBorderPixel(GInfiniteFifo<QPoint>* fifo, int x, int y);

private:
    void markSide(const QPoint& vertex, Direction direction);

    WorkBuffer* mBuffer;
};

} // namespace vx
