#pragma once

#include "geometry/GPolygon.h"

#include <QPoint>

namespace vx {

// The working copy the polygon optimizer edits: a polygon whose indices wrap around, so that a stage
// can look at a few consecutive points anywhere on the ring without bounds checks. Index i means point
// ((i mod n) + n) mod n, negative i included; an empty polygon must not be indexed.
class OptimizablePolygon
{
public:
    OptimizablePolygon();
    explicit OptimizablePolygon(const GPolygon& polygon);
    virtual ~OptimizablePolygon() = default;

    OptimizablePolygon(const OptimizablePolygon& other);
    OptimizablePolygon& operator=(const OptimizablePolygon& other);

    int size() const { return int(mPolygon.size()); }
    bool isEmpty() const { return mPolygon.isEmpty(); }

    const QPoint& operator[](int i) const { return mPoints[mappedIndex(i)]; }
    int mappedIndex(int i) const
    {
        const int n = size();
        return ((i % n) + n) % n;
    }

    void setPoint(int i, const QPoint& point);
    // Later points move down by one.
    void removePoint(int i);
    void clear();

    bool isClockwise() const { return mPolygon.isClockwise(); }
    float area() const { return float(mPolygon.area()); }
    GPolygon polygon() const { return mPolygon; }

    // The points at indices from, from + 1, ..., to, wrapping; when to < from, the size is added to
    // `to` until it is at least `from`.
    GPolygon subPolygon(int from, int to) const;

private:
    void renewPointer() { mPoints = mPolygon.constData(); }

    GPolygon mPolygon;
    // Read access without a detach check on every index.
    const QPoint* mPoints = nullptr;
};

} // namespace vx
