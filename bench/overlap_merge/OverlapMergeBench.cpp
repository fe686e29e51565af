// Overlap merge bench: PolygonsToShapes::merge, the work of the packing program's prepare phase for one
// texture set, on layouts whose distinct faces overlap on one texture (bench/common/OverlapLayouts.h),
// at the sizes each layout is measured at. Every run is a process of its own, so that its peak resident
// memory (getrusage) is its own.
//
//   overlap_merge_bench [--timeout SECONDS] [LAYOUT[=N,N,...] ...]
//
// Without layouts, all of them at their own sizes. A run still going after the timeout (default 900 s)
// is ended and shown as "over". Columns: faces, milliseconds of merge, the ratio to the previous size
// and the factor the faces grew by, peak memory, what merge made (shapes, holes, outline vertices), and
// the longest stretch in milliseconds between two questions to the abort check (how late a stop is seen).
//
//   overlap_merge_bench --run LAYOUT N   one run, printing "ms maxrss-kB shapes holes vertices stop-ms"

#include "../common/OverlapLayouts.h"
#include "SceneFakes.h"
#include "qel_tools/core/IAbortCheck.h"
#include "shapes/PolygonsToShapes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace vx;
using overlaplayouts::OverlapLayout;

namespace {

// Never stops the merge; measures the longest stretch without a question, which bounds how late a
// stop would be seen.
class GapMeter : public IAbortCheck
{
public:
    GapMeter() { mTimer.start(); }
    int shouldAbort() const override
    {
        const qint64 now = mTimer.nsecsElapsed();
        mLongest = std::max(mLongest, now - mLast);
        mLast = now;
        return 0;
    }
    // Including the stretch from the last question to now.
    double longestMs() const
    {
        shouldAbort();
        return double(mLongest) / 1e6;
    }

private:
    QElapsedTimer mTimer;
    mutable qint64 mLast = 0;
    mutable qint64 mLongest = 0;
};

int runOne(const OverlapLayout& layout, int count)
{
    const overlaplayouts::LayoutSet set = layout.set(count);
    std::vector<std::unique_ptr<fakes::FakeList>> owner;
    QList<PolygonList*> lists;
    for (const QList<QPolygonF>& model : set.models) {
        owner.push_back(std::make_unique<fakes::FakeList>(model));
        lists.append(owner.back().get());
    }
    const int pixelSize = int(PolygonsToShapes::integerScaleFactor() / uint64_t(set.texturePixels));
    QElapsedTimer timer;
    timer.start();
    const GapMeter gaps;
    const QList<PolyShape> shapes = PolygonsToShapes().merge(lists, pixelSize, &gaps);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    const double longestGap = gaps.longestMs();
    qsizetype holes = 0;
    qsizetype vertices = 0;
    for (const PolyShape& shape : shapes) {
        vertices += shape.shape().vertexCount();
        holes += shape.shape().holeList().size();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.1f %ld %lld %lld %lld %.1f\n", ms, long(usage.ru_maxrss), (long long)shapes.size(), (long long)holes,
                (long long)vertices, longestGap);
    return 0;
}

struct Request
{
    const OverlapLayout* layout;
    QList<int> sizes;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args.at(0) == QLatin1String("--run")) {
        const OverlapLayout* layout = overlaplayouts::layoutNamed(args.at(1).toUtf8().constData());
        if (!layout) {
            std::fprintf(stderr, "unknown layout %s\n", qPrintable(args.at(1)));
            return 2;
        }
        return runOne(*layout, args.at(2).toInt());
    }

    int timeoutSeconds = 900;
    QList<Request> requests;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--timeout") && i + 1 < args.size()) {
            timeoutSeconds = args.at(++i).toInt();
            continue;
        }
        const QStringList parts = args.at(i).split(QLatin1Char('='));
        const OverlapLayout* layout = overlaplayouts::layoutNamed(parts.at(0).toUtf8().constData());
        if (!layout) {
            std::fprintf(stderr, "unknown layout %s\n", qPrintable(parts.at(0)));
            return 2;
        }
        QList<int> sizes = layout->sizes;
        if (parts.size() > 1) {
            sizes.clear();
            for (const QString& size : parts.at(1).split(QLatin1Char(',')))
                sizes.append(size.toInt());
        }
        requests.append({layout, sizes});
    }
    if (requests.isEmpty()) {
        for (const OverlapLayout& layout : overlaplayouts::layouts())
            requests.append({&layout, layout.sizes});
    }

    std::printf("%-16s %6s %10s %7s %5s %9s %7s %8s %9s %8s\n", "layout", "faces", "ms", "ratio", "step", "peak MB",
                "shapes", "holes", "vertices", "stop ms");
    for (const Request& request : std::as_const(requests)) {
        double previousMs = 0;
        int previousCount = 0;
        for (const int count : request.sizes) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--run"), QString::fromUtf8(request.layout->name), QString::number(count)});
            if (!child.waitForFinished(timeoutSeconds * 1000)) {
                child.kill();
                child.waitForFinished(-1);
                std::printf("%-16s %6d %10s\n", request.layout->name, count, "over");
                std::fflush(stdout);
                previousMs = 0;
                continue;
            }
            const QStringList figures =
                QString::fromUtf8(child.readAllStandardOutput()).simplified().split(QLatin1Char(' '));
            if (child.exitCode() != 0 || figures.size() != 6) {
                std::printf("%-16s %6d %10s\n", request.layout->name, count, "failed");
                std::fflush(stdout);
                previousMs = 0;
                continue;
            }
            const double ms = figures.at(0).toDouble();
            std::printf("%-16s %6d %10.1f %7.2f %5.1f %9.1f %7s %8s %9s %8s\n", request.layout->name, count, ms,
                        previousMs > 0 ? ms / previousMs : 0.0, previousMs > 0 ? double(count) / previousCount : 0.0,
                        figures.at(1).toDouble() / 1024.0, qPrintable(figures.at(2)), qPrintable(figures.at(3)),
                        qPrintable(figures.at(4)), qPrintable(figures.at(5)));
            std::fflush(stdout);
            previousMs = ms;
            previousCount = count;
        }
    }
    return 0;
}
