#pragma once

#include <QPoint>
#include <QSize>

#include <cstdint>

namespace vx {

// Supported coordinate range of the integer geometry (GPolygon, ShapeWithHoles, LineHelper, Triangle):
// every x and y must satisfy |v| <= kMaxCoordinate (2^29). Within it all predicates are exact in 64-bit
// arithmetic (a coordinate difference needs 31 bits, a cross product of two differences 61 bits), and the
// merge grid of 2^20 units per texture side leaves room for UVs from -512 to +512 texture widths.
// Integer inputs are our own and are not checked; floating-point values from outside (UVs of files,
// scale factors) enter only through toCoordinate / tryToCoordinate, which refuse what does not fit.
constexpr int kMaxCoordinate = 1 << 29;

// Rounds half away from zero (0.5 -> 1, -1.5 -> -2): adds 0.5 with the sign of the value and truncates.
double roundHalfAwayFromZero(double value);

// Rounds half away from zero into the supported range. False for NaN, infinities and results with a
// magnitude beyond kMaxCoordinate; *result is only written on success.
bool tryToCoordinate(double value, int* result);

// As tryToCoordinate, but throws Error naming the value when it is refused.
int toCoordinate(double value);

// Quarter-turn rotation inside a box of w x h. normalizedQuarterTurn maps an angle in degrees to 0, 90,
// 180 or 270, or to -1 when it is refused: it takes (angle + 360) rem 360 with truncating division, so
// angles from -360 upwards work modulo 360, while below -360 only multiples of 360 (giving 0) pass.
int normalizedQuarterTurn(int angle);

// Maps a point for a normalised angle (0, 90, 180, 270): 90 -> (h - y, x), 180 -> (w - x, h - y),
// 270 -> (y, w - x). With a zero box it is a plain rotation about the origin.
QPoint rotatedPointInBox(const QPoint& point, int normalizedAngle, const QSize& box);

} // namespace vx
