#include "geometry/PolyCleaner.h"

#include <algorithm>
#include <vector>

namespace vx {

namespace {

// The polygon's vertices sorted by rows (y, then x) or by columns (x, then y), so that the vertices
// that can lie on an edge are found without testing every vertex against every edge.
class VertexIndex
{
public:
    VertexIndex(const QList<QPoint>& points, bool byRow)
        : mByRow(byRow)
    {
        mEntries.reserve(size_t(points.size()));
        for (qsizetype i = 0; i < points.size(); ++i) {
            const QPoint& p = points[i];
            mEntries.push_back({byRow ? p.y() : p.x(), byRow ? p.x() : p.y(), int(i)});
        }
        std::sort(mEntries.begin(), mEntries.end(), [](const Entry& l, const Entry& r) {
            return l.major != r.major ? l.major < r.major : l.minor < r.minor;
        });
    }

    // The smallest order index of an accepted vertex inside the rectangle, or -1.
    template <typename Accept>
    int firstInRect(const QPoint& lo, const QPoint& hi, Accept accept) const
    {
        const int majorLo = mByRow ? lo.y() : lo.x();
        const int majorHi = mByRow ? hi.y() : hi.x();
        const int minorLo = mByRow ? lo.x() : lo.y();
        const int minorHi = mByRow ? hi.x() : hi.y();
        int best = -1;
        auto it = seek(mEntries.begin(), majorLo, minorLo);
        while (it != mEntries.end() && it->major <= majorHi) {
            if (it->minor < minorLo) {
                it = seek(it, it->major, minorLo);
            } else if (it->minor > minorHi) {
                // Skip the rest of this line: the next entry with a larger major.
                const int major = it->major;
                it = std::upper_bound(it, mEntries.end(), major, [](int m, const Entry& e) { return m < e.major; });
            } else {
                if ((best < 0 || it->order < best) && accept(it->order))
                    best = it->order;
                ++it;
            }
        }
        return best;
    }

private:
    struct Entry
    {
        int major;
        int minor;
        int order;
    };

    std::vector<Entry>::const_iterator seek(std::vector<Entry>::const_iterator from, int major, int minor) const
    {
        return std::lower_bound(from, mEntries.cend(), Entry{major, minor, 0}, [](const Entry& l, const Entry& r) {
            return l.major != r.major ? l.major < r.major : l.minor < r.minor;
        });
    }

    bool mByRow;
    std::vector<Entry> mEntries;
};

} // namespace

PolyCleaner::MeshPoint::MeshPoint(const QPoint& point)
    : mPoint(point)
{
}

void PolyCleaner::MeshPoint::removeConnection(MeshPoint* target)
{
    const qsizetype index = mConnections.indexOf(target);
    if (index >= 0)
        mConnections.removeAt(index);
}

PolyCleaner::PolyCleaner() = default;

PolyCleaner::~PolyCleaner()
{
    qDeleteAll(mMeshPoints);
}

QList<GPolygon> PolyCleaner::cleanPolygon(const GPolygon& polygon)
{
    createEdgeAndPointList(polygon);
    splitEdgesOnTouchingPoints();

    QList<GPolygon> result;
    while (!mMeshPoints.isEmpty()) {
        const GPolygon loop = path2Polygon(createPath());
        if (loop.areaTimes2() != 0)
            result.append(LineHelper::cleanColinearPoints(loop));
        flushSearchTags();
    }
    return result;
}

void PolyCleaner::createEdgeAndPointList(const GPolygon& polygon)
{
    const qsizetype n = polygon.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QPoint& p = polygon[i];
        if (!mPoints.contains(p)) {
            mPoints.insert(p);
            mPointOrder.append(p);
        }
        mEdges.append(QLine(polygon[i == 0 ? n - 1 : i - 1], p));
    }
}

void PolyCleaner::splitEdgesOnTouchingPoints()
{
    // Only vertices inside an edge's bounding box can lie on it. Each edge is searched along its
    // shorter extent: a row index for edges at most 45 degrees from horizontal, else a column index.
    const VertexIndex rows(mPointOrder, true);
    const VertexIndex columns(mPointOrder, false);

    QList<QLine> work;
    work.swap(mEdges);
    // The list grows while it is walked: the pieces of a cut edge are examined again.
    for (qsizetype i = 0; i < work.size(); ++i) {
        const QLine edge = work[i];
        const QPoint a = edge.p1();
        const QPoint b = edge.p2();
        const QPoint lo(qMin(a.x(), b.x()), qMin(a.y(), b.y()));
        const QPoint hi(qMax(a.x(), b.x()), qMax(a.y(), b.y()));
        const bool flat = hi.x() - lo.x() >= hi.y() - lo.y();
        // The first vertex in input order that lies on the edge cuts it.
        const int cut = (flat ? rows : columns).firstInRect(lo, hi, [&](int order) {
            const QPoint& q = mPointOrder[order];
            return q != a && q != b && LineHelper::isPointOnLine(edge, q);
        });
        if (cut >= 0) {
            const QPoint q = mPointOrder[cut];
            work.append(QLine(a, q));
            work.append(QLine(q, b));
        } else {
            getOrCreateMeshPoint(a)->connect(getOrCreateMeshPoint(b));
        }
    }
}

QList<PolyCleaner::MeshPoint*> PolyCleaner::createPath()
{
    QList<MeshPoint*> path;
    if (mMeshPoints.isEmpty())
        return path;
    MeshPoint* current = mMeshPoints.first();
    int step = 1;
    for (;;) {
        path.append(current);
        if (current->searchTag() != -1)
            break;
        // Balanced in and out degrees make this impossible for a closed polygon; stopping here
        // lets the flush drop the point instead of reading a connection that is not there.
        if (current->isIsolated())
            return {};
        current->setSearchTag(step++);
        current = current->getConnection();
    }
    // The walk met `current` again at step t: the loop is what followed it.
    return path.mid(path.last()->searchTag());
}

GPolygon PolyCleaner::path2Polygon(const QList<MeshPoint*>& path)
{
    GPolygon polygon;
    polygon.reserve(path.size());
    for (const MeshPoint* point : path)
        polygon.append(point->point());
    for (qsizetype i = 0; i + 1 < path.size(); ++i)
        path[i]->removeConnection(path[i + 1]);
    if (!path.isEmpty())
        path.last()->removeConnection(path.first());
    return polygon;
}

GPolygon PolyCleaner::extractPolygon()
{
    return path2Polygon(createPath());
}

void PolyCleaner::flushSearchTags()
{
    mMeshPoints.removeIf([](QMap<QPoint, MeshPoint*>::iterator it) {
        MeshPoint* point = it.value();
        point->setSearchTag(-1);
        if (!point->isIsolated())
            return false;
        delete point;
        return true;
    });
}

PolyCleaner::MeshPoint* PolyCleaner::getOrCreateMeshPoint(const QPoint& point)
{
    auto it = mMeshPoints.find(point);
    if (it == mMeshPoints.end())
        it = mMeshPoints.insert(point, new MeshPoint(point));
    return it.value();
}

} // namespace vx
