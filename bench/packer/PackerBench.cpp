// Packing bench on the shape sets of data/ (bench/shapes/*.shapes, merged UV islands in pixels of a
// 1024 x 1024 texture). See kUsage for what it does and prints.

#include "TestSupport.h"
#include "packer/PackerHelper.h"
#include "packer/ParallelMinkowski.h"
#include "packer/PlacementCheck.h"
#include "packer/PlacementSearch.h"
#include "packer/PolyPacker.h"
#include "packer/PolySprite.h"

#include "geometry/ClipperHelper.h"
#include "shapes/PolyShape.h"
#include "shapes/PolygonsToShapes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <cstdio>
#include <future>
#include <memory>

using namespace vx;

namespace {

constexpr int kDistance = 2;
constexpr int kSheetSize = 1024;
constexpr int kSquareSheetSize = 4096;
constexpr int kTextureSize = 1024;
constexpr qsizetype kWholeFileSquareLimit = 500;
// The program's vertex reduction level for packer input shapes.
constexpr int kReductionLevel = 10;

const char* const kUsage =
    "usage: packer_bench [--threads N[,N...]] [--out DIR] [--mode sheets|square|both] [--shapes traced|nearest]\n"
    "                    [FILE ...]\n"
    "\n"
    "Packs the shape sets (default: every *.shapes file of data/bench/shapes) with a distance of\n"
    "2 px and 90-degree turns, once per thread count (default: 1, 2 and all cores), and prints per set and\n"
    "thread count the seconds, seconds per 1000 shapes and the work done (Minkowski differences and their\n"
    "quads, block attempts and what each test left), whether the placements equal those of the first thread\n"
    "count, and the faults an independent check finds (overlaps, gaps below the distance, sheet edges); per\n"
    "set the peak resident memory of its runs (Linux).\n"
    "\n"
    "  sheets  sheets of at most 1024 x 1024 (power-of-two sizes), as many as needed: sheet sizes and\n"
    "          utilisation (island area / sheet area).\n"
    "  square  one 4096 x 4096 sheet per set with a square size constraint, and for a file of several sets\n"
    "          and at most 500 shapes also all of them together (\"all\"): square density, island area /\n"
    "          (larger side of the placed outlines' bounding box)^2.\n"
    "\n"
    "  --shapes traced   (default) every island is painted at the texture size and its mask traced, as the\n"
    "                    program makes its input shapes: an outline that covers every pixel the island\n"
    "                    touches, reduced by the program's vertex reduction (level 10).\n"
    "  --shapes nearest  the island's vertices rounded to the nearest pixel (the input of earlier figures).\n"
    "\n"
    "The faults count both the packed outlines and the decimal islands moved by the same placements, so an\n"
    "input outline that does not cover its island shows as islands closer than the distance.\n"
    "\n"
    "Every placed outline (sheet pixels) is written to DIR/<file>.<mode>.placed: \"S <sheet> <shape-index>\n"
    "<angle>\", then \"R n x y ...\" per ring.\n";

struct Island
{
    QString set;
    int index = 0;
    double area = 0.0; // from the decimal rings
    ShapeWithHoles shape;
    // The decimal rings in packing units: the outer ring with Clipper orientation true, holes false.
    ClipperLib::Paths original;
};

class IslandSprite : public PolySprite
{
public:
    explicit IslandSprite(const Island& island)
        : mIsland(island)
    {
    }
    ShapeList shapes() const override { return ShapeList(QList<ShapeWithHoles>{mIsland.shape}); }
    int extrude() const override { return 0; }
    QRect sourceRect() const override { return mIsland.shape.polygon().boundingRect().adjusted(0, 0, -1, -1); }
    const Island& island() const { return mIsland; }

private:
    Island mIsland;
};

double ringArea(const QList<QPointF>& ring)
{
    double a = 0.0;
    for (int i = 0; i < ring.size(); ++i) {
        const QPointF& p = ring.at(i);
        const QPointF& q = ring.at((i + 1) % ring.size());
        a += p.x() * q.y() - q.x() * p.y();
    }
    return a * 0.5;
}

GPolygon wholePixels(const QList<QPointF>& ring)
{
    GPolygon polygon;
    for (const QPointF& p : ring) {
        const QPoint q(int(std::round(p.x())), int(std::round(p.y())));
        if (polygon.isEmpty() || polygon.last() != q)
            polygon.append(q);
    }
    if (polygon.size() > 1 && polygon.first() == polygon.last())
        polygon.removeLast();
    // Rounding can fold a thin tip into a zero-width spike (a, b, a): it covers no pixel, and its tip
    // would count in the gap check although no packer keeps distance to an outline of no area.
    bool folded = true;
    while (folded && polygon.size() > 3) {
        folded = false;
        for (int i = 0; i < polygon.size() && polygon.size() > 3; ++i) {
            const int n = int(polygon.size());
            if (polygon.at((i + n - 1) % n) == polygon.at((i + 1) % n)) {
                // Drop the tip and one of the two equal neighbours.
                const int first = std::min(i, (i + 1) % n);
                const int second = std::max(i, (i + 1) % n);
                polygon.remove(second);
                polygon.remove(first);
                folded = true;
            }
        }
    }
    return polygon;
}

// A one-pixel box where rounding leaves no outline, as the input shapes do for shapes below a pixel.
GPolygon pixelBox(const QList<QPointF>& ring)
{
    double x = ring.isEmpty() ? 0 : ring.first().x();
    double y = ring.isEmpty() ? 0 : ring.first().y();
    for (const QPointF& p : ring) {
        x = std::min(x, p.x());
        y = std::min(y, p.y());
    }
    const int l = int(std::floor(x));
    const int t = int(std::floor(y));
    return GPolygon{QPoint(l, t), QPoint(l + 1, t), QPoint(l + 1, t + 1), QPoint(l, t + 1)};
}

// The island as the program's input shapes are made: painted on the texture, traced and reduced.
ShapeWithHoles tracedShape(const QList<QList<QPointF>>& rings)
{
    const double scale = double(PolygonsToShapes::integerScaleFactor()) / double(kTextureSize);
    const auto toGrid = [scale](const QList<QPointF>& ring) {
        GPolygon polygon;
        for (const QPointF& p : ring)
            polygon.append(QPoint(int(std::llround(p.x() * scale)), int(std::llround(p.y() * scale))));
        return polygon;
    };
    const int units = int(PolygonsToShapes::integerScaleFactor());
    QList<GPolygon> holes;
    for (int i = 1; i < rings.size(); ++i)
        holes.append(toGrid(rings.at(i)).makeCounterClockwise());
    const PolyShape shape(ShapeWithHoles(toGrid(rings.first()).makeClockwise(), holes, QSize(units, units)), {});
    return shape.pixelShape(QSize(kTextureSize, kTextureSize), kReductionLevel);
}

bool gTraced = true;

ClipperLib::Paths unitPaths(const QList<QList<QPointF>>& rings)
{
    const double unit = double(ClipperHelper::kPixelScale);
    ClipperLib::Paths paths;
    for (int r = 0; r < rings.size(); ++r) {
        ClipperLib::Path path;
        for (const QPointF& p : rings.at(r))
            path.push_back(ClipperLib::IntPoint(ClipperLib::cInt(std::llround(p.x() * unit)),
                                                ClipperLib::cInt(std::llround(p.y() * unit))));
        if (ClipperLib::Orientation(path) != (r == 0))
            ClipperLib::ReversePath(path);
        paths.push_back(path);
    }
    return paths;
}

// The island's decimal rings turned and moved as the placement moves its packed outline.
ClipperLib::Paths placedIsland(const PolyPacker::PlacedSprite& placed)
{
    ClipperLib::Paths turned;
    PackerHelper::rotatePaths(static_cast<const IslandSprite*>(placed.sprite())->island().original, placed.angle(),
                              turned);
    const ClipperLib::cInt unit = ClipperHelper::kPixelScale;
    ClipperHelper::translatePaths(turned,
                                  ClipperLib::IntPoint(placed.position().x() * unit, placed.position().y() * unit));
    return turned;
}

QList<Island> readIslands(const QString& fileName)
{
    QList<Island> islands;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(fileName));
        return islands;
    }
    QTextStream in(&file);
    QList<QList<QPointF>> rings;
    QString set;
    int ringCount = 0;
    auto finish = [&]() {
        if (rings.isEmpty())
            return;
        Island island;
        island.set = set;
        island.index = int(islands.size());
        island.area = std::abs(ringArea(rings.first()));
        for (int i = 1; i < rings.size(); ++i)
            island.area -= std::abs(ringArea(rings.at(i)));
        island.original = unitPaths(rings);
        if (gTraced) {
            island.shape = tracedShape(rings);
            islands.append(island);
            rings.clear();
            return;
        }
        GPolygon outer = wholePixels(rings.first()).makeClockwise();
        QList<GPolygon> holes;
        for (int i = 1; i < rings.size(); ++i)
            holes.append(wholePixels(rings.at(i)).makeCounterClockwise());
        if (!outer.isClockwise()) {
            outer = pixelBox(rings.first());
            holes.clear();
        }
        island.shape = ShapeWithHoles(outer, holes, QSize(kTextureSize, kTextureSize));
        islands.append(island);
        rings.clear();
    };
    while (!in.atEnd()) {
        const QStringList parts = in.readLine().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.isEmpty())
            continue;
        if (parts.first() == QLatin1String("S") && parts.size() >= 3) {
            finish();
            set = parts.at(1);
            ringCount = parts.at(2).toInt();
        } else if (parts.first() == QLatin1String("R") && parts.size() >= 2) {
            const int n = parts.at(1).toInt();
            if (n < 0 || parts.size() < 2 + 2 * n)
                continue;
            QList<QPointF> ring;
            for (int i = 0; i < n; ++i)
                ring.append(QPointF(parts.at(2 + 2 * i).toDouble(), parts.at(3 + 2 * i).toDouble()));
            if (rings.size() < ringCount)
                rings.append(ring);
        }
    }
    finish();
    return islands;
}

