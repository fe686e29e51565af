// Prints, for the traced shapes of the benchmark masks at several sizes, the time the vertex reduction
// takes and the vertex counts before and after, with the cost of each stage of the reduction shown
// on its own (pixel steps, inner-vertex passes, convex passes, final pairs of passes); then the same
// for the whole shape simplification loop and its steps.
//
// The reference column times the plain quadratic passes of the tests on the same outlines (the
// baseline), and "same" says whether both gave the same polygons.
//
// Usage: bench_polygon_optimizer [size ...]   (default 1024 2048 4096)

#include "geometry/OutlineTracer.h"
#include "geometry/PolygonOptimizer.h"
#include "geometry/ShapeOptimizer.h"
#include "geometry/ShapeOverlap.h"

#include "../common/BenchMasks.h"
#include "ReferencePolygonOptimizer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace vx;

namespace {

constexpr int kLevel = 10; // the level of the packing job's input shapes

struct StageFigures
{
    double pixelMs = 0, innerMs = 0, convexMs = 0, finalMs = 0;
    long long innerPasses = 0, convexPasses = 0, finalPasses = 0;
};

double elapsedMs(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Runs `pass` until it removes no point; returns the number of passes and adds their time.
long long repeatPass(OptimizablePolygon& op, double* ms, const std::function<void()>& pass)
{
    QElapsedTimer timer;
    timer.start();
    long long passes = 0;
    int before = 0;
    do {
        before = op.size();
        pass();
        ++passes;
    } while (op.size() != before);
    *ms += elapsedMs(timer);
    return passes;
}

// The stages of the reduction one by one, timed apart (the small-hole and bounding-box rules are
// left out; they are linear and cheap).
void measureStages(const GPolygon& polygon, const QSize& imageSize, StageFigures* figures)
{
    PolygonOptimizer optimizer;
    OptimizablePolygon op(polygon);
    QElapsedTimer timer;
    timer.start();
    optimizer.removePixelSteps(op);
    figures->pixelMs += elapsedMs(timer);
    figures->innerPasses += repeatPass(op, &figures->innerMs, [&] { optimizer.removeInnerVertices(op, kLevel); });
    figures->convexPasses += repeatPass(op, &figures->convexMs,
                                        [&] { optimizer.simplifyConvexSegments(op, imageSize, kLevel); });
    figures->finalPasses += repeatPass(op, &figures->finalMs, [&] {
        optimizer.removeInnerVertices(op, kLevel);
        optimizer.simplifyConvexSegments(op, imageSize, kLevel);
    });
}

// Reduces every outline of the traced shapes; returns the time and fills the reduced outlines.
double reduceAll(PolygonOptimizer& optimizer, const QList<GPolygon>& outlines, const QSize& imageSize,
                 QList<GPolygon>* reduced)
{
    reduced->clear();
    QElapsedTimer timer;
    timer.start();
    for (const GPolygon& outline : outlines)
        reduced->append(optimizer.reduceVertices(outline, imageSize, kLevel, true));
    return elapsedMs(timer);
}

void run(const char* name, const QImage& mask)
{
    OutlineTracer tracer;
    QList<GPolygon> outlines;
    for (const ShapeWithHoles& shape : tracer.trace(mask, 0, 0)) {
        outlines << shape.polygon();
        outlines << shape.holeList();
    }
    long long before = 0, after = 0, largest = 0;
    for (const GPolygon& outline : outlines) {
        before += outline.size();
        largest = std::max<long long>(largest, outline.size());
    }
    PolygonOptimizer optimizer;
    QList<GPolygon> reduced;
    const double totalMs = reduceAll(optimizer, outlines, mask.size(), &reduced);
    for (const GPolygon& outline : reduced)
        after += outline.size();
    ReferencePolygonOptimizer reference;
    QList<GPolygon> referenceReduced;
    const double referenceMs = reduceAll(reference, outlines, mask.size(), &referenceReduced);

    StageFigures stages;
    for (const GPolygon& outline : outlines)
        measureStages(outline, mask.size(), &stages);
    std::printf("%-7s %5d px  %6lld outlines (largest %6lld)  vertices %8lld -> %7lld  reduce %8.1f ms"
                "  reference %9.1f ms  same %s  | pixel %6.1f ms  inner %7.1f ms (%lld passes)  convex %7.1f ms (%lld)"
                "  final %6.1f ms (%lld)\n",
                name, mask.width(), (long long)outlines.size(), largest, before, after, totalMs, referenceMs,
                reduced == referenceReduced ? "yes" : "NO", stages.pixelMs, stages.innerMs, stages.innerPasses,
                stages.convexMs, stages.convexPasses, stages.finalMs, stages.finalPasses);
    std::fflush(stdout);
}

// The whole simplification loop of the traced shapes, and each of its three steps once on the
// traced shapes (closing, first vertex reduction, merge).
void runShapeOptimizer(const char* name, const QImage& mask)
{
    OutlineTracer tracer;
    const ShapeList traced(tracer.trace(mask, 0, 0));
    QElapsedTimer timer;
    timer.start();
    ShapeOptimizer optimizer(traced);
    optimizer.reduceAndMerge(kLevel);
    const double loopMs = elapsedMs(timer);
    const int after = optimizer.optimizedShapes().vertexCount();

    QList<ShapeWithHoles> shapes = traced;
    timer.restart();
    ShapeOverlap::blowUpAndShrink(shapes, 0);
    const double closeMs = elapsedMs(timer);
    timer.restart();
    ShapeOptimizer step{ShapeList(shapes)};
    step.reduceVertices(kLevel);
    const double reduceMs = elapsedMs(timer);
    shapes = step.optimizedShapes();
    timer.restart();
    ShapeOverlap::merge(shapes);
    const double mergeMs = elapsedMs(timer);
    std::printf("%-7s %5d px  shapes %6lld  vertices %8d -> %7d  reduceAndMerge %9.1f ms (%d passes)"
                "  | first pass: close %7.1f ms  reduce %7.1f ms  merge %7.1f ms\n",
                name, mask.width(), (long long)traced.size(), traced.vertexCount(), after, loopMs,
                optimizer.passCount(), closeMs, reduceMs, mergeMs);
    std::fflush(stdout);
}

// The corner search where the extended sides of a long thin spike meet: the wedge left of both
// sides is narrow, so the first integer point in it lies many rings out.
void runThinWedgeSearch()
{
    for (int length : {1000, 4000, 16000}) {
        const QLine side1(QPoint(100, 48), QPoint(100 + length, 50));
        const QLine side2(QPoint(100 + length, 51), QPoint(100, 53));
        QPointF meeting;
        QLineF(side1).intersects(QLineF(side2), &meeting);
        bool found = false;
        QElapsedTimer timer;
        timer.start();
        const QPoint scanned = ReferencePolygonOptimizer::ringScan(meeting, side1, side2, 32768, &found);
        const double scanMs = elapsedMs(timer);
        timer.restart();
        const QPoint searched = PolygonOptimizer::findIntegerPointOnLeftSideOfLines(meeting, side1, side2, 32768,
                                                                                    &found);
        const double searchMs = elapsedMs(timer);
        std::printf(
            "spike %5d px: corner (%d, %d) %d rings out  point scan %8.2f ms  side intervals %6.3f ms  same %s\n",
            length, searched.x(), searched.y(),
            std::max(std::abs(searched.x() - int(meeting.x())), std::abs(searched.y() - int(meeting.y()))), scanMs,
            searchMs, scanned == searched ? "yes" : "NO");
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QString::fromLocal8Bit(argv[i]).toInt();
    if (sizes.isEmpty())
        sizes = {1024, 2048, 4096};
    for (int size : sizes) {
        run("islands", benchmasks::islandMask(size));
        run("wavy", benchmasks::wavyDiscMask(size));
        run("blades", benchmasks::bladesMask(size));
    }
    std::printf("\ninteger point search\n");
    runThinWedgeSearch();
    std::printf("\nshape simplification loop, level %d\n", kLevel);
    for (int size : sizes) {
        runShapeOptimizer("islands", benchmasks::islandMask(size));
        runShapeOptimizer("wavy", benchmasks::wavyDiscMask(size));
        runShapeOptimizer("blades", benchmasks::bladesMask(size));
    }
    return 0;
}
