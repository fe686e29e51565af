#pragma once

#include "geometry/Coordinates.h"

#include <QLine>
#include <QList>
#include <QPolygon>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <initializer_list>

namespace vx {

// Integer polygon of the shape toolkit, closed implicitly (the last point connects to the first).
// Coordinates: see kMaxCoordinate in Coordinates.h; their unit is the caller's (merge grid, pixels).
//
// Orientation: the y axis points down, as in images. The doubled signed area S (shoelace sum, 64-bit)
// is positive when the points run clockwise on screen; outer boundaries are clockwise, holes
// counter-clockwise. Clipper's Area() of the same points is S / 2 and its Orientation() is S >= 0.
class GPolygon : public QPolygon
{
public:
    GPolygon() = default;
    GPolygon(const QList<QPoint>& points)
        : QPolygon(points)
    {
    }
    GPolygon(std::initializer_list<QPoint> points)
        : QPolygon(QList<QPoint>(points))
    {
    }

    // Doubled signed area S; 0 with fewer than 3 points.
    qint64 areaTimes2() const;
    double area() const { return double(areaTimes2()) * 0.5; }
    // At least 3 points and S > 0; a polygon with all points on one line is not clockwise.
    bool isClockwise() const;
    GPolygon makeClockwise() const;
    GPolygon makeCounterClockwise() const;
    GPolygon reversed() const;

    // Rotation by a multiple of 90 degrees inside a box of the given size (the area the points occupy
    // before the rotation): 90 maps (x, y) to (h - y, x). Other angles give an empty polygon.
    GPolygon rotatedInBox(int angle, const QSize& box) const;

    // Scaling with every coordinate rounded half away from zero. Throws Error when a scaled coordinate
    // is not finite or falls outside the supported range.
    GPolygon operator*(double factor) const;
    GPolygon operator*(const QSizeF& factors) const;

    // Edges that cross or touch edges they do not share an end point with (see the .cpp for the rules).
    bool isSelfIntersecting() const;
    // The stretches where an edge runs back over another edge, each spanning both edges.
    QList<QLine> findStalks() const;

    // Debugging dump: "svg" (a polygon element) or "c++" (an initialiser list); empty for other names.
    QString toString(const QString& format) const;
};

// A plain list of points without closure or orientation.
class PointList : public QList<QPoint>
{
public:
    PointList() = default;
    PointList(const QList<QPoint>& points)
        : QList<QPoint>(points)
    {
    }
    PointList(std::initializer_list<QPoint> points)
        : QList<QPoint>(points)
    {
    }

    void translate(const QPoint& offset);
    // The quarter-turn mapping of GPolygon::rotatedInBox; other angles leave the points as they are.
    void rotateInBox(int angle, const QSize& box);
    // For each point of other: its last index in this list, or 0 when it does not occur.
    QList<int> indicesOf(const PointList& other) const;
};

} // namespace vx
