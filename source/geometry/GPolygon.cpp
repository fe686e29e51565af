#include "geometry/GPolygon.h"

#include "geometry/LineHelper.h"

#include <QHash>

#include <algorithm>
#include <utility>
#include <vector>

namespace vx {

qint64 GPolygon::areaTimes2() const
{
    const qsizetype n = size();
    if (n < 3)
        return 0;
    // Each term fits in 64 bits; the sum is taken modulo 2^64 so that intermediate overflow on a
    // polygon winding many times cannot be undefined: the result is exact whenever S itself fits.
    quint64 sum = 0;
    const QPoint* p = constData();
    for (qsizetype i = 0; i < n; ++i) {
        const QPoint& a = p[i];
        const QPoint& b = p[(i + 1) % n];
        sum += quint64(qint64(a.x()) * b.y() - qint64(b.x()) * a.y());
    }
    return qint64(sum);
}

bool GPolygon::isClockwise() const
{
    return size() >= 3 && areaTimes2() > 0;
}

GPolygon GPolygon::makeClockwise() const
{
    return isClockwise() ? *this : reversed();
}

GPolygon GPolygon::makeCounterClockwise() const
{
    return isClockwise() ? reversed() : *this;
}

GPolygon GPolygon::reversed() const
{
    GPolygon result(*this);
    std::reverse(result.begin(), result.end());
    return result;
}

GPolygon GPolygon::rotatedInBox(int angle, const QSize& box) const
{
    const int a = normalizedQuarterTurn(angle);
    if (a < 0)
        return GPolygon();
    if (a == 0)
        return *this;
    GPolygon result;
    result.reserve(size());
    for (const QPoint& p : *this)
        result.append(rotatedPointInBox(p, a, box));
    return result;
}

GPolygon GPolygon::operator*(double factor) const
{
    return *this * QSizeF(factor, factor);
}

GPolygon GPolygon::operator*(const QSizeF& factors) const
{
    GPolygon result;
    result.reserve(size());
    for (const QPoint& p : *this)
        result.append(QPoint(toCoordinate(p.x() * factors.width()), toCoordinate(p.y() * factors.height())));
    return result;
}

namespace {

// Calls visit(i, j), i < j, for every pair of edges of the polygon whose bounding boxes meet (touching
// counts), edge k running from point k to point k + 1 and the last to the first, until visit answers
// true; returns whether it did. Edges sorted by their left ends are compared with those starting within
// their own x range alone: edges that lie apart (the rim of a disc) cost n log n, not every pair.
template <typename Visit>
bool anyEdgePairWithMeetingBoxes(const GPolygon& polygon, Visit visit)
{
    struct Box
    {
        int left;
        int right;
        int top;
        int bottom;
        int edge;
    };
    const qsizetype n = polygon.size();
    std::vector<Box> boxes;
    boxes.reserve(size_t(n));
    for (qsizetype k = 0; k < n; ++k) {
        const QPoint& a = polygon.at(k);
        const QPoint& b = polygon.at((k + 1) % n);
        boxes.push_back(
            {std::min(a.x(), b.x()), std::max(a.x(), b.x()), std::min(a.y(), b.y()), std::max(a.y(), b.y()), int(k)});
    }
    std::sort(boxes.begin(), boxes.end(),
              [](const Box& a, const Box& b) { return a.left < b.left || (a.left == b.left && a.edge < b.edge); });
    for (size_t i = 0; i < boxes.size(); ++i) {
        const Box& a = boxes[i];
        for (size_t j = i + 1; j < boxes.size() && boxes[j].left <= a.right; ++j) {
            const Box& b = boxes[j];
            if (b.top > a.bottom || a.top > b.bottom)
                continue;
            if (visit(std::min(a.edge, b.edge), std::max(a.edge, b.edge)))
                return true;
        }
    }
    return false;
}

} // namespace

// Four points: only the two pairs of opposite edges can cross, and only a proper crossing counts.
// More points: each edge but the closing one is tested against the whole polygon, skipping the edges
// that share an end-point position with it (its neighbours, and edges through a vertex the outline
// passes twice), so touching elsewhere counts as an intersection.
bool GPolygon::isSelfIntersecting() const
{
    const qsizetype n = size();
    if (n < 4)
        return false;
    const GPolygon& p = *this;
    if (n == 4) {
        return LineHelper::intersects(QLine(p[0], p[1]), QLine(p[2], p[3]), false)
               || LineHelper::intersects(QLine(p[1], p[2]), QLine(p[3], p[0]), false);
    }
    // Segments that meet share a point, so their boxes meet: the pairs whose boxes do not decide nothing.
    return anyEdgePairWithMeetingBoxes(p, [&p, n](qsizetype i, qsizetype j) {
        const QPoint& a1 = p[i];
        const QPoint& a2 = p[(i + 1) % n];
        const QPoint& b1 = p[j];
        const QPoint& b2 = p[(j + 1) % n];
        if (b1 == a1 || b1 == a2 || b2 == a1 || b2 == a2)
            return false;
        return LineHelper::intersects(QLine(a1, a2), QLine(b1, b2), true);
    });
}

QList<QLine> GPolygon::findStalks() const
{
    QList<QLine> stalks;
    const qsizetype n = size();
    if (n < 2)
        return stalks;
    const GPolygon& p = *this;
    // Overlapping edges share points, so their boxes meet; found in any order, reported by the first
    // edge, then the second.
    std::vector<std::pair<std::pair<qsizetype, qsizetype>, QLine>> found;
    anyEdgePairWithMeetingBoxes(p, [&](qsizetype i, qsizetype j) {
        const QLine a(p[i], p[i + 1]);
        const QLine bReversed(p[(j + 1) % n], p[j]);
        QLine stalk;
        if (LineHelper::isColinearOverlapping(a, bReversed, &stalk))
            found.push_back({{i, j}, stalk});
        return false;
    });
    std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    stalks.reserve(qsizetype(found.size()));
    for (const auto& stalk : found)
        stalks.append(stalk.second);
    return stalks;
}

QString GPolygon::toString(const QString& format) const
{
    if (format == QLatin1String("svg")) {
        QString text = QStringLiteral("  <polygon points=\"");
        for (const QPoint& p : *this)
            text += QStringLiteral("%1,%2 ").arg(QString::number(p.x()), QString::number(p.y()));
        text += QStringLiteral("\" style=\"fill:lime;stroke:purple;stroke-width:1\" />");
        return text;
    }
    if (format == QLatin1String("c++")) {
        QStringList points;
        points.reserve(size());
        for (const QPoint& p : *this)
            points.append(QStringLiteral("{%1,%2}").arg(QString::number(p.x()), QString::number(p.y())));
        return QStringLiteral("{ ") + points.join(QStringLiteral(", ")) + QStringLiteral(" }");
    }
    return QString();
}

void PointList::translate(const QPoint& offset)
{
    for (QPoint& p : *this)
        p += offset;
}

void PointList::rotateInBox(int angle, const QSize& box)
{
    const int a = normalizedQuarterTurn(angle);
    if (a <= 0)
        return;
    for (QPoint& p : *this)
        p = rotatedPointInBox(p, a, box);
}

QList<int> PointList::indicesOf(const PointList& other) const
{
    QHash<QPoint, int> lastIndex;
    lastIndex.reserve(size());
    for (int i = 0; i < size(); ++i)
        lastIndex.insert(at(i), i);
    QList<int> result;
    result.reserve(other.size());
    for (const QPoint& p : other)
        result.append(lastIndex.value(p, 0));
    return result;
}

} // namespace vx
