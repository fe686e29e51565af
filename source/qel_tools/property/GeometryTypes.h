#pragma once

#include <QDataStream>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>

namespace vx {

// The framework's input stream type; it reads exactly as QDataStream does.
class QDataStreamFixed : public QDataStream
{
public:
    using QDataStream::QDataStream;
};

// A polygon of floating-point points. Point order matters; the polygon is not implicitly closed,
// except that area() treats the points as a cycle. Every operation returns a new polygon.
class GPolygonF : public QPolygonF
{
public:
    GPolygonF() = default;
    GPolygonF(const QPolygonF& other)
        : QPolygonF(other)
    {
    }
    GPolygonF(const QList<QPointF>& points)
        : QPolygonF(points)
    {
    }

    static GPolygonF fromRect(const QRectF& rectangle);

    // Signed area by the shoelace formula; positive when the points run clockwise on the screen
    // (y growing downwards). The running sum is kept in single precision.
    float area() const;
    bool isClockwise() const;
    GPolygonF makeClockwise() const;
    GPolygonF makeCounterClockwise() const;
    GPolygonF reversed() const;
    GPolygonF closed() const;
    // Turns about the bounding rectangle's centre; positive angles turn counter-clockwise on screen.
    GPolygonF rotated(float angleDegrees) const;
    GPolygonF flippedH() const;
    GPolygonF flippedV() const;
};

// A circle of centre and radius.
class GCircle
{
public:
    GCircle() = default;
    explicit GCircle(const QRectF& rectangle);
    GCircle(const QPointF& centre, double radius)
        : mCentre(centre)
        , mRadius(radius)
    {
    }

    QPointF centre() const { return mCentre; }
    double radius() const { return mRadius; }

    // Radii compare exactly, centres fuzzily as QPointF does.
    bool operator==(const GCircle& other) const;
    bool operator!=(const GCircle& other) const { return !(*this == other); }

    QRectF boundingRect() const;
    // Strictly inside: a point on the rim is not contained.
    bool contains(const QPointF& point) const;

private:
    QPointF mCentre{0.0, 0.0};
    double mRadius = 1.0;
};

QDataStream& operator<<(QDataStream& stream, const GCircle& circle);
QDataStreamFixed& operator>>(QDataStreamFixed& stream, GCircle& circle);

} // namespace vx
