/*
 * Brings floating-point values into the integer coordinate range and turns points by quarter
 * turns, two independent jobs without shared state.
 */
#include "geometry/Coordinates.h"

#include "qel_tools/core/Error.h"

#include <QCoreApplication>

#include <cmath>

namespace vx {

double roundHalfAwayFromZero(double value)
{
    // Infinities and NaN come through as they are, left for the caller's range check.
    return std::trunc(value + std::copysign(0.5, value));
}

bool tryToCoordinate(double value, int* result)
{
    // Rounding before the check accepts 536870912.4, which becomes exactly the limit; casting to
    // int is defined only after the check.
    const double rounded = roundHalfAwayFromZero(value);
    // Written so that NaN fails the comparison too.
    if (!(std::fabs(rounded) <= double(kMaxCoordinate)))
        return false;
    *result = int(rounded);
    return true;
}

int toCoordinate(double value)
{
    int result = 0;
    if (!tryToCoordinate(value, &result))
        throw Error(QCoreApplication::translate("GPolygon", "Coordinate %1 is outside the supported range of -%2 to %2")
                        .arg(QString::number(value, 'g', 17), QString::number(kMaxCoordinate)));
    return result;
}

int normalizedQuarterTurn(int angle)
{
    // 64-bit so that angles near the int limits cannot overflow.
    const qint64 a = (qint64(angle) + 360) % 360;
    // For example, -90 gives 270, but -450 leaves the remainder -90 and is refused.
    return (a == 0 || a == 90 || a == 180 || a == 270) ? int(a) : -1;
}

QPoint rotatedPointInBox(const QPoint& p, int normalizedAngle, const QSize& box)
{
    const int w = box.width();
    const int h = box.height();
    // The turned box has its sides swapped at 90 and 270: in a 4 x 3 box, (1, 0) at 90 becomes (3,
    // 1). An unnormalised angle, -1 included, leaves the point unchanged.
    switch (normalizedAngle) {
    case 90:
        return QPoint(h - p.y(), p.x());
    case 180:
        return QPoint(w - p.x(), h - p.y());
    case 270:
        return QPoint(p.y(), w - p.x());
    default:
        return p;
    }
}

} // namespace vx
