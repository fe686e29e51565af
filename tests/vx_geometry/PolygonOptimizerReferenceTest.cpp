#include "geometry/OutlineTracer.h"
#include "geometry/PolygonOptimizer.h"
#include "geometry/TracerError.h"

#include "ReferencePolygonOptimizer.h"
#include "TestMasks.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace vx;

// The optimizer's passes walk a linked ring and ask a grid for nearby vertices and edges; the
// reference scans point lists. Both must give the same polygons, pass by pass and in the end.
namespace {

std::string text(const GPolygon& polygon)
{
    return polygon.toString(QStringLiteral("c++")).toStdString();
}

// The reduction's outcome: the polygon, or the error text.
std::string outcome(PolygonOptimizer& optimizer, const GPolygon& polygon, const QSize& imageSize, int level,
                    bool pixelSteps)
{
    try {
        return text(optimizer.reduceVertices(polygon, imageSize, level, pixelSteps));
    } catch (const TracerError& e) {
        return "error: " + e.toString().toStdString();
    }
}

void expectSamePasses(const GPolygon& polygon, const QSize& imageSize, long long level, const std::string& where)
{
    PolygonOptimizer optimizer;
    const std::function<void(OptimizablePolygon&)> fast[] = {
        [&](OptimizablePolygon& op) { optimizer.removePixelSteps(op); },
        [&](OptimizablePolygon& op) { optimizer.removeInnerVertices(op, level); },
        [&](OptimizablePolygon& op) { optimizer.simplifyConvexSegments(op, imageSize, level); },
    };
    const std::function<void(OptimizablePolygon&)> reference[] = {
        [&](OptimizablePolygon& op) { ReferencePolygonOptimizer::pixelSteps(op); },
        [&](OptimizablePolygon& op) { ReferencePolygonOptimizer::innerVertices(op, level); },
        [&](OptimizablePolygon& op) { ReferencePolygonOptimizer::convexSegments(op, imageSize, level); },
    };
    for (int pass = 0; pass < 3; ++pass) {
        OptimizablePolygon a(polygon);
        OptimizablePolygon b(polygon);
        fast[pass](a);
        reference[pass](b);
        ASSERT_EQ(text(a.polygon()), text(b.polygon())) << where << " pass " << pass;
    }
}

void expectSameReduction(const GPolygon& polygon, const QSize& imageSize, int level, bool pixelSteps,
                         const std::string& where)
{
    PolygonOptimizer fast;
    ReferencePolygonOptimizer reference;
    ASSERT_EQ(outcome(fast, polygon, imageSize, level, pixelSteps),
              outcome(reference, polygon, imageSize, level, pixelSteps))
        << where << " level " << level << " pixel steps " << pixelSteps;
}

void expectSameEverything(const GPolygon& polygon, const QSize& imageSize, int level, bool pixelSteps,
                          const std::string& where)
{
    expectSamePasses(polygon, imageSize, level, where);
    if (!testing::Test::HasFatalFailure())
        expectSameReduction(polygon, imageSize, level, pixelSteps, where);
}

} // namespace

// Random point lists on small grids: self-crossing, repeated points, collinear runs, points outside
// the image.
TEST(PolygonOptimizerReference, RandomPolygonsGiveTheSamePasses)
{
    std::mt19937 random(163);
    for (int round = 0; round < 20000; ++round) {
        const int n = 1 + int(random() % 16);
        const int spread = 3 + int(random() % 20);
        const int offset = int(random() % 6) - 3;
        GPolygon polygon;
        for (int i = 0; i < n; ++i)
            polygon << QPoint(offset + int(random() % unsigned(spread)), offset + int(random() % unsigned(spread)));
        const QSize imageSize(1 + int(random() % 24), 1 + int(random() % 24));
        const int level = 1 + int(random() % 40);
        expectSameEverything(polygon, imageSize, level, random() % 2 == 0,
                             "round " + std::to_string(round) + ": " + text(polygon));
        if (HasFatalFailure())
            return;
    }
}

// Long polygons over a wide area, so that the grid has many cells and long edges cross many of them.
TEST(PolygonOptimizerReference, LongRandomPolygonsGiveTheSamePasses)
{
    std::mt19937 random(4096);
    for (int round = 0; round < 200; ++round) {
        const int n = 50 + int(random() % 400);
        const int spread = 20 + int(random() % 2000);
        GPolygon polygon;
        QPoint p(spread / 2, spread / 2);
        for (int i = 0; i < n; ++i) {
            // A random walk with mostly short steps and a few long jumps.
            const int step = random() % 10 == 0 ? spread : 4;
            p = QPoint(std::clamp(p.x() + int(random() % unsigned(2 * step + 1)) - step, -10, spread),
                       std::clamp(p.y() + int(random() % unsigned(2 * step + 1)) - step, -10, spread));
            polygon << p;
        }
        const QSize imageSize(spread, spread);
        const int level = 1 + int(random() % 200);
        expectSameEverything(polygon, imageSize, level, random() % 2 == 0, "round " + std::to_string(round));
        if (HasFatalFailure())
            return;
    }
}

// Traced outlines, as the shape simplification feeds them, at the levels the program uses.
TEST(PolygonOptimizerReference, TracedOutlinesGiveTheSameReduction)
{
    std::mt19937 random(5163);
    for (int round = 0; round < 40; ++round) {
        const int w = 8 + int(random() % 90);
        const int h = 8 + int(random() % 90);
        const unsigned density = 40 + random() % 40;
        const QImage image = randomMask(random, w, h, density);
        OutlineTracer tracer;
        for (const ShapeWithHoles& shape : tracer.trace(image, 0, 0)) {
            QList<GPolygon> outlines = shape.holeList();
            outlines.prepend(shape.polygon());
            for (const GPolygon& outline : outlines) {
                for (int level : {1, 10, 45, 1000000}) {
                    expectSameReduction(outline, image.size(), level, level == 10, "round " + std::to_string(round));
                    if (HasFatalFailure())
                        return;
                }
            }
        }
    }
}

// Lines in every direction, parallel and of zero length, with wedges from wide to very thin, and
// search limits that cut the search short.
TEST(PolygonOptimizerReference, IntegerPointSearchFindsTheSamePoint)
{
    std::mt19937 random(241);
    const auto coordinate = [&](int spread) { return int(random() % unsigned(2 * spread + 1)) - spread; };
    for (int round = 0; round < 20000; ++round) {
        const int spread = round % 2 ? 6 : 300;
        const QLine line1(QPoint(coordinate(spread), coordinate(spread)),
                          QPoint(coordinate(spread), coordinate(spread)));
        QLine line2(QPoint(coordinate(spread), coordinate(spread)), QPoint(coordinate(spread), coordinate(spread)));
        if (round % 5 == 0) // nearly opposite directions: a thin wedge
            line2 = QLine(line1.p2() + QPoint(coordinate(2), coordinate(2)),
                          line1.p1() + QPoint(coordinate(2), coordinate(2)));
        const QPointF point(coordinate(spread) + double(random() % 100) / 100.0, coordinate(spread) - 0.5);
        const int maxDistance = int(random() % 80);
        bool fastFound = false;
        bool referenceFound = false;
        const QPoint fast = PolygonOptimizer::findIntegerPointOnLeftSideOfLines(point, line1, line2, maxDistance,
                                                                                &fastFound);
        const QPoint reference = ReferencePolygonOptimizer::ringScan(point, line1, line2, maxDistance, &referenceFound);
        ASSERT_EQ(fast, reference) << "round " << round;
        ASSERT_EQ(fastFound, referenceFound) << "round " << round;
    }
}
