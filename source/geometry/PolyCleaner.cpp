#include "geometry/PolyCleaner.h"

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
    QList<QLine> work;
    work.swap(mEdges);
    // The list grows while it is walked: the pieces of a cut edge are examined again.
    for (qsizetype i = 0; i < work.size(); ++i) {
        const QLine edge = work[i];
        const QPoint a = edge.p1();
        const QPoint b = edge.p2();
        bool cut = false;
        for (const QPoint& q : std::as_const(mPointOrder)) {
            if (q != a && q != b && LineHelper::isPointOnLine(edge, q)) {
                work.append(QLine(a, q));
                work.append(QLine(q, b));
                cut = true;
                break;
            }
        }
        if (!cut)
            getOrCreateMeshPoint(a)->connect(getOrCreateMeshPoint(b));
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
    for (auto it = mMeshPoints.begin(); it != mMeshPoints.end();) {
        MeshPoint* point = it.value();
        point->setSearchTag(-1);
        if (point->isIsolated()) {
            delete point;
            it = mMeshPoints.erase(it);
        } else {
            ++it;
        }
    }
}

PolyCleaner::MeshPoint* PolyCleaner::getOrCreateMeshPoint(const QPoint& point)
{
    auto it = mMeshPoints.find(point);
    if (it == mMeshPoints.end())
        it = mMeshPoints.insert(point, new MeshPoint(point));
    return it.value();
}
