#include "geometry/EdgeRows.h"

#include "geometry/ClipperHelper.h"

#include <gtest/gtest.h>

#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <random>

using namespace vx;

namespace {

// Polygons with what makes point tests hard: horizontal and vertical edges, repeated points, a last
// point repeating the first, self-crossings, spikes, long edges over many rows.
QList<QList<QPoint>> awkwardPolygons()
{
    QList<QList<QPoint>> polygons = {
        {{0, 0}, {10, 0}, {10, 10}, {0, 10}},
        {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}},
        {{0, 0}, {10, 10}, {10, 0}, {0, 10}},
        {{0, 0}, {20, 0}, {20, 20}, {10, 20}, {10, 5}, {10, 20}, {0, 20}},
        {{0, 0}, {5, 0}, {5, 5}, {0, 5}, {0, 0}, {3, 3}, {8, 3}, {8, 8}, {3, 8}, {3, 3}},
        {{3, 3}},
        {{3, 3}, {9, 4}},
    };
    std::mt19937 random(143);
    for (int n : {3, 7, 40, 300}) {
        for (int k = 0; k < 4; ++k) {
            QList<QPoint> points;
            for (int i = 0; i < n; ++i) {
                // Small coordinates make shared rows, repeated points and collinear edges likely.
                const int range = k % 2 ? 12 : 400;
                points.append(QPoint(int(random() % range), int(random() % range)));
            }
            polygons.append(points);
        }
        // A comb: long horizontal teeth, every row met by many edges.
        QList<QPoint> comb;
        for (int i = 0; i < n; ++i) {
            comb.append(QPoint(0, 4 * i));
            comb.append(QPoint(500, 4 * i + 1));
            comb.append(QPoint(500, 4 * i + 2));
            comb.append(QPoint(0, 4 * i + 3));
        }
        polygons.append(comb);
    }
    return polygons;
}

double distanceToOutline(const QList<QPoint>& points, const QPoint& p)
{
    double best = 1e300;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QPointF a = points.at(i);
        const QPointF b = points.at((i + 1) % points.size());
        const QPointF d = b - a;
        const double length2 = QPointF::dotProduct(d, d);
        const double t = length2 > 0 ? std::clamp(QPointF::dotProduct(QPointF(p) - a, d) / length2, 0.0, 1.0) : 0.0;
        const QPointF nearest = a + t * d;
        best = std::min(best, std::hypot(p.x() - nearest.x(), p.y() - nearest.y()));
    }
    return best;
}

} // namespace

// Every point test through the rows answers as the test over the whole polygon it stands for, on and
// around every vertex and at random points.
TEST(EdgeRows, AnswersAsTheWholePolygonTests)
{
    std::mt19937 random(17);
    for (const QList<QPoint>& points : awkwardPolygons()) {
        const EdgeRows rows(points);
        ClipperLib::Path path;
        ClipperHelper::polygon2Path(GPolygon(points), path, 1);
        const QPolygon polygon(points);
        EXPECT_EQ(rows.boundingRect(), polygon.boundingRect());
        QList<QPoint> probes;
        for (const QPoint& p : points) {
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    probes.append(p + QPoint(dx, dy));
        }
        const QRect box = polygon.boundingRect().adjusted(-3, -3, 3, 3);
        for (int i = 0; i < 400; ++i)
            probes.append(QPoint(box.left() + int(random() % uint32_t(box.width())),
                                 box.top() + int(random() % uint32_t(box.height()))));
        for (const QPoint& p : std::as_const(probes)) {
            SCOPED_TRACE(::testing::Message() << points.size() << " points, probe " << p.x() << "," << p.y());
            ASSERT_EQ(rows.clipperPointInPolygon(p),
                      ClipperLib::PointInPolygon(ClipperLib::IntPoint(p.x(), p.y()), path));
            ASSERT_EQ(rows.containsOddEven(p), polygon.containsPoint(p, Qt::OddEvenFill));
            // Away from the limit, where the floating-point reference may round either way.
            const double distance = distanceToOutline(points, p);
            if (std::abs(distance - 2.0) > 1e-9) {
                ASSERT_EQ(rows.isNear(p, 2), distance < 2.0);
            }
        }
    }
}

TEST(EdgeRows, NoPoints)
{
    const EdgeRows rows({});
    EXPECT_EQ(rows.clipperPointInPolygon(QPoint(0, 0)), 0);
    EXPECT_FALSE(rows.containsOddEven(QPoint(0, 0)));
    EXPECT_FALSE(rows.isNear(QPoint(0, 0), 2));
    EXPECT_TRUE(rows.boundingRect().isNull());
}
