/*
 * Times PolyCleaner, construction included, on one traced outline that is built once before the
 * timed loop.
 */
#include "geometry/OutlineTracer.h"
#include "geometry/PolyCleaner.h"

#include "../common/BenchMasks.h"

#include <QImage>

#include <benchmark/benchmark.h>

using namespace vx;

namespace {

// The outline of a wavy disc traced at `size` pixels: a long staircase polygon.
GPolygon wavyOutline(int size)
{
    // If the trace finds nothing, value(0) gives a default-constructed shape instead of failing.
    OutlineTracer tracer;
    return tracer.trace(benchmasks::wavyDiscMask(size), 0, 0).value(0).polygon();
}

void cleanTracedOutline(benchmark::State& state)
{
    const GPolygon outline = wavyOutline(int(state.range(0)));
    for (auto _ : state) {
        PolyCleaner cleaner;
        const QList<GPolygon> loops = cleaner.cleanPolygon(outline);
        benchmark::DoNotOptimize(loops.constData());
    }
    state.counters["vertices"] = double(outline.size());
}

} // namespace

// Wall time rather than CPU time decides how many iterations run.
BENCHMARK(cleanTracedOutline)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
