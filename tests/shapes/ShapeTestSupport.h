#pragma once

#include "geometry/ShapePlacement.h"
#include "scene/PolygonList.h"

#include <QList>
#include <QPolygonF>

namespace shapetest {

// A polygon list of given UV polygons, without a scene.
class FakeList : public PolygonList
{
public:
    explicit FakeList(const QList<QPolygonF>& polygons)
        : PolygonList(static_cast<SceneNode*>(nullptr)), mPolygons(polygons)
    {
    }
    QString namePath() const override { return QString(); }
    QList<QPolygonF> polygons() const override { return mPolygons; }
    Material* material() const override { return nullptr; }
    QString uvSet() const override { return QString(); }
    void updatePolygon(int, const ShapePlacement&) override {}

private:
    QList<QPolygonF> mPolygons;
};

// An axis-aligned rectangle in UV units, clockwise with y down.
inline QPolygonF uvRect(double left, double top, double right, double bottom)
{
    return QPolygonF({QPointF(left, top), QPointF(right, top), QPointF(right, bottom), QPointF(left, bottom)});
}

} // namespace shapetest
