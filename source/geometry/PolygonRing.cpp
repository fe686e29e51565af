/*
 * Keeps a polygon as linked index arrays that are edited in place, and answers two yes/no
 * questions about its current shape. An edge has no record of its own: it is named by its start
 * vertex v and runs to mNext[v], so changing a link or a position changes edges too. With a grid,
 * an edit changes the stamps first and then files new entries, leaving the old ones in their
 * cells. Queries discard those on the way, so they modify the cells although they are const, and
 * one gridded ring must not be queried from several threads at once.
 */
#include "geometry/PolygonRing.h"

#include "geometry/LineHelper.h"
#include "geometry/Triangle.h"

#include <algorithm>
#include <cmath>

namespace vx {

namespace {

qint64 floorDiv(qint64 a, qint64 b) // b > 0
{
    const qint64 q = a / b;
    // C++ division rounds towards zero, so a negative inexact quotient is one too high: -3 / 2
    // gives -1 with remainder -1, and the floor is -2.
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// Cells per vertex: enough that a small triangle meets only a few vertices of a long outline, few
// enough that building the grid stays a small part of a pass.
constexpr double kCellsPerVertex = 0.5;
// At half a cell per vertex this cap takes effect above 2097152 vertices.
constexpr int kMaxCells = 1 << 20;

} // namespace

PolygonRing::PolygonRing(const GPolygon& polygon, bool withGrid)
    : mPoints(polygon.begin(), polygon.end())
    , mNext(polygon.size())
    , mPrev(polygon.size())
    , mSize(int(polygon.size()))
    , mWithGrid(withGrid)
{
    const int n = mSize;
    for (int i = 0; i < n; ++i) {
        mNext[size_t(i)] = i + 1 < n ? i + 1 : 0;
        mPrev[size_t(i)] = i > 0 ? i - 1 : n - 1;
    }
    mHead = n > 0 ? 0 : -1;
    // Without a grid the stamps and cells stay empty, which is why the edits and queries test
    // mWithGrid before touching them.
    if (!mWithGrid || n == 0)
        return;

    const QRect bounds = polygon.boundingRect();
    mOriginX = bounds.left();
    mOriginY = bounds.top();
    // The bounds are the extreme coordinates themselves, so the 1 counts the last column of points
    // and keeps a flat polygon from having zero width.
    const double width = double(bounds.right()) - bounds.left() + 1;
    const double height = double(bounds.bottom()) - bounds.top() + 1;
    const double cells = std::min(double(kMaxCells), std::max(1.0, n * kCellsPerVertex));
    // Square cells sized to share out the box: 100 vertices in a 200 x 100 box ask for 50 cells,
    // sqrt(20000 / 50) gives a side of 20, and the grid becomes 10 columns by 5 rows.
    mCellSize = std::max<qint64>(1, qint64(std::ceil(std::sqrt(width * height / cells))));
    // A long thin polygon would get too many cells along its length.
    while (std::ceil(width / double(mCellSize)) * std::ceil(height / double(mCellSize)) > kMaxCells)
        mCellSize *= 2;
    mColumns = int(std::ceil(width / double(mCellSize)));
    mRows = int(std::ceil(height / double(mCellSize)));
    mEdgeCells.resize(size_t(mColumns) * size_t(mRows));
    mPointCells.resize(mEdgeCells.size());
    mEdgeStamps.assign(size_t(n), 1);
    mPointStamps.assign(size_t(n), 1);
    // Filing an edge reads its end through mNext and copies the current stamp, so links, stamps
    // and cells must all be set up before this loop.
    for (int v = 0; v < n; ++v) {
        filePoint(v);
        fileEdge(v);
    }
}

// The vertex must still be linked. Afterwards it points to itself, so a caller that wants to walk
// on has to do so from a neighbour.
void PolygonRing::remove(int v)
{
    const int before = mPrev[size_t(v)];
    const int after = mNext[size_t(v)];
    mNext[size_t(before)] = after;
    mPrev[size_t(after)] = before;
    mNext[size_t(v)] = v;
    mPrev[size_t(v)] = v;
    --mSize;
    if (mHead == v)
        mHead = mSize > 0 ? after : -1;
    if (!mWithGrid)
        return;
    mEdgeStamps[size_t(v)] = 0;
    mPointStamps[size_t(v)] = 0;
    if (mSize > 0) {
        // The edge from the predecessor now ends at the successor. Its stamp rises before filing,
        // so entries for the old course no longer match while the new ones do.
        ++mEdgeStamps[size_t(before)];
        fileEdge(before);
    }
}

// Moving a vertex bends both the edge that ends at it and the one that starts there. The vertex
// must be linked: raising the 0 stamp of a removed one would make it count as live again.
void PolygonRing::setPoint(int v, const QPoint& point)
{
    mPoints[size_t(v)] = point;
    if (!mWithGrid)
        return;
    ++mPointStamps[size_t(v)];
    filePoint(v);
    const int before = mPrev[size_t(v)];
    ++mEdgeStamps[size_t(before)];
    fileEdge(before);
    // In a ring of one vertex both edges are the same, and it has just been filed.
    if (before != v) {
        ++mEdgeStamps[size_t(v)];
        fileEdge(v);
    }
}

GPolygon PolygonRing::polygon() const
{
    GPolygon result;
    result.reserve(mSize);
    int v = mHead;
    for (int i = 0; i < mSize; ++i, v = mNext[size_t(v)])
        result.append(mPoints[size_t(v)]);
    return result;
}

int PolygonRing::cellX(qint64 x) const
{
    return int(std::clamp<qint64>(floorDiv(x - mOriginX, mCellSize), 0, mColumns - 1));
}

int PolygonRing::cellY(qint64 y) const
{
    return int(std::clamp<qint64>(floorDiv(y - mOriginY, mCellSize), 0, mRows - 1));
}

void PolygonRing::filePoint(int v)
{
    const QPoint& p = mPoints[size_t(v)];
    mPointCells[size_t(cellY(p.y())) * size_t(mColumns) + size_t(cellX(p.x()))].push_back(
        Entry{v, mPointStamps[size_t(v)]});
}

void PolygonRing::fileEdge(int v)
{
    const Entry entry{v, mEdgeStamps[size_t(v)]};
    forEachSegmentCell(mPoints[size_t(v)], mPoints[size_t(mNext[size_t(v)])], [&](size_t cell) {
        mEdgeCells[cell].push_back(entry);
        return false;
    });
}

// Column by column: within the x range that the segment spans in a column (the border columns
// reaching out to the segment's own ends), the segment's y values run between those at the range's
// two ends, so the rows from the lower to the higher one hold all its points. y at a given x is
// rounded down exactly in integers, which files a point under the row of its floor, as cellY does.
template <typename Visit>
bool PolygonRing::forEachSegmentCell(const QPoint& a, const QPoint& b, Visit visit) const
{
    // Ordering the ends by x makes dx positive or zero, as floorDiv needs a positive divisor; zero
    // takes the vertical branch.
    const QPoint& left = a.x() <= b.x() ? a : b;
    const QPoint& right = a.x() <= b.x() ? b : a;
    const qint64 x1 = left.x(), y1 = left.y();
    const qint64 dx = qint64(right.x()) - x1;
    const qint64 dy = qint64(right.y()) - y1;
    const int firstColumn = cellX(x1);
    const int lastColumn = cellX(right.x());
    for (int column = firstColumn; column <= lastColumn; ++column) {
        int rowFrom = 0;
        int rowTo = 0;
        if (dx == 0) {
            rowFrom = cellY(std::min(a.y(), b.y()));
            rowTo = cellY(std::max(a.y(), b.y()));
        } else {
            // With origin 0 and cell size 20, the segment (5,3)-(45,23) spans x 5 to 20 in column
            // 0, where y runs from 3 to 10, so row 0; in column 1, y runs from 10 to 20, so rows 0
            // and 1.
            const qint64 xFrom = column == firstColumn ? x1 : mOriginX + column * mCellSize;
            const qint64 xTo = column == lastColumn ? qint64(right.x()) : mOriginX + (column + 1) * mCellSize;
            const qint64 yFrom = floorDiv(y1 * dx + (xFrom - x1) * dy, dx);
            const qint64 yTo = floorDiv(y1 * dx + (xTo - x1) * dy, dx);
            rowFrom = cellY(std::min(yFrom, yTo));
            rowTo = cellY(std::max(yFrom, yTo));
        }
        for (int row = rowFrom; row <= rowTo; ++row) {
            if (visit(size_t(row) * size_t(mColumns) + size_t(column)))
                return true;
        }
    }
    return false;
}

template <typename Test>
bool PolygonRing::scanCell(Cell& cell, const std::vector<unsigned>& stamps, Test test)
{
    for (size_t i = 0; i < cell.size();) {
        const Entry entry = cell[i];
        if (stamps[size_t(entry.id)] != entry.stamp) {
            // Order within a cell does not matter, so the last entry fills the gap. The index
            // stays put because that entry has not been examined yet.
            cell[i] = cell.back();
            cell.pop_back();
            continue;
        }
        if (test(entry.id))
            return true;
        ++i;
    }
    return false;
}

template <typename Test>
bool PolygonRing::anyVertex(Test test) const
{
    int v = mHead;
    for (int i = 0; i < mSize; ++i, v = mNext[size_t(v)])
        if (test(v))
            return true;
    return false;
}

bool PolygonRing::segmentTouchesEdge(const QPoint& a, const QPoint& b, int exclude1, int exclude2, int exclude3) const
{
    const QLine segment(a, b);
    const auto touches = [&](int v) {
        if (v == exclude1 || v == exclude2 || v == exclude3)
            return false;
        const QPoint& e1 = mPoints[size_t(v)];
        const QPoint& e2 = mPoints[size_t(mNext[size_t(v)])];
        // Compared by position, not id, so edges at another vertex that lies on the same point as
        // a or b are skipped as well.
        if (e1 == a || e1 == b || e2 == a || e2 == b)
            return false;
        return LineHelper::intersects(segment, QLine(e1, e2), true);
    };
    if (!mWithGrid)
        return anyVertex(touches);
    // An edge filed under several of these cells may be tested more than once, which cannot change
    // a yes/no answer.
    return forEachSegmentCell(a, b, [&](size_t cell) { return scanCell(mEdgeCells[cell], mEdgeStamps, touches); });
}

// The check must be built from the same three corners a, b and c, which here supply the bounding
// box. Exclusion goes by id, so a different vertex at the position of a corner is still tested.
bool PolygonRing::triangleHoldsVertex(const TriangleCheck& check, const QPoint& a, const QPoint& b, const QPoint& c,
                                      int exclude1, int exclude2, int exclude3) const
{
    const int left = std::min({a.x(), b.x(), c.x()});
    const int right = std::max({a.x(), b.x(), c.x()});
    const int top = std::min({a.y(), b.y(), c.y()});
    const int bottom = std::max({a.y(), b.y(), c.y()});
    const auto holds = [&](int v) {
        if (v == exclude1 || v == exclude2 || v == exclude3)
            return false;
        const QPoint& p = mPoints[size_t(v)];
        return p.x() >= left && p.x() <= right && p.y() >= top && p.y() <= bottom && check.containsPoint(p);
    };
    if (!mWithGrid)
        return anyVertex(holds);
    // Clamping keeps coordinates in order, so the cells between those of the box's corners include
    // the cell of every vertex inside the box, even one moved outside the grid's area.
    const int columnTo = cellX(right);
    const int rowTo = cellY(bottom);
    for (int row = cellY(top); row <= rowTo; ++row)
        for (int column = cellX(left); column <= columnTo; ++column)
            if (scanCell(mPointCells[size_t(row) * size_t(mColumns) + size_t(column)], mPointStamps, holds))
                return true;
    return false;
}

} // namespace vx
