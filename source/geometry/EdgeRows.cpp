#include "geometry/EdgeRows.h"

#include <QPolygon>

#include <algorithm>
#include <cmath>

namespace vx {

namespace {

// Entries the rows may hold per edge before they are made taller: long edges crossing many rows would
// otherwise cost memory as the square of the points.
constexpr qint64 kEntriesPerEdge = 4;

} // namespace

EdgeRows::EdgeRows(const QList<QPoint>& points)
    : mPoints(points)
    , mBox(QPolygon(points).boundingRect())
{
    const qsizetype n = mPoints.size();
    if (n == 0)
        return;
    const qint64 height = qint64(mBox.bottom()) - mBox.top() + 1;
    const auto spans = [&](qint64 rowHeight) {
        qint64 entries = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const QPoint& a = mPoints.at(i);
            const QPoint& b = mPoints.at((i + 1) % n);
            entries += (std::max(a.y(), b.y()) - mBox.top()) / rowHeight
                       - (std::min(a.y(), b.y()) - mBox.top()) / rowHeight + 1;
        }
        return entries;
    };
    // About one row per edge, fewer where edges are long.
    qint64 rows = std::clamp<qint64>(n, 1, height);
    mRowHeight = (height + rows - 1) / rows;
    while (rows > 1 && spans(mRowHeight) > kEntriesPerEdge * n + rows) {
        rows = (rows + 1) / 2;
        mRowHeight = (height + rows - 1) / rows;
    }
    mRows = int((height + mRowHeight - 1) / mRowHeight);

    std::vector<uint32_t> counts(size_t(mRows) + 1, 0);
    for (qsizetype i = 0; i < n; ++i) {
        const auto [first, last] = rowsOf(std::min(mPoints.at(i).y(), mPoints.at((i + 1) % n).y()),
                                          std::max(mPoints.at(i).y(), mPoints.at((i + 1) % n).y()));
        for (int r = first; r <= last; ++r)
            ++counts[size_t(r) + 1];
    }
    for (size_t r = 1; r < counts.size(); ++r)
        counts[r] += counts[r - 1];
    mRowStart = counts;
    mEdges.resize(counts.back());
    for (qsizetype i = 0; i < n; ++i) {
        const auto [first, last] = rowsOf(std::min(mPoints.at(i).y(), mPoints.at((i + 1) % n).y()),
                                          std::max(mPoints.at(i).y(), mPoints.at((i + 1) % n).y()));
        for (int r = first; r <= last; ++r)
            mEdges[counts[size_t(r)]++] = uint32_t(i);
    }
}

std::pair<int, int> EdgeRows::rowsOf(qint64 low, qint64 high) const
{
    const qint64 top = mBox.top();
    low = std::max(low, top);
    high = std::min(high, qint64(mBox.bottom()));
    if (mRows == 0 || low > high)
        return {1, 0};
    return {int((low - top) / mRowHeight), int((high - top) / mRowHeight)};
}

// Calls visit(a, b) once for every edge (a to b, in the polygon's direction) whose y range may meet
// [low, high]; edges outside it may come too.
template <typename Visit>
void EdgeRows::forEdgesAt(qint64 low, qint64 high, Visit visit) const
{
    const auto [first, last] = rowsOf(low, high);
    const qsizetype n = mPoints.size();
    for (int r = first; r <= last; ++r) {
        for (uint32_t k = mRowStart[size_t(r)]; k < mRowStart[size_t(r) + 1]; ++k) {
            const uint32_t i = mEdges[k];
            const QPoint& a = mPoints.at(i);
            const QPoint& b = mPoints.at((qsizetype(i) + 1) % n);
            // An edge spanning several of the rows asked for comes once: from the first of them.
            const int edgeFirst = int((std::min(a.y(), b.y()) - qint64(mBox.top())) / mRowHeight);
            if (r != std::max(first, edgeFirst))
                continue;
            visit(a, b);
        }
    }
}

int EdgeRows::clipperPointInPolygon(const QPoint& point) const
{
    // The rule of ClipperLib::PointInPolygon, edge by edge; edges away from the point's y add nothing.
    if (mPoints.size() < 3)
        return 0;
    const qint64 px = point.x();
    const qint64 py = point.y();
    int result = 0;
    bool onOutline = false;
    forEdgesAt(py, py, [&](const QPoint& from, const QPoint& to) {
        if (onOutline)
            return;
        const qint64 ipX = from.x(), ipY = from.y(), nextX = to.x(), nextY = to.y();
        if (nextY == py && (nextX == px || (ipY == py && ((nextX > px) == (ipX < px))))) {
            onOutline = true;
            return;
        }
        if ((ipY < py) != (nextY < py)) {
            if (ipX >= px && nextX > px) {
                result = 1 - result;
            } else if (ipX >= px || nextX > px) {
                const double d = double(ipX - px) * double(nextY - py) - double(nextX - px) * double(ipY - py);
                if (d == 0) {
                    onOutline = true;
                    return;
                }
                if ((d > 0) == (nextY > ipY))
                    result = 1 - result;
            }
        }
    });
    return onOutline ? -1 : result;
}

bool EdgeRows::containsOddEven(const QPoint& point) const
{
    // The rule of QPolygon::containsPoint: horizontal edges are skipped and an edge counts for the
    // y range [top, bottom); the closing edge of a polygon whose last point repeats the first is
    // horizontal (of no length) and so skipped alike.
    if (mPoints.isEmpty())
        return false;
    const double px = point.x();
    const double y = point.y();
    int winding = 0;
    forEdgesAt(point.y(), point.y(), [&](const QPoint& from, const QPoint& to) {
        double x1 = from.x(), y1 = from.y(), x2 = to.x(), y2 = to.y();
        if (y1 == y2)
            return;
        int direction = 1;
        if (y2 < y1) {
            std::swap(x1, x2);
            std::swap(y1, y2);
            direction = -1;
        }
        if (y >= y1 && y < y2) {
            const double x = x1 + ((x2 - x1) / (y2 - y1)) * (y - y1);
            if (x <= px)
                winding += direction;
        }
    });
    return winding % 2 != 0;
}

bool EdgeRows::isNear(const QPoint& point, int distance) const
{
    using Wide = __int128;
    const qint64 px = point.x();
    const qint64 py = point.y();
    const Wide limit = Wide(distance) * distance;
    bool near = false;
    forEdgesAt(py - distance, py + distance, [&](const QPoint& from, const QPoint& to) {
        if (near)
            return;
        const Wide dx = qint64(to.x()) - from.x();
        const Wide dy = qint64(to.y()) - from.y();
        const Wide ax = px - from.x();
        const Wide ay = py - from.y();
        const Wide length2 = dx * dx + dy * dy;
        const Wide along = ax * dx + ay * dy;
        if (length2 == 0 || along <= 0) {
            near = ax * ax + ay * ay <= limit;
        } else if (along >= length2) {
            const Wide bx = px - to.x();
            const Wide by = py - to.y();
            near = bx * bx + by * by <= limit;
        } else {
            // The squared distance to the line is cross^2 / length2; compared without dividing.
            const Wide cross = ax * dy - ay * dx;
            near = cross * cross <= limit * length2;
        }
    });
    return near;
}

} // namespace vx
