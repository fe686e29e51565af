#pragma once

#include "geometry/GPolygon.h"

#include <QList>
#include <QRect>
#include <QSize>

#include <cstddef>

namespace vx {

// One packable region: a clockwise outer polygon, its counter-clockwise holes, the texture size (in
// pixels) its coordinates refer to, and twice its net area. A shape built from an unusable outer
// polygon (fewer than 3 points, or not clockwise) has an empty outer polygon and no holes.
// Coordinates: see kMaxCoordinate in Coordinates.h.
class ShapeWithHoles
{
public:
    ShapeWithHoles() = default;
    // Keeps the outer polygon only when it is clockwise with at least 3 points; keeps the candidate
    // holes that have at least 3 points and are not clockwise, dropping the others silently.
    ShapeWithHoles(const GPolygon& outer, const QList<GPolygon>& holes, const QSize& imageSize);

    const GPolygon& polygon() const { return mPolygon; }
    const QList<GPolygon>& holeList() const { return mHoles; }
    QSize imageSize() const { return mImageSize; }
    // Twice the net area: the outer polygon's doubled area minus the magnitude of each hole's.
    qint64 areaTimes2() const { return mAreaTimes2; }
    float area() const { return float(double(mAreaTimes2) * 0.5); }

    int vertexCount() const;
    // Outer polygon's points, then each hole's, duplicates included.
    PointList allVertices() const;
    // The same sequence with each point at its first occurrence only.
    PointList uniqueVertices() const;

    // Appends the hole without any test and subtracts the magnitude of its doubled area.
    void addHole(const GPolygon& hole);
    void translate(int dx, int dy);
    // Quarter turn about the origin.
    void rotate(int angle);
    // GPolygon::rotatedInBox on the outer polygon and every hole; image size and area stay.
    void rotateInBox(int angle, const QSize& box);

    // The same cycle of points, starting at the top-left point (smallest y, then smallest x, then the
    // first such point in the list), so that equal outlines compare and hash alike whatever vertex
    // they started at.
    static GPolygon sortPolygon(const GPolygon& polygon);
    void sortPolygons();

    bool operator==(const ShapeWithHoles& other) const;
    bool operator!=(const ShapeWithHoles& other) const { return !(*this == other); }

private:
    GPolygon mPolygon;
    QList<GPolygon> mHoles;
    QSize mImageSize{-1, -1};
    qint64 mAreaTimes2 = 0;
};

// Depends on the order of the vertices: call sortPolygons first for a hash independent of where each
// outline starts. Stable across runs (no per-process seed is mixed in).
size_t qHash(const ShapeWithHoles& shape, size_t seed = 0) noexcept;

class ShapeList : public QList<ShapeWithHoles>
{
public:
    ShapeList() = default;
    ShapeList(const QList<ShapeWithHoles>& shapes)
        : QList<ShapeWithHoles>(shapes)
    {
    }

    int vertexCount() const;
    // Spans the outer polygons' points, with coordinates taken as grid lines: x and y are the smallest
    // coordinates, width and height the extents (largest minus smallest). Holes are not looked at. A
    // list without outer points gives x 0, y 0, width -1, height -1.
    QRect boundingRect() const;
    void translate(int dx, int dy);
    void rotate(int angle);
    void rotateInBox(int angle, const QSize& box);
};

// Combines the shapes' hashes (each with seed 0) in order; the seed is mixed in last, so seed 0 gives
// the plain list hash.
size_t qHash(const ShapeList& shapes, size_t seed = 0) noexcept;

} // namespace vx
