/*
 * Computes winding, turning and mirroring of polygons, and the geometry of circles. area()
 * supplies the sign that isClockwise() reads, and the two winding functions return either a copy
 * or the reversed points according to it. Turning and mirroring take the bounding rectangle of the
 * polygon as their reference, so the shape stays around its own centre instead of moving about the
 * origin.
 */
#include "qel_tools/property/GeometryTypes.h"

#include "qel_tools/property/ValueEquality.h"

#include <QLineF>

#include <algorithm>

namespace vx {

// Runs along the edge at r.y() first, which is clockwise on the screen for a positive width and
// height; if just one of them is negative, the winding is reversed.
GPolygonF GPolygonF::fromRect(const QRectF& r)
{
    GPolygonF polygon;
    polygon << QPointF(r.x(), r.y()) << QPointF(r.x() + r.width(), r.y())
            << QPointF(r.x() + r.width(), r.y() + r.height()) << QPointF(r.x(), r.y() + r.height());
    return polygon;
}

float GPolygonF::area() const
{
    const qsizetype n = size();
    if (n < 3)
        return 0.0f;
    float sum = 0.0f;
    for (qsizetype i = 0; i < n; ++i) {
        // For i = 0 the previous point is the last one, which adds the closing edge. The corners
        // (0,0), (2,0), (2,1), (0,1) contribute 0, 0, 2 and 2, so the area is +2.
        const QPointF& previous = at(i == 0 ? n - 1 : i - 1);
        const QPointF& current = at(i);
        sum = float(double(sum) + (previous.x() * current.y() - current.x() * previous.y()));
    }
    return sum * 0.5f;
}

bool GPolygonF::isClockwise() const
{
    return area() > 0.0f;
}

GPolygonF GPolygonF::makeClockwise() const
{
    // An area of 0 counts as not clockwise, so a polygon of fewer than three points comes back
    // reversed here and unchanged from makeCounterClockwise().
    return isClockwise() ? *this : reversed();
}

GPolygonF GPolygonF::makeCounterClockwise() const
{
    return isClockwise() ? reversed() : *this;
}

GPolygonF GPolygonF::reversed() const
{
    GPolygonF result(*this);
    std::reverse(result.begin(), result.end());
    return result;
}

GPolygonF GPolygonF::closed() const
{
    GPolygonF result(*this);
    if (!isEmpty())
        result.append(first());
    return result;
}

GPolygonF GPolygonF::rotated(float angleDegrees) const
{
    const QPointF centre = boundingRect().center();
    GPolygonF result;
    result.reserve(size());
    for (const QPointF& point : *this) {
        QLineF line(centre, point);
        // setAngle() keeps the length of the line, so the point stays at its distance from the
        // centre.
        line.setAngle(double(float(line.angle()) + angleDegrees));
        result.append(line.p2());
    }
    return result;
}

namespace {

// Mirrors every point about the line coordinate = centre of the bounding rectangle; the axis value
// is computed in single precision.
GPolygonF mirrored(const GPolygonF& polygon, bool horizontally)
{
    const QRectF bounds = polygon.boundingRect();
    // Twice the centre coordinate, so that axis - x is the mirror image: for x from 1 to 5 the
    // axis value is 6, and 1 becomes 5.
    const float axis = horizontally ? 2.0f * float(bounds.left() + bounds.width() * 0.5)
                                    : 2.0f * float(bounds.top() + bounds.height() * 0.5);
    GPolygonF result;
    result.reserve(polygon.size());
    for (const QPointF& point : polygon) {
        result.append(horizontally ? QPointF(double(axis) - point.x(), point.y())
                                   : QPointF(point.x(), double(axis) - point.y()));
    }
    return result;
}

} // namespace

GPolygonF GPolygonF::flippedH() const
{
    return mirrored(*this, true);
}

GPolygonF GPolygonF::flippedV() const
{
    return mirrored(*this, false);
}

// Only the width sets the radius: a 10 by 4 rectangle at the origin gives the centre (5, 2) and
// the radius 5.
GCircle::GCircle(const QRectF& r)
    : mCentre(r.x() + r.width() / 2.0, r.y() + r.height() / 2.0)
    , mRadius(r.width() / 2.0)
{
}

bool GCircle::operator==(const GCircle& other) const
{
    return mRadius == other.mRadius && propertyValueEquals(mCentre, other.mCentre);
}

QRectF GCircle::boundingRect() const
{
    return QRectF(mCentre.x() - mRadius, mCentre.y() - mRadius, 2.0 * mRadius, 2.0 * mRadius);
}

bool GCircle::contains(const QPointF& p) const
{
    const double dx = p.x() - mCentre.x();
    const double dy = p.y() - mCentre.y();
    // The radius is tested as well: squaring would let a negative radius contain points.
    return mRadius > 0.0 && mRadius * mRadius > dx * dx + dy * dy;
}

QDataStream& operator<<(QDataStream& stream, const GCircle& circle)
{
    return stream << circle.centre() << circle.radius();
}

QDataStreamFixed& operator>>(QDataStreamFixed& stream, GCircle& circle)
{
    QPointF centre;
    double radius = 0.0;
    // The order must match operator<<: centre, then radius.
    static_cast<QDataStream&>(stream) >> centre >> radius;
    circle = GCircle(centre, radius);
    return stream;
}

} // namespace vx