struct Sheet
{
    QSize size;
    QList<PolyPacker::PlacedSprite> placed;
};

struct Run
{
    QList<Sheet> sheets;
    double seconds = 0.0;
    int unplaced = 0;
    packer::MinkowskiWork work{0, 0, 0}; // Minkowski differences computed
    PlacementSearch::SearchCounts search{0, 0, 0, 0, 0};
};

void configure(PolyPacker& packer, bool square)
{
    packer.setSizeConstraints(square, !square, QSize(-1, -1), 1);
    packer.setAllowRotation(true);
    packer.setPaddings(kDistance, kDistance);
}

// Sheets of at most `size`: everything is offered to a sheet, what does not fit goes to the next one.
Run packSheets(const QList<const PolySprite*>& sprites, int size, bool square, int maxSheets)
{
    Run run;
    QElapsedTimer timer;
    timer.start();
    const packer::MinkowskiWork before = packer::MinkowskiDiffWork();
    const PlacementSearch::SearchCounts searchBefore = PlacementSearch::searchCounts();
    QList<const PolySprite*> pending = sprites;
    while (!pending.isEmpty() && run.sheets.size() < maxSheets) {
        PolyPacker packer;
        configure(packer, square);
        packer.addPolySprites(pending);
        packer.pack(size, size, false);
        if (packer.results().isEmpty())
            break;
        if (qEnvironmentVariableIsSet("VX_PACKER_STATS"))
            std::printf("    %s\n", qPrintable(packer.stats()));
        run.sheets.append(Sheet{packer.size(), packer.results()});
        pending = packer.unpackedSprites();
    }
    run.unplaced = int(pending.size());
    run.seconds = double(timer.nsecsElapsed()) * 1e-9;
    const packer::MinkowskiWork after = packer::MinkowskiDiffWork();
    run.work = {after.calls - before.calls, after.quads - before.quads, after.quadsSkipped - before.quadsSkipped};
    const PlacementSearch::SearchCounts searchAfter = PlacementSearch::searchCounts();
    run.search = {searchAfter.attempts - searchBefore.attempts, searchAfter.afterRaster - searchBefore.afterRaster,
                  searchAfter.afterDisk - searchBefore.afterDisk,
                  searchAfter.afterDeepPoints - searchBefore.afterDeepPoints,
                  searchAfter.emptyRegions - searchBefore.emptyRegions};
    return run;
}

