#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <vector>

namespace vx {

// The edges of one closed polygon (the last point joins the first) bucketed into rows of y, so that a
// question about a point visits the edges whose y range reaches the point's row instead of every
// edge. A point test answers exactly as the whole-polygon test it stands for: an edge that does not
// reach the point's y adds nothing to a crossing count. Outlines of many thousands of points are
// asked once for each polygon or hole near them; small polygons gain nothing from the rows and are
// better asked directly.
class EdgeRows
{
public:
    explicit EdgeRows(const QList<QPoint>& points);

    // As ClipperLib::PointInPolygon on the points: 1 inside, 0 outside, -1 on the outline.
    int clipperPointInPolygon(const QPoint& point) const;
    // As QPolygon::containsPoint(point, Qt::OddEvenFill).
    bool containsOddEven(const QPoint& point) const;
    // Whether some point of the outline lies at most `distance` units from the point.
    bool isNear(const QPoint& point, int distance) const;

    // The bounding rectangle of the points (QPolygon::boundingRect); null without points.
    QRect boundingRect() const { return mBox; }

private:
    // The rows the y range [low, high] meets, clamped to the polygon's rows; first > last when none.
    std::pair<int, int> rowsOf(qint64 low, qint64 high) const;
    template <typename Visit>
    void forEdgesAt(qint64 low, qint64 high, Visit visit) const;

    QList<QPoint> mPoints;
    QRect mBox;
    qint64 mRowHeight = 1;
    int mRows = 0;
    // Row r holds the start indices mEdges[mRowStart[r] .. mRowStart[r + 1]).
    std::vector<uint32_t> mRowStart;
    std::vector<uint32_t> mEdges;
};

} // namespace vx
