// Pack phase bench: what the packing program's pack phase ("phases (s)", fourth figure) does for one
// texture set of a layout from bench/common/OverlapLayouts.h: the polygon lists merged into shapes as the
// prepare phase merges them (timed apart), bucketed, then packed by ShapePacker::packShapes at the mesh
// distance of 8 px onto sheets of at most twice the texture's side. Every run is a process of its own,
// so that its peak resident memory (getrusage) is its own.
//
//   pack_phase_bench [--timeout SECONDS] [--prepare] [LAYOUT | LAYOUT:N ...]
//
// A layout alone runs at its own sizes (the crossing strips, straight and slanted, at 150, 600, 1200 and
// 2400 strips); without layouts, all of them. A run still going after the timeout (default 900 s) is ended and
// shown as "over". Columns: faces, milliseconds of the prepare phase, of the pack phase and of the part of
// it that draws, traces and simplifies the shapes at the texture's size (PolygonSet::pixelShape), the ratio
// of the pack phase to the previous size and the factor the faces grew by, peak memory, holes of the
// merged shapes and the vertices of their outlines. With --prepare, only the prepare phase runs, the ratio is
// the prepare phase's, and each layout "off-X" is set beside "X" at the sizes both ran: the border strips
// (slanted strips cut to the texture, whose merged shape is cut to it in turn) beside the same strips kept
// off the border, and the toothed ring at textures that grow with its teeth.
//
//   pack_phase_bench --run LAYOUT N   one run, printing "prepare-ms pack-ms shapes-ms maxrss-kB holes vertices"
//   pack_phase_bench --run-prepare LAYOUT N   the same of the prepare phase alone (pack-ms and shapes-ms 0)
//   pack_phase_bench --gaps MS LAYOUT N
//       one run whose work asks a stop check that never answers, printing where a thread asked it after
//       more than MS milliseconds without (the longest a stop would wait there): the stacks of the two
//       questions, as "file+offset" lines (addr2line -f -C -e FILE OFFSET names them). A pool thread's
//       first question after it was idle is reported too.

#include "../common/OverlapLayouts.h"
#include "SceneFakes.h"
#include "packer/ShapePacker.h"
#include "packing_model/PackerInput.h"
#include "packing_model/PolygonSet.h"
#include "packing_model/ShapesToPackTogether.h"
#include "qel_tools/core/IAbortCheck.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

#include <dlfcn.h>
#include <execinfo.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

using namespace vx;
using overlaplayouts::OverlapLayout;

namespace {

constexpr int kMeshDistance = 8;

// A stop check that never answers and reports the gaps between the questions of each thread.
class GapReporter : public IAbortCheck
{
public:
    explicit GapReporter(int thresholdMs)
        : mThreshold(std::chrono::milliseconds(thresholdMs))
    {
    }
    int shouldAbort() const override
    {
        using Clock = std::chrono::steady_clock;
        thread_local Clock::time_point last = Clock::now();
        thread_local Frames lastFrames;
        const Clock::time_point now = Clock::now();
        const Clock::duration gap = now - last;
        Frames frames;
        frames.depth = backtrace(frames.at, kDepth);
        if (gap > mThreshold)
            report(std::chrono::duration_cast<std::chrono::milliseconds>(gap).count(), lastFrames, frames);
        last = Clock::now();
        lastFrames = frames;
        return 0;
    }

private:
    static constexpr int kDepth = 40;
    struct Frames
    {
        void* at[kDepth] = {};
        int depth = 0;
    };

    static void print(const char* title, const Frames& frames)
    {
        std::fprintf(stderr, "%s\n", title);
        for (int i = 1; i < frames.depth; ++i) {
            Dl_info info{};
            if (dladdr(frames.at[i], &info) != 0 && info.dli_fname) {
                std::fprintf(
                    stderr, "  %s+0x%lx\n", info.dli_fname,
                    static_cast<unsigned long>(static_cast<char*>(frames.at[i]) - static_cast<char*>(info.dli_fbase)));
            }
        }
    }

