#pragma once

#include "geometry/GPolygon.h"

#include <QPoint>
#include <QRect>

#include <vector>

namespace vx {

class TriangleCheck;

// A polygon as a doubly linked ring of vertices that a pass of the polygon optimizer walks and edits
// (remove a vertex, move a vertex) in constant time, with a uniform grid of its vertices and edges so
// that the tests "does this segment touch an edge" and "does this triangle hold a vertex" look only
// at the cells the segment or triangle covers instead of the whole polygon.
//
// Vertices keep the id of their position in the polygon the ring was built from. The grid cells hold
// (id, stamp) entries; moving or unlinking a vertex renews the stamps it affects and enters the new
// edge or point, and outdated entries are dropped when a query meets them. An edge is filed under
// every cell that contains one of its points (cells are half-open, points outside the grid's area
// fall into its border cells), so two edges that meet share a cell, and a point is filed under one.
class PolygonRing
{
public:
    // Without the grid the queries scan the whole ring, which is cheaper for a few dozen vertices or
    // for passes that make no queries.
    PolygonRing(const GPolygon& polygon, bool withGrid);

    int size() const { return mSize; }
    // The vertex at index 0 of the current polygon; -1 when the ring is empty.
    int head() const { return mHead; }
    int next(int v) const { return mNext[size_t(v)]; }
    int prev(int v) const { return mPrev[size_t(v)]; }
    const QPoint& point(int v) const { return mPoints[size_t(v)]; }

    // Unlinks the vertex; when it was the head, its successor becomes the head.
    void remove(int v);
    void setPoint(int v, const QPoint& point);
    // The current polygon, starting at the head.
    GPolygon polygon() const;

    // Some edge of the ring, other than those starting at the excluded vertices (-1 for none) and
    // those with an end point at the position of a or b, meets the segment a-b (end points and
    // collinear overlaps included).
    bool segmentTouchesEdge(const QPoint& a, const QPoint& b, int exclude1 = -1, int exclude2 = -1,
                            int exclude3 = -1) const;
    // Some vertex other than the excluded ones lies in the triangle (boundary included; a degenerate
    // triangle holds every point of its bounding box).
    bool triangleHoldsVertex(const TriangleCheck& check, const QPoint& a, const QPoint& b, const QPoint& c,
                             int exclude1, int exclude2, int exclude3) const;

private:
    struct Entry
    {
        int id;
        unsigned stamp;
    };
    using Cell = std::vector<Entry>;

    int cellX(qint64 x) const;
    int cellY(qint64 y) const;
    void fileEdge(int v);
    void filePoint(int v);
    // Calls visit(cell index) for every cell holding a point of the segment; stops when it returns true.
    template <typename Visit>
    bool forEachSegmentCell(const QPoint& a, const QPoint& b, Visit visit) const;
    // Without a grid: test(v) for every vertex in ring order, until it returns true.
    template <typename Test>
    bool anyVertex(Test test) const;
    // Drops the outdated entries of a cell while walking it; stops when test returns true.
    template <typename Test>
    static bool scanCell(Cell& cell, const std::vector<unsigned>& stamps, Test test);

    std::vector<QPoint> mPoints;
    std::vector<int> mNext;
    std::vector<int> mPrev;
    int mHead = -1;
    int mSize = 0;

    bool mWithGrid = false;
    qint64 mOriginX = 0;
    qint64 mOriginY = 0;
    qint64 mCellSize = 1;
    int mColumns = 1;
    int mRows = 1;
    // Stamp 0 marks an unlinked vertex; live stamps start at 1.
    std::vector<unsigned> mEdgeStamps;
    std::vector<unsigned> mPointStamps;
    mutable std::vector<Cell> mEdgeCells;
    mutable std::vector<Cell> mPointCells;
};

} // namespace vx
