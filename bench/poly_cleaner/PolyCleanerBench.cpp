#include "geometry/OutlineTracer.h"
#include "geometry/PolyCleaner.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// The outline of a wavy disc traced at `size` pixels: a long staircase polygon.
GPolygon wavyOutline(int size)
{
    QImage image(size, size, QImage::Format_Alpha8);
    for (int y = 0; y < size; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < size; ++x) {
            const double dx = x - size / 2.0;
            const double dy = y - size / 2.0;
            const double angle = std::atan2(dy, dx);
            const double radius = size * (0.4 + 0.015 * std::sin(angle * 200.0) + 0.005 * std::sin(angle * 37.0));
            line[x] = std::hypot(dx, dy) < radius ? 255 : 0;
        }
    }
    OutlineTracer tracer;
    return tracer.trace(image, 0, 0).value(0).polygon();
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

BENCHMARK(cleanTracedOutline)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
