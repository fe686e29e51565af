/*
 * Times OutlineTracer on one island mask, built before the timed loop, and reports the shapes and
 * vertices found and the pixel throughput.
 */
#include "geometry/OutlineTracer.h"

#include "../common/BenchMasks.h"

#include <QImage>

#include <benchmark/benchmark.h>

using namespace vx;

namespace {

void traceIslands(benchmark::State& state)
{
    const QImage mask = benchmasks::islandMask(int(state.range(0)));
    qsizetype shapes = 0;
    qsizetype vertices = 0;
    for (auto _ : state) {
        OutlineTracer tracer;
        const QList<ShapeWithHoles> result = tracer.trace(mask, 0, 0);
        shapes = result.size();
        // Starts at zero each pass, so the counter shows one trace's vertices, not a sum over
        // iterations.
        vertices = 0;
        for (const ShapeWithHoles& shape : result)
            vertices += shape.vertexCount();
        benchmark::DoNotOptimize(result.constData());
    }
    state.counters["shapes"] = double(shapes);
    state.counters["vertices"] = double(vertices);
    // Megapixels of one trace; the flag multiplies them by the iterations before dividing by time.
    state.counters["Mpixel/s"] = benchmark::Counter(double(mask.width()) * mask.height() / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(traceIslands)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