    static void report(long long ms, const Frames& from, const Frames& to)
    {
        static std::mutex mutex;
        const std::lock_guard<std::mutex> lock(mutex);
        std::fprintf(stderr, "gap %lld ms\n", ms);
        print("from", from);
        print("to", to);
    }

    std::chrono::steady_clock::duration mThreshold;
};

// A run's line: "prepare-ms pack-ms shapes-ms maxrss-kB holes vertices".
void printFigures(double prepareMs, double packMs, double shapesMs, const PolygonSet& polygons)
{
    qsizetype holes = 0;
    qsizetype vertices = 0;
    for (const PolyShape& polyShape : polygons.polyShapes()) {
        const ShapeWithHoles shape = polyShape.shape();
        holes += shape.holeList().size();
        vertices += shape.polygon().size();
        for (const GPolygon& hole : shape.holeList())
            vertices += hole.size();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.1f %.1f %.1f %ld %lld %lld\n", prepareMs, packMs, shapesMs, long(usage.ru_maxrss), (long long)holes,
                (long long)vertices);
}

int runOne(const OverlapLayout& layout, int count, const IAbortCheck* abortCheck = nullptr, bool prepareOnly = false)
{
    const overlaplayouts::LayoutSet set = layout.set(count);
    const QSize textureSize(set.texturePixels, set.texturePixels);
    const TextureSet textures({TextureFileInfo(QStringLiteral("Albedo"), QStringLiteral("texture.png"), textureSize)});
    std::vector<std::unique_ptr<fakes::FakeList>> owner;
    PolygonsByTextureSet grouping;
    for (const QList<QPolygonF>& model : set.models) {
        owner.push_back(std::make_unique<fakes::FakeList>(model));
        grouping.addPolygonList(textures, owner.back().get());
    }
    QElapsedTimer timer;
    timer.start();
    grouping.mergePolygonsToShapes({}, abortCheck);
    const ShapesToPackList list(ShapesToPackTogether::buildBuckets(grouping));
    const double prepareMs = double(timer.nsecsElapsed()) / 1e6;
    const PolygonSetPtr polygons = grouping.polygonSet(textures);
    if (prepareOnly) {
        printFigures(prepareMs, 0, 0, *polygons);
        return 0;
    }

    // The pack phase in two parts: the shapes drawn, traced and simplified at the texture's size (which
    // the packer asks the set for, and the set keeps), then the packer's own work.
    timer.restart();
    for (int i = 0; i < polygons->shapeCount(); ++i)
        polygons->pixelShape(i, textureSize, abortCheck);
    const double shapesMs = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    ShapePacker packer(std::max(2048, 2 * set.texturePixels), kMeshDistance);
    packer.setAbortCheck(abortCheck);
    const QList<PackedTextureSet> sheets = packer.packShapes(PackerGroupsView(list));
    const double packMs = shapesMs + double(timer.nsecsElapsed()) / 1e6;
    printFigures(prepareMs, packMs, shapesMs, *polygons);
    return sheets.isEmpty() ? 1 : 0;
}

// The runs asked for: LAYOUT (at the sizes of defaultRuns, or its own) or LAYOUT:N, in order.
using Run = std::pair<const OverlapLayout*, int>;

QList<int> benchSizes(const OverlapLayout& layout)
{
    // The crossing strips also at 1,200: their holes grow fourfold from 600.
    const bool strips = std::strcmp(layout.name, "lattice") == 0 || std::strcmp(layout.name, "slanted-lattice") == 0;
    return strips ? QList<int>{150, 600, 1200, 2400} : layout.sizes;
}

std::optional<QList<Run>> runsAsked(const QStringList& names)
{
    QList<Run> runs;
    for (const QString& name : names) {
        const QString layoutName = name.section(QLatin1Char(':'), 0, 0);
        const OverlapLayout* layout = overlaplayouts::layoutNamed(layoutName.toUtf8().constData());
        if (!layout) {
            std::fprintf(stderr, "unknown layout %s\n", qPrintable(layoutName));
            return std::nullopt;
        }
        if (name.contains(QLatin1Char(':'))) {
            runs.append({layout, name.section(QLatin1Char(':'), 1).toInt()});
            continue;
        }
        for (const int size : benchSizes(*layout))
            runs.append({layout, size});
    }
    if (names.isEmpty()) {
        for (const OverlapLayout& layout : overlaplayouts::layouts()) {
            for (const int size : benchSizes(layout))
                runs.append({&layout, size});
        }
    }
    return runs;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 4 && args.at(0) == QLatin1String("--gaps")) {
        const std::optional<QList<Run>> run = runsAsked({args.at(2) + QLatin1Char(':') + args.at(3)});
        const GapReporter gaps(args.at(1).toInt());
        return run ? runOne(*run->first().first, run->first().second, &gaps) : 2;
    }
    if (args.size() == 3 && (args.at(0) == QLatin1String("--run") || args.at(0) == QLatin1String("--run-prepare"))) {
        const std::optional<QList<Run>> run = runsAsked({args.at(1) + QLatin1Char(':') + args.at(2)});
        return run ? runOne(*run->first().first, run->first().second, nullptr,
                            args.at(0) == QLatin1String("--run-prepare"))
                   : 2;
    }