// Runs on a thread of the global pool, as the packing job does, with the pool limited to `threads`.
Run packOnPool(const QList<const PolySprite*>& sprites, int size, bool square, int maxSheets, int threads)
{
    QThreadPool::globalInstance()->setMaxThreadCount(threads);
    // Waited for without QFuture: its wait runs a task not yet started on the waiting thread, and the
    // packer would then run beside the pool's threads instead of on one of them.
    std::promise<Run> done;
    std::future<Run> run = done.get_future();
    QThreadPool::globalInstance()->start([&]() {
        try {
            done.set_value(packSheets(sprites, size, square, maxSheets));
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    return run.get();
}

bool samePlacements(const Run& a, const Run& b)
{
    if (a.sheets.size() != b.sheets.size())
        return false;
    for (int s = 0; s < a.sheets.size(); ++s) {
        const Sheet& x = a.sheets.at(s);
        const Sheet& y = b.sheets.at(s);
        if (x.size != y.size || x.placed.size() != y.placed.size())
            return false;
        for (int i = 0; i < x.placed.size(); ++i) {
            if (x.placed.at(i).sprite() != y.placed.at(i).sprite()
                || x.placed.at(i).position() != y.placed.at(i).position()
                || x.placed.at(i).angle() != y.placed.at(i).angle())
                return false;
        }
    }
    return true;
}

// Faults of the packed outlines, then of the islands they stand for.
int checkRun(const Run& run)
{
    int faults = 0;
    for (const bool islands : {false, true}) {
        for (const Sheet& sheet : run.sheets) {
            QList<ClipperLib::Paths> outlines;
            for (const PolyPacker::PlacedSprite& placed : sheet.placed)
                outlines.append(islands ? placedIsland(placed) : PlacementCheck::placedOutline(placed));
            const QStringList found = PlacementCheck::findFaults(outlines, sheet.size, kDistance);
            for (int i = 0; i < std::min<int>(3, int(found.size())); ++i)
                std::printf("    FAULT%s: %s\n", islands ? " (islands)" : "", qPrintable(found.at(i)));
            faults += int(found.size());
        }
    }
    return faults;
}

void writePlacements(const Run& run, const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(fileName));
        return;
    }
    QTextStream out(&file);
    for (int s = 0; s < run.sheets.size(); ++s) {
        for (const PolyPacker::PlacedSprite& placed : run.sheets.at(s).placed) {
            const auto* sprite = static_cast<const IslandSprite*>(placed.sprite());
            const ClipperLib::Paths outline = PlacementCheck::placedOutline(placed);
            out << "S " << s << ' ' << sprite->island().index << ' ' << placed.angle() << '\n';
            for (const ClipperLib::Path& ring : outline) {
                out << "R " << ring.size();
                for (const ClipperLib::IntPoint& p : ring)
                    out << ' ' << p.X / ClipperHelper::kPixelScale << ' ' << p.Y / ClipperHelper::kPixelScale;
                out << '\n';
            }
        }
    }
}

double islandArea(const QList<const PolySprite*>& sprites)
{
    double area = 0.0;
    for (const PolySprite* sprite : sprites)
        area += static_cast<const IslandSprite*>(sprite)->island().area;
    return area;
}

// Larger side of the bounding box of all placed outlines on the first sheet, in pixels.
double placedSide(const Sheet& sheet)
{
    ClipperLib::Paths all;
    for (const PolyPacker::PlacedSprite& placed : sheet.placed) {
        const ClipperLib::Paths outline = PlacementCheck::placedOutline(placed);
        all.insert(all.end(), outline.begin(), outline.end());
    }
    const QRect box = ClipperHelper::AABB(all);
    return std::max(box.width(), box.height());
}

// One run per thread count, the first checked for faults and the others compared with it.
struct Result
{
    QList<Run> runs;
    QList<bool> identical;
    int faults = 0;
    double peakMegabytes = -1.0;
};

// Starts the process's peak resident size afresh (Linux), so that the next reading is the peak of what
// runs in between.
void resetPeakMemory()
{
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    if (file.open(QIODevice::WriteOnly))
        file.write("5");
}

// The peak resident size since the last reset, in megabytes, or -1 where it cannot be read.
double peakMemoryMegabytes()
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1.0;
    for (QByteArray line = file.readLine(); !line.isEmpty(); line = file.readLine()) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1.0;
}

