/*
 * Declares stream operators that write Qt vectors and polygons to GDebug; forward declarations
 * suffice for the reference parameters.
 */
#pragma once

#include "qel_tools/core/GDebug.h"

class QPolygon;
class QPolygonF;
class QVector2D;
class QVector3D;

namespace vx {

GDebug operator<<(GDebug record, const QVector2D& value);
GDebug operator<<(GDebug record, const QVector3D& value);
GDebug operator<<(GDebug record, const QPolygon& polygon);
GDebug operator<<(GDebug record, const QPolygonF& polygon);

} // namespace vx
