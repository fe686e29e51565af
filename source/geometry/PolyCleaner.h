#pragma once

#include "geometry/GPolygon.h"
#include "geometry/LineHelper.h"

#include <QLine>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QSet>

namespace vx {

// Splits one polygon that touches itself (passes a point twice, has a vertex on one of its own
// edges, or runs out and back along a spike) into simple loops. The polygon becomes a graph of
// directed edges between mesh points, each edge cut at every vertex lying on it; the graph is then
// walked loop by loop along first connections. Loops that enclose no area are dropped.
//
// At every mesh point the number of outgoing connections equals the number of incoming ones (each
// vertex has one edge in and one out, and a cut adds one of each), so a walk never gets stuck.
// One cleaner cleans one polygon.
class PolyCleaner
{
public:
    class MeshPoint
    {
    public:
        explicit MeshPoint(const QPoint& point);

        QPoint point() const { return mPoint; }
        // -1 while not visited in the current walk, else the 1-based step at which it was reached.
        int searchTag() const { return mSearchTag; }
        void setSearchTag(int tag) { mSearchTag = tag; }

        // The first connection; there must be one.
        MeshPoint* getConnection() const { return mConnections.first(); }
        bool isIsolated() const { return mConnections.isEmpty(); }
        void connect(MeshPoint* target) { mConnections.append(target); }
        // Removes the first occurrence of that target, if any.
        void removeConnection(MeshPoint* target);

    private:
        int mSearchTag = -1;
        QPoint mPoint;
        QList<MeshPoint*> mConnections; // targets of the outgoing edges, in the order they were added
    };

    PolyCleaner();
    ~PolyCleaner();

    PolyCleaner(const PolyCleaner&) = delete;
    PolyCleaner& operator=(const PolyCleaner&) = delete;

    // The loops of the polygon in the order they were found, each in the walking direction of the
    // input and without collinear points; loops of zero area are left out.
    QList<GPolygon> cleanPolygon(const GPolygon& polygon);

    // Reads the polygon's edges (the closing edge first) and vertices.
    void createEdgeAndPointList(const GPolygon& polygon);
    // Builds the mesh-point graph from the edge list, cutting edges at the vertices lying on them.
    void splitEdgesOnTouchingPoints();
    // The next loop of the graph, starting the walk at the smallest point.
    QList<MeshPoint*> createPath();
    // The loop's points; its edges, the closing one included, leave the graph.
    GPolygon path2Polygon(const QList<MeshPoint*>& path);
    GPolygon extractPolygon();
    // Resets every search tag and deletes the mesh points without connections.
    void flushSearchTags();
    MeshPoint* getOrCreateMeshPoint(const QPoint& point);

private:
    QList<QLine> mEdges;
    QSet<QPoint> mPoints;
    // The distinct vertices in the order first met: which vertex cuts an edge first decides the
    // order of connections, and so which loop is walked first; input order keeps that reproducible.
    QList<QPoint> mPointOrder;
    QMap<QPoint, MeshPoint*> mMeshPoints; // ordered by x, then y
};

} // namespace vx
