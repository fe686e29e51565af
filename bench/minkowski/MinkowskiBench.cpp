// Prints the time of one Minkowski difference of a sprite outline against a free block's outline, as the
// packer computes no-fit polygons and inner-fit regions: Clipper's one-call union, the chunked union on
// the calling thread, and the chunked union on the global pool limited to 1, 2 and all threads. The
// pool runs are started from a task of the same pool, as the packing job is, so "1 thread" is the caller
// alone and "2 threads" the caller plus one pool thread (a two-core machine).
//
// Usage: bench_minkowski [--quick] [--sizes 50x1000,200x10000] [--clipper-limit QUADS]
//   --quick: only the smaller sizes; --sizes: sprite x block vertex counts to time instead of the
//   default list; --clipper-limit: largest number of quads timed with Clipper's one-call union
//   (default 1,000,000; it grows much faster than linearly).

#include "packer/ParallelMinkowski.h"
#include "packer/PoolExecutor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>

using namespace vx;

using namespace ClipperLib;
using namespace packer;

namespace {

constexpr double kUnit = 10000.0; // packing units per pixel
constexpr double kPi = 3.14159265358979323846;

// A closed outline of `count` vertices around (cx, cy): a circle of `radius` pixels with waves of
// `wave` pixels and a pixel of noise, like the outline of a free block after a few placements or of a
// traced sprite. Clockwise on screen.
Path wavyOutline(std::mt19937& random, int count, double cx, double cy, double radius, double wave, int lobes)
{
    std::uniform_real_distribution<double> noise(-0.5, 0.5);
    Path path;
    path.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const double angle = 2.0 * kPi * i / count;
        const double r = radius + wave * std::sin(lobes * angle) + noise(random);
        path.emplace_back(cInt(std::llround((cx + r * std::cos(angle)) * kUnit)),
                          cInt(std::llround((cy + r * std::sin(angle)) * kUnit)));
    }
    if (!Orientation(path))
        ReversePath(path);
    return path;
}

// Best of `runs` timings in milliseconds.
double bestOf(int runs, const std::function<void()>& work)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

double chunkedFromPoolTask(const Path& sprite, const Path& block, int threads, int runs, std::size_t* paths)
{
    QThreadPool::globalInstance()->setMaxThreadCount(threads);
    return QtConcurrent::run([&] {
               return bestOf(runs, [&] {
                   Paths solution;
                   PoolExecutor executor;
                   MinkowskiDiff(sprite, block, solution, executor);
                   *paths = solution.size();
               });
           })
        .result();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const bool quick = arguments.contains(QStringLiteral("--quick"));
    const qsizetype sizesAt = arguments.indexOf(QStringLiteral("--sizes"));
    const qsizetype limitAt = arguments.indexOf(QStringLiteral("--clipper-limit"));
    const std::size_t clipperLimit = limitAt > 0 ? arguments.value(limitAt + 1).toULongLong() : 1000000;
    const int allThreads = QThread::idealThreadCount();

    struct Size
    {
        int sprite;
        int block;
    };
    std::vector<Size> sizes{{50, 1000}, {200, 1000}, {50, 3000}, {500, 1000}, {200, 3000}};
    if (sizesAt > 0) {
        sizes.clear();
        for (const QString& item : arguments.value(sizesAt + 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QStringList parts = item.split(QLatin1Char('x'));
            const int sprite = parts.value(0).toInt();
            const int block = parts.value(1).toInt();
            if (parts.size() != 2 || sprite < 1 || block < 1) {
                std::fprintf(stderr, "bad size %s: expected <sprite vertices>x<block vertices>\n", qPrintable(item));
                return 1;
            }
            sizes.push_back({sprite, block});
        }
    } else if (!quick) {
        sizes.push_back({50, 10000});
        sizes.push_back({500, 3000});
        sizes.push_back({200, 10000});
        sizes.push_back({500, 10000});
    }

    std::printf("Minkowski difference, best of runs, milliseconds; pool runs started from a pool task; %d threads "
                "available\n",
                allThreads);
    std::printf("%7s %7s %9s %9s %9s %9s %9s %9s %7s\n", "sprite", "block", "quads", "clipper", "chunked", "1 thread",
                "2 threads", "all", "paths");
    std::mt19937 random(112);
    for (const Size& size : sizes) {
        const Path sprite = wavyOutline(random, size.sprite, 0, 0, 40, 6, 7);
        const Path block = wavyOutline(random, size.block, 600, 600, 500, 25, 40);
        const std::size_t quads = std::size_t(size.sprite) * std::size_t(size.block);
        const int runs = quads > 500000 ? 1 : 3;

        double clipper = -1;
        if (quads <= clipperLimit) {
            clipper = bestOf(1, [&] {
                Paths solution;
                ClipperLib::MinkowskiDiff(sprite, block, solution);
            });
        }
        const double single = bestOf(runs, [&] {
            Paths solution;
            MinkowskiDiff(sprite, block, solution, SearchExecutor::inlineExecutor());
        });
        std::size_t paths = 0;
        const double one = chunkedFromPoolTask(sprite, block, 1, runs, &paths);
        const double two = chunkedFromPoolTask(sprite, block, 2, runs, &paths);
        const double all = chunkedFromPoolTask(sprite, block, allThreads, runs, &paths);

        char clipperText[32] = "-";
        if (clipper >= 0)
            std::snprintf(clipperText, sizeof clipperText, "%.1f", clipper);
        std::printf("%7d %7d %9zu %9s %9.1f %9.1f %9.1f %9.1f %7zu\n", size.sprite, size.block, quads, clipperText,
                    single, one, two, all, paths);
        std::fflush(stdout);
    }
    return 0;
}
