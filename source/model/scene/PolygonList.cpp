#include "model/scene/PolygonList.h"

#include "geometry/Coordinates.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/core/IAbortCheck.h"

#include <cmath>

namespace vx {

PolygonList::PolygonList(SceneNode* parent)
    : SceneNode(parent, QStringLiteral("PolygonList"))
{
}

namespace {

bool outsideTexture(double value)
{
    // A value that is not finite, or too large for the merge grid, cannot be packed either.
    return !std::isfinite(value) || value < 0.0 || value > 1.0;
}

} // namespace

int PolygonList::meshPolygonIndex(int index) const
{
    return index;
}

bool PolygonList::usesTiling() const
{
    for (const QPolygonF& polygon : polygons())
        for (const QPointF& point : polygon)
            if (outsideTexture(point.x()) || outsideTexture(point.y()))
                return true;
    return false;
}

QList<GPolygon> PolygonList::pixelPolygons(const QSize& size) const
{
    return pixelPolygons(size, nullptr);
}

QList<GPolygon> PolygonList::pixelPolygons(const QSize& size, const IAbortCheck* abortCheck) const
{
    QList<GPolygon> result;
    const QList<QPolygonF> source = polygons();
    result.reserve(source.size());
    try {
        for (const QPolygonF& polygon : source) {
            if (result.size() % 4096 == 0)
                throwIfAborted(abortCheck);
            GPolygon pixels;
            pixels.reserve(polygon.size());
            for (const QPointF& point : polygon)
                pixels.append(QPoint(toCoordinate(size.width() * point.x()), toCoordinate(size.height() * point.y())));
            result.append(pixels);
        }
    } catch (const AbortedError&) {
        throw;
    } catch (const Error& error) {
        // The coordinate alone does not say where it came from: name the model file and the mesh.
        throw Error(namePath() + error.toString());
    }
    return result;
}

} // namespace vx