QList<int> gThreadCounts;

Result measure(const QList<const PolySprite*>& sprites, int size, bool square, int maxSheets)
{
    Result result;
    resetPeakMemory();
    for (int threads : std::as_const(gThreadCounts)) {
        result.runs.append(packOnPool(sprites, size, square, maxSheets, threads));
        result.identical.append(samePlacements(result.runs.first(), result.runs.last()));
    }
    result.peakMegabytes = peakMemoryMegabytes();
    result.faults = checkRun(result.runs.first());
    return result;
}

void printTimes(const Result& result, qsizetype shapes)
{
    for (int i = 0; i < result.runs.size(); ++i) {
        const Run& run = result.runs.at(i);
        std::printf("    %d thread%s: %.2f s (%.2f s per 1000 shapes)%s; Minkowski differences %llu, quads %llu (%llu "
                    "left out); "
                    "block attempts %llu, after raster %llu, after disk %llu, regions %llu (%llu empty)\n",
                    gThreadCounts.at(i), gThreadCounts.at(i) == 1 ? "" : "s", run.seconds,
                    run.seconds * 1000.0 / double(shapes),
                    i == 0 ? "" : (result.identical.at(i) ? ", identical" : ", placements DIFFER"), run.work.calls,
                    run.work.quads, run.work.quadsSkipped, run.search.attempts, run.search.afterRaster,
                    run.search.afterDisk, run.search.afterDeepPoints, run.search.emptyRegions);
    }
    std::printf("    peak memory %.1f MB\n", result.peakMegabytes);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    gThreadCounts = {1, 2, QThread::idealThreadCount()};
    QString outDir = QDir::tempPath() + QStringLiteral("/packer_bench");
    QString mode = QStringLiteral("both");
    QStringList files;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--help") || args.at(i) == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (args.at(i) == QLatin1String("--threads") && i + 1 < args.size()) {
            gThreadCounts.clear();
            for (const QString& count : args.at(++i).split(QLatin1Char(','), Qt::SkipEmptyParts))
                gThreadCounts.append(std::max(1, count.toInt()));
        } else if (args.at(i) == QLatin1String("--out") && i + 1 < args.size()) {
            outDir = args.at(++i);
        } else if (args.at(i) == QLatin1String("--mode") && i + 1 < args.size()) {
            mode = args.at(++i);
        } else if (args.at(i) == QLatin1String("--shapes") && i + 1 < args.size()) {
            gTraced = args.at(++i) != QLatin1String("nearest");
        } else if (args.at(i).startsWith(QLatin1String("--"))) {
            std::fprintf(stderr, "unknown option %s\n\n%s", qPrintable(args.at(i)), kUsage);
            return 2;
        } else {
            files.append(args.at(i));
        }
    }
    if (gThreadCounts.isEmpty())
        gThreadCounts = {QThread::idealThreadCount()};
    if (files.isEmpty()) {
        const QDir dir(vxtest::dataPath(QStringLiteral("bench/shapes")));
        for (const QString& name : dir.entryList({QStringLiteral("*.shapes")}, QDir::Files, QDir::Name))
            files.append(dir.filePath(name));
        if (files.isEmpty()) {
            std::fprintf(stderr, "no *.shapes files in %s\n", qPrintable(dir.path()));
            return 2;
        }
    }
    for (const QString& fileName : std::as_const(files)) {
        if (!QFileInfo(fileName).isFile() || !QFile(fileName).open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(fileName));
            return 2;
        }
    }
    QDir().mkpath(outDir);
    QStringList counts;
    for (int threads : std::as_const(gThreadCounts))
        counts.append(QString::number(threads));
    std::printf("cores: %d, threads: %s, distance %d px, shapes %s, placements in %s\n", QThread::idealThreadCount(),
                qPrintable(counts.join(QLatin1Char(','))), kDistance, gTraced ? "traced" : "nearest",
                qPrintable(outDir));

    for (const QString& fileName : std::as_const(files)) {
        const QList<Island> islands = readIslands(fileName);
        std::vector<std::unique_ptr<IslandSprite>> owned;
        QList<const PolySprite*> sprites;
        QMap<QString, QList<const PolySprite*>> bySet;
        QStringList setOrder;
        int vertices = 0;
        for (const Island& island : islands) {
            owned.push_back(std::make_unique<IslandSprite>(island));
            sprites.append(owned.back().get());
            if (!bySet.contains(island.set))
                setOrder.append(island.set);
            bySet[island.set].append(owned.back().get());
            vertices += int(island.shape.polygon().size());
            for (const GPolygon& hole : island.shape.holeList())
                vertices += int(hole.size());
        }
        const QString base = QFileInfo(fileName).completeBaseName();
        std::printf("\n%s: %lld shapes, %lld sets, island area %.0f px^2, %d outline vertices\n", qPrintable(base),
                    qint64(islands.size()), qint64(setOrder.size()), islandArea(sprites), vertices);

        if (mode != QLatin1String("square")) {
            const Result r = measure(sprites, kSheetSize, false, 64);
            const Run& first = r.runs.first();
            std::printf("  sheets: %lld (unplaced %d)", qint64(first.sheets.size()), first.unplaced);
            for (const Sheet& sheet : first.sheets) {
                double area = 0.0;
                for (const PolyPacker::PlacedSprite& placed : sheet.placed)
                    area += static_cast<const IslandSprite*>(placed.sprite())->island().area;
                std::printf(" | %dx%d %lld shapes util %.3f", sheet.size.width(), sheet.size.height(),
                            qint64(sheet.placed.size()), area / (double(sheet.size.width()) * sheet.size.height()));
            }
            std::printf("; faults: %d\n", r.faults);
            printTimes(r, islands.size());
            writePlacements(first, outDir + QLatin1Char('/') + base + QStringLiteral(".sheets.placed"));
            std::fflush(stdout);
        }
        if (mode != QLatin1String("sheets")) {
            // A file of several sets is also measured as a whole, where that stays quick.
            QStringList squares = setOrder;
            if (setOrder.size() > 1 && islands.size() <= kWholeFileSquareLimit) {
                squares.append(QStringLiteral("all"));
                bySet[QStringLiteral("all")] = sprites;
            }
            for (const QString& set : std::as_const(squares)) {
                const QList<const PolySprite*>& setSprites = bySet[set];
                const Result r = measure(setSprites, kSquareSheetSize, true, 1);
                const Run& first = r.runs.first();
                if (first.sheets.isEmpty() || first.unplaced > 0) {
                    std::printf("  square %s: %d shapes unplaced\n", qPrintable(set), first.unplaced);
                    continue;
                }
                const double side = placedSide(first.sheets.first());
                std::printf("  square %s: %lld shapes, side %.0f px, density %.3f; faults: %d\n", qPrintable(set),
                            qint64(setSprites.size()), side, islandArea(setSprites) / (side * side), r.faults);
                printTimes(r, setSprites.size());
                writePlacements(first, outDir + QLatin1Char('/') + base + QLatin1Char('.') + set
                                           + QStringLiteral(".square.placed"));
                std::fflush(stdout);
            }
        }
        std::fflush(stdout);
    }
    return 0;
}
