/*
 * Checks how PolyCleaner splits a polygon that touches itself into simple loops and drops the
 * parts without area. The table and the test with three lobes go through cleanPolygon, while the
 * random test runs the steps one by one: build the graph, split its edges, then extract loops
 * until an empty one comes back. Signed area is the common measure: whatever is cut or dropped,
 * the loops must add up to the area of the input.
 */
#include "geometry/PolyCleaner.h"

#include <gtest/gtest.h>

#include <random>

using namespace vx;

namespace {

QString dump(const QList<GPolygon>& loops)
{
    QStringList parts;
    for (const GPolygon& loop : loops)
        parts << loop.toString(QStringLiteral("c++"));
    return parts.join(QLatin1Char(' '));
}

struct CleanCase
{
    const char* name;
    GPolygon input;
    const char* expected; // the loops in the order found, as c++ dumps
};

TEST(PolyCleaner, SplitsPolygonsThatTouchThemselves)
{
    // A stretch walked out and back encloses nothing and disappears. In the spike row (4,2)-(8,2)
    // goes, which leaves (4,2) on the straight line from (4,0) to (4,4), so that point goes too.
    // In the stalk row (2,0) first cuts the edge (0,0)-(8,0), and the piece beyond it then cancels
    // against the way back.
    const CleanCase cases[] = {
        {"simple polygon loses only its collinear point",
         {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}},
         "{ {0,0}, {10,0}, {10,10}, {0,10} }"},
        {"counter-clockwise input keeps its direction",
         {{0, 10}, {10, 10}, {10, 0}, {0, 0}},
         "{ {0,0}, {0,10}, {10,10}, {10,0} }"},
        {"figure eight through one vertex gives two loops",
         {{0, 0}, {2, 0}, {2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}, {0, 2}},
         "{ {2,2}, {4,2}, {4,4}, {2,4} } { {0,0}, {2,0}, {2,2}, {0,2} }"},
        {"vertex on another edge cuts it",
         {{0, 0}, {6, 0}, {6, 4}, {4, 4}, {3, 0}, {2, 4}, {0, 4}},
         "{ {0,0}, {3,0}, {2,4}, {0,4} } { {3,0}, {6,0}, {6,4}, {4,4} }"},
        {"spike out and back is dropped",
         {{0, 0}, {4, 0}, {4, 2}, {8, 2}, {4, 2}, {4, 4}, {0, 4}},
         "{ {0,0}, {4,0}, {4,4}, {0,4} }"},
        {"stalk running back over an edge is dropped",
         {{0, 0}, {8, 0}, {2, 0}, {2, 4}, {0, 4}},
         "{ {0,0}, {2,0}, {2,4}, {0,4} }"},
        {"duplicated consecutive point is dropped",
         {{0, 0}, {4, 0}, {4, 0}, {4, 4}, {0, 4}},
         "{ {0,0}, {4,0}, {4,4}, {0,4} }"},
        {"one point", {{3, 3}}, ""},
        {"two points", {{0, 0}, {5, 5}}, ""},
        {"no points", {}, ""},
    };
    for (const CleanCase& c : cases) {
        PolyCleaner cleaner;
        EXPECT_EQ(dump(cleaner.cleanPolygon(c.input)), QString::fromLatin1(c.expected)) << c.name;
    }
}

TEST(PolyCleaner, LoopsKeepTheAreaAndLeaveNoMeshPoints)
{
    // Three lobes meeting at one point plus a spike: the area is the lobes' and nothing is left over.
    const GPolygon polygon = {{0, 0}, {3, 0}, {3, 3}, {6, 3}, {6, 6},  {3, 6}, {3, 3},
                              {2, 9}, {0, 9}, {3, 3}, {0, 3}, {-5, 3}, {0, 3}};
    PolyCleaner cleaner;
    const QList<GPolygon> loops = cleaner.cleanPolygon(polygon);
    qint64 area = 0;
    for (const GPolygon& loop : loops) {
        EXPECT_TRUE(loop.isClockwise()) << loop.toString(QStringLiteral("c++")).toStdString();
        area += loop.areaTimes2();
    }
    EXPECT_EQ(loops.size(), 3);
    // The doubled areas are 18 for each of the two squares and 12 for the triangle, 48 in all. The
    // spike to (-5,3) adds nothing.
    EXPECT_EQ(area, polygon.areaTimes2());
    EXPECT_TRUE(cleaner.createPath().isEmpty());
}

} // namespace

// Random polygons on a small grid touch themselves everywhere: after the split no vertex lies inside
// any edge of the graph, the walk uses every edge once (the doubled areas add up), and each loop
// passes every point only once.
TEST(PolyCleaner, RandomSelfTouchingPolygonsSplitCompletely)
{
    std::mt19937 random(122);
    for (int round = 0; round < 2000; ++round) {
        GPolygon polygon;
        // One to sixteen points on a grid of 7 by 7, so repeated points, single points and edges
        // running back over each other are part of the input.
        const int n = 1 + int(random() % 16);
        for (int i = 0; i < n; ++i)
            polygon << QPoint(int(random() % 7) - 3, int(random() % 7) - 3);
        const std::string where = "round " + std::to_string(round) + ": "
                                  + polygon.toString(QStringLiteral("c++")).toStdString();

        PolyCleaner cleaner;
        cleaner.createEdgeAndPointList(polygon);
        cleaner.splitEdgesOnTouchingPoints();
        qint64 area = 0;
        // The bound ends the test even if extraction never returned an empty loop.
        for (int guard = 0; guard < 1000; ++guard) {
            const GPolygon loop = cleaner.extractPolygon();
            cleaner.flushSearchTags();
            if (loop.isEmpty())
                break;
            area += loop.areaTimes2();
            for (qsizetype i = 0; i < loop.size(); ++i) {
                const QLine edge(loop[i], loop[(i + 1) % loop.size()]);
                EXPECT_EQ(loop.count(loop[i]), 1) << where;
                // Only vertices of the input are looked for inside an edge. Two edges may still
                // cross at a point where neither has a vertex, and that is not checked.
                for (const QPoint& q : polygon) {
                    EXPECT_FALSE(q != edge.p1() && q != edge.p2() && LineHelper::isPointOnLine(edge, q))
                        << where << " vertex " << q.x() << "," << q.y();
                }
            }
        }
        EXPECT_TRUE(cleaner.createPath().isEmpty()) << where;
        EXPECT_EQ(area, polygon.areaTimes2()) << where;

        qint64 cleanedArea = 0;
        // Unlike the raw loops above, cleaned ones must have at least three points and some area.
        // As the sum must still match the input, the areas of the loops left out have to add up to
        // zero.
        for (const GPolygon& loop : PolyCleaner().cleanPolygon(polygon)) {
            EXPECT_GE(loop.size(), 3) << where;
            EXPECT_NE(loop.areaTimes2(), 0) << where;
            cleanedArea += loop.areaTimes2();
        }
        EXPECT_EQ(cleanedArea, polygon.areaTimes2()) << where;
    }
}
