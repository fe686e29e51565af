/*
 * Compares geometric values coordinate by coordinate with a tolerance relative to their size,
 * except circles, which use their own operator==.
 */
#include "qel_tools/property/ValueEquality.h"

#include <QtMath>

#include <algorithm>

namespace vx {

bool fuzzyCoordinateEquals(double a, double b)
{
    // The relative test below would accept nothing but an exact zero here, since the smaller
    // magnitude is 0.
    if (a == 0.0 || b == 0.0)
        return qAbs(a - b) <= 1e-12;
    // For 1000 and 1000.0000000001 the left side is about 100, so they are equal; a difference of
    // 1e-8 gives 10000 and they are not.
    return qAbs(a - b) * 1e12 <= std::min(qAbs(a), qAbs(b));
}

bool propertyValueEquals(const QPointF& a, const QPointF& b)
{
    return fuzzyCoordinateEquals(a.x(), b.x()) && fuzzyCoordinateEquals(a.y(), b.y());
}

bool propertyValueEquals(const QSizeF& a, const QSizeF& b)
{
    return fuzzyCoordinateEquals(a.width(), b.width()) && fuzzyCoordinateEquals(a.height(), b.height());
}

bool propertyValueEquals(const QRectF& a, const QRectF& b)
{
    return fuzzyCoordinateEquals(a.x(), b.x()) && fuzzyCoordinateEquals(a.y(), b.y())
           && fuzzyCoordinateEquals(a.width(), b.width()) && fuzzyCoordinateEquals(a.height(), b.height());
}

bool propertyValueEquals(const GCircle& a, const GCircle& b)
{
    return a == b;
}

bool propertyValueEquals(const GPolygonF& a, const GPolygonF& b)
{
    if (a.size() != b.size())
        return false;
    // Vertices are compared by position, so the same outline started at another vertex counts as
    // different.
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!propertyValueEquals(a.at(i), b.at(i)))
            return false;
    }
    return true;
}

} // namespace vx
