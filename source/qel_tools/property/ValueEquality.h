#pragma once

#include "qel_tools/property/GeometryTypes.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace vx {

// Equality that decides whether a property value is new (no undo step, no announcement for an
// equal value) and whether consecutive edits merge. Points, sizes and rectangles compare fuzzily
// per coordinate, as Qt compares them: two coordinates are equal when either is exactly zero and
// they differ by at most 1e-12, or when their difference times 1e12 is at most the smaller magnitude.
// Everything else uses the value type's own operator== (so a double NaN never equals itself).
bool fuzzyCoordinateEquals(double a, double b);

bool propertyValueEquals(const QPointF& a, const QPointF& b);
bool propertyValueEquals(const QSizeF& a, const QSizeF& b);
bool propertyValueEquals(const QRectF& a, const QRectF& b);
bool propertyValueEquals(const GCircle& a, const GCircle& b);
bool propertyValueEquals(const GPolygonF& a, const GPolygonF& b);

template <class T>
bool propertyValueEquals(const T& a, const T& b)
{
    return a == b;
}

} // namespace vx
