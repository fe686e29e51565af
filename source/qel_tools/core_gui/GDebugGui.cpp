/*
 * Writes Qt's vectors and polygons into a GDebug record as readable text. The vector operators
 * stream their coordinates directly, while both polygon operators share one template and pass it
 * the number format for their coordinate type.
 */
#include "qel_tools/core_gui/GDebugGui.h"

#include <QPolygon>
#include <QPolygonF>
#include <QStringList>
#include <QVector2D>
#include <QVector3D>

namespace vx {

GDebug operator<<(GDebug record, const QVector2D& value)
{
    record.nospace() << "QVector2D(" << double(value.x()) << ", " << double(value.y()) << ")";
    return record.space();
}

GDebug operator<<(GDebug record, const QVector3D& value)
{
    record.nospace() << "QVector3D(" << double(value.x()) << ", " << double(value.y()) << ", " << double(value.z())
                     << ")";
    return record.space();
}

namespace {

template <typename Polygon, typename Format>
GDebug writePolygon(GDebug record, const Polygon& polygon, Format format)
{
    // Spares formatting every point for a record that is not enabled.
    if (!record.isEnabled())
        return record;
    QStringList points;
    points.reserve(polygon.size());
    for (const auto& point : polygon)
        points.append(QStringLiteral("(%1,%2)").arg(format(point.x()), format(point.y())));
    // The points (1,2) and (3,4) give "[ (1,2) (3,4) ]".
    record.nospace() << "[ " << points.join(QLatin1Char(' ')).toUtf8().constData() << " ]";
    return record.space();
}

} // namespace

GDebug operator<<(GDebug record, const QPolygon& polygon)
{
    return writePolygon(record, polygon, [](int v) { return QString::number(v); });
}

GDebug operator<<(GDebug record, const QPolygonF& polygon)
{
    // At most eight significant digits: 1234.56789 is written as 1234.5679.
    return writePolygon(record, polygon, [](qreal v) { return QString::number(v, 'g', 8); });
}

} // namespace vx
