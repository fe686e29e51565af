#pragma once

#include "geometry/GPolygon.h"

#include <QLine>
#include <QList>
#include <QPoint>
#include <QPointF>

namespace vx {

// Integer predicates and constructions on segments and points (y axis down, as in GPolygon).
// All arithmetic is exact for coordinates within kMaxCoordinate (Coordinates.h): differences and
// cross products are taken in 64 bits, and the tests that compare squared dot products use the
// equivalent cross-product form (Lagrange's identity: (u.v)^2 = |u|^2 |v|^2 exactly when u x v = 0).
class LineHelper
{
public:
    // Inclusive: the segments meet, end points and colinear overlap included. Exclusive: only a
    // proper crossing inside both segments counts; parallel segments never cross.
    static bool intersects(const QLine& a, const QLine& b, bool inclusive);
    // The segment meets an edge of the closed polygon (inclusive test per edge). With
    // includeSharedEndPoints false, edges with an end point at the position of one of the segment's
    // end points are skipped.
    static bool intersects(const QLine& segment, GPolygon polygon, bool includeSharedEndPoints);
    static bool isPointOnLine(const QLine& line, const QPoint& point);
    // Right of the direction p1 -> p2 on screen, or on the line.
    static bool isOnRightSide(const QLine& line, const QPoint& point);
    // Left of the direction p1 -> p2 on screen, or on the line.
    static bool isOnLeftSide(const QLine& line, const QPoint& point);
    static qint64 pointLenSquared(const QPoint& p);
    // Dot product of the directions p1 -> p2 of the two lines, in 64 bits.
    static qint64 dotProduct(const QLine& a, const QLine& b);
    static double pointLenSquaredF(const QPointF& p);
    // The two vectors point in the same direction (both non-zero).
    static bool isColinear(const QPoint& u, const QPoint& v);
    // The segments lie on one line and overlap; *spanning receives the segment from the smallest to the
    // largest of the four end points (ordered by x, then y).
    static bool isColinearOverlapping(const QLine& a, const QLine& b, QLine* spanning);
    // Splits along the first diagonal that touches no edge and gives two clockwise halves.
    static QList<GPolygon> slicePolygon(const GPolygon& polygon);
    // Splits along the diagonal between the two point indices; both parts hold the diagonal's points.
    static QList<GPolygon> slicePolygon(const GPolygon& polygon, int index1, int index2);
    // Drops the points through which the outline runs straight on; empty when fewer than 3 remain.
    static GPolygon cleanColinearPoints(const GPolygon& polygon);
    // Clockwise square of half-size r around the point.
    static GPolygon expandPoint(const QPoint& p, int r);
    // Clockwise quadrilateral of half-width r around the segment, reaching r beyond its ends.
    static GPolygon expandLine(const QLine& line, int r);
};

} // namespace vx

// Points ordered by x, then y: the key order of point maps and the order of spanning segments. Beside
// QPoint in the global namespace, where std::less and QMap find it.
inline bool operator<(const QPoint& a, const QPoint& b)
{
    return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y());
}
