#pragma once

#include "SceneFakes.h"

#include <QList>
#include <QPolygonF>

using namespace vx;

namespace shapetest {

using fakes::FakeList;

// An axis-aligned rectangle in UV units, clockwise with y down.
inline QPolygonF uvRect(double left, double top, double right, double bottom)
{
    return QPolygonF({QPointF(left, top), QPointF(right, top), QPointF(right, bottom), QPointF(left, bottom)});
}

} // namespace shapetest
