#pragma once

#include "geometry/GPolygon.h"
#include "qel_tools/core/GDebug.h"

#include <QLine>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

namespace vx {

// Integer triangle a, b, c with the orientation convention of GPolygon (positive doubled area =
// clockwise on screen). Coordinates: see kMaxCoordinate in Coordinates.h.
class Triangle
{
public:
    Triangle() = default;
    Triangle(const QPoint& a, const QPoint& b, const QPoint& c)
        : mA(a)
        , mB(b)
        , mC(c)
    {
    }

    // Index 0, 1 or 2 (not range-checked beyond that: other values give c).
    QPoint vertex(int index) const;
    GPolygon polygon() const { return GPolygon{mA, mB, mC}; }
    // Segment from vertex i to vertex (i + 1) mod 3.
    QLine edge(int index) const;
    // The vertex that is neither p nor q, which must be two different vertices.
    QPoint oppositePoint(const QPoint& p, const QPoint& q) const;

    qint64 areaTimes2() const;
    float area() const { return float(double(areaTimes2()) * 0.5); }
    bool isClockwise() const { return areaTimes2() > 0; }

    bool operator==(const Triangle& other) const { return mA == other.mA && mB == other.mB && mC == other.mC; }
    bool operator!=(const Triangle& other) const { return !(*this == other); }

    // Swaps b and c unless the triangle is clockwise (a degenerate triangle is swapped too).
    void makeClockwise();
    void translate(int dx, int dy);
    // The quarter-turn mapping of GPolygon::rotatedInBox; other angles leave the triangle unchanged.
    void rotateInBox(int angle, const QSize& box);

    // "Triangle(ax,ay, bx,by, cx,cy)", the form written to log lines.
    QString toString() const;

private:
    QPoint mA;
    QPoint mB;
    QPoint mC;
};

// Writes "Triangle(ax,ay, bx,by, cx,cy)" followed by one blank, like the other values of a log line.
GDebug operator<<(GDebug record, const Triangle& triangle);

// Point-in-triangle test prepared once per triangle and applied to many points: barycentric
// coordinates without division (as in Ericson, "Real-Time Collision Detection", 3.4), exact in integer
// arithmetic, with a bounding-box pre-test for polygon points. Points on an edge or at a vertex are
// inside. A degenerate triangle (collinear or coinciding vertices) contains every point; callers that
// test polygon points therefore see it contain everything in its bounding box.
class TriangleCheck
{
public:
    TriangleCheck(const QPoint& a, const QPoint& b, const QPoint& c);
    explicit TriangleCheck(const Triangle& triangle);

    bool containsPoint(const QPoint& p) const;
    // Some polygon point lies in the triangle (boundary included). With includeVertices false, points
    // equal to one of the triangle's vertices are ignored.
    bool containsAnyPolygonPoint(const QPolygon& polygon, bool includeVertices) const;

private:
    QPoint mA;
    QPoint mB;
    QPoint mC;
    qint64 mAcX, mAcY; // c - a
    qint64 mAbX, mAbY; // b - a
    qint64 mDotCC;
    qint64 mDotCB;
    qint64 mDotBB;
    // Determinant magnitude and sign; 128-bit because it is a product of two dot products.
    __int128 mDenominator;
    __int128 mSign;
    QRect mBounds;
};

} // namespace vx
