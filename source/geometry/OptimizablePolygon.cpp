/*
 * Edits a ring of points through wrapped indices while reads go through a cached raw pointer, so
 * each change to the polygon ends by fetching that pointer again.
 */
#include "geometry/OptimizablePolygon.h"

namespace vx {

OptimizablePolygon::OptimizablePolygon()
{
    renewPointer();
}

OptimizablePolygon::OptimizablePolygon(const GPolygon& polygon)
    : mPolygon(polygon)
{
    // Own the storage: the pointer must not follow a buffer that the caller's copy may detach from.
    mPolygon.detach();
    renewPointer();
}

OptimizablePolygon::OptimizablePolygon(const OptimizablePolygon& other)
    : OptimizablePolygon(other.mPolygon)
{
}

OptimizablePolygon& OptimizablePolygon::operator=(const OptimizablePolygon& other)
{
    if (this != &other) {
        mPolygon = other.mPolygon;
        mPolygon.detach();
        renewPointer();
    }
    return *this;
}

void OptimizablePolygon::setPoint(int i, const QPoint& point)
{
    mPolygon[mappedIndex(i)] = point;
    // The write above detaches, moving the points to new storage, when a copy returned by
    // polygon() still shares them.
    renewPointer();
}

void OptimizablePolygon::removePoint(int i)
{
    mPolygon.removeAt(mappedIndex(i));
    renewPointer();
}

void OptimizablePolygon::clear()
{
    mPolygon.clear();
    renewPointer();
}

GPolygon OptimizablePolygon::subPolygon(int from, int to) const
{
    const int n = size();
    GPolygon result;
    // With a size of zero, the loop below would never end for to < from.
    if (n == 0)
        return result;
    // With 5 points, from 3 and to 1 make to 6, which yields points 3, 4, 0, 1.
    while (to < from)
        to += n;
    result.reserve(to - from + 1);
    for (int i = from; i <= to; ++i)
        result.append((*this)[i]);
    return result;
}

} // namespace vx