    QStringList names = args;
    int timeoutSeconds = 900;
    if (names.size() >= 2 && names.at(0) == QLatin1String("--timeout")) {
        timeoutSeconds = names.at(1).toInt();
        names = names.mid(2);
    }
    const bool prepareOnly = !names.isEmpty() && names.at(0) == QLatin1String("--prepare");
    if (prepareOnly)
        names = names.mid(1);
    const std::optional<QList<Run>> runs = runsAsked(names);
    if (!runs)
        return 2;

    std::printf("%-16s %6s %11s %10s %10s %7s %5s %9s %8s %9s\n", "layout", "faces", "prepare ms", "pack ms",
                "shapes ms", "ratio", "step", "peak MB", "holes", "vertices");
    const OverlapLayout* previousLayout = nullptr;
    double previousMs = 0;
    int previousCount = 0;
    // Prepare milliseconds by layout and size, for the layouts set beside their "off-" forms.
    std::map<std::pair<QString, int>, double> prepared;
    for (const auto& [layout, count] : *runs) {
        if (layout != previousLayout)
            previousMs = 0;
        previousLayout = layout;
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {prepareOnly ? QStringLiteral("--run-prepare") : QStringLiteral("--run"),
                     QString::fromUtf8(layout->name), QString::number(count)});
        const bool finished = child.waitForFinished(timeoutSeconds * 1000);
        if (!finished) {
            child.kill();
            child.waitForFinished(-1);
        }
        const QStringList figures =
            QString::fromUtf8(child.readAllStandardOutput()).simplified().split(QLatin1Char(' '));
        if (!finished || child.exitCode() != 0 || figures.size() != 6) {
            std::printf("%-16s %6d %11s\n", layout->name, count, finished ? "failed" : "over");
            std::fflush(stdout);
            previousMs = 0;
            continue;
        }
        const double ms = figures.at(prepareOnly ? 0 : 1).toDouble();
        prepared[{QString::fromUtf8(layout->name), count}] = figures.at(0).toDouble();
        std::printf("%-16s %6d %11.1f %10.1f %10.1f %7.2f %5.1f %9.1f %8s %9s\n", layout->name, count,
                    figures.at(0).toDouble(), figures.at(1).toDouble(), figures.at(2).toDouble(),
                    previousMs > 0 ? ms / previousMs : 0.0, previousMs > 0 ? double(count) / previousCount : 0.0,
                    figures.at(3).toDouble() / 1024.0, qPrintable(figures.at(4)), qPrintable(figures.at(5)));
        std::fflush(stdout);
        previousMs = ms;
        previousCount = count;
    }
    for (const auto& [key, offMs] : prepared) {
        const auto& [name, count] = key;
        const auto beside = prepared.find({name.mid(4), count});
        if (prepareOnly && name.startsWith(QLatin1String("off-")) && beside != prepared.end() && offMs > 0)
            std::printf("prepare of %s at %d: %.2f times that of %s\n", qPrintable(beside->first.first), count,
                        beside->second / offMs, qPrintable(name));
    }
    return 0;
}
