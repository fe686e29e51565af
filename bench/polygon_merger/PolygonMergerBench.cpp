// Merging the UV triangles of real and generated texture sets (data/bench/uv/*.tri) into shapes at
// 1024 px per texture side, as shape extraction does before packing.
//
//   polygon_merger_bench [--reference] [benchmark options]
//
// The data folder is the tests' (vxtest::dataDir: data/ in the source tree,
// or the environment variable VX_DATA_DIR).
// Every set is one benchmark; its counters give the shape count, hole count and covered area in square
// pixels. --reference first prints, for each set, the area and time of one Clipper union over the same
// polygons the merger unites (every face plus the placeholders of collapsed faces): the figure the
// merger's area is checked against.
#include "TestSupport.h"
#include "geometry/ClipperHelper.h"
#include "geometry/PolyMerger.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <cstring>

using namespace vx;

namespace {

constexpr int kGridUnits = 1 << 20; // merge grid units per texture side
constexpr int kTexturePixels = 1024;
constexpr int kPixelSize = kGridUnits / kTexturePixels;

struct UvSet
{
    QString name;
    QList<GPolygon> polygons;
};

int toGrid(double value)
{
    return toCoordinate(value * kGridUnits);
}

// "SET name" starts a set; "T u1 v1 u2 v2 u3 v3" is one triangle in file UV coordinates (v up).
QList<UvSet> readSets(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return {};
    }
    QList<UvSet> sets;
    QTextStream in(&file);
    QString line;
    while (in.readLineInto(&line)) {
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() == 2 && fields[0] == QLatin1String("SET")) {
            sets.append({QFileInfo(path).completeBaseName() + QLatin1Char('/') + fields[1], {}});
        } else if (fields.size() == 7 && fields[0] == QLatin1String("T") && !sets.isEmpty()) {
            GPolygon triangle;
            for (int i = 0; i < 3; ++i)
                triangle.append(
                    QPoint(toGrid(fields[1 + 2 * i].toDouble()), toGrid(1.0 - fields[2 + 2 * i].toDouble())));
            sets.last().polygons.append(triangle.makeClockwise());
        }
    }
    return sets;
}

QList<UvSet> allSets()
{
    QList<UvSet> sets;
    const QDir dir(vxtest::dataPath(QStringLiteral("bench/uv")));
    for (const QString& name : dir.entryList({QStringLiteral("*.tri")}, QDir::Files, QDir::Name))
        sets += readSets(dir.filePath(name));
    return sets;
}

double squarePixels(qint64 areaTimes2)
{
    return double(areaTimes2) * 0.5 / (double(kPixelSize) * kPixelSize);
}

void mergeSet(benchmark::State& state, const UvSet* set)
{
    ShapeList shapes;
    for (auto _ : state) {
        shapes = PolyMerger::run(set->polygons, kPixelSize);
        benchmark::DoNotOptimize(shapes);
    }
    qint64 areaTimes2 = 0;
    qsizetype holes = 0;
    for (const ShapeWithHoles& shape : shapes) {
        areaTimes2 += shape.areaTimes2();
        holes += shape.holeList().size();
    }
    state.counters["triangles"] = double(set->polygons.size());
    state.counters["shapes"] = double(shapes.size());
    state.counters["holes"] = double(holes);
    state.counters["area_px2"] = squarePixels(areaTimes2);
}

qint64 unionAreaTimes2(const QList<GPolygon>& polygons)
{
    ClipperLib::Paths paths;
    ClipperHelper::polygonList2Paths(polygons, paths, 1);
    ClipperLib::SimplifyPolygons(paths, ClipperLib::pftPositive);
    qint64 area = 0;
    for (const ClipperLib::Path& path : paths)
        area += qint64(ClipperLib::Area(path) * 2);
    return area;
}

void printReference(const QList<UvSet>& sets)
{
    std::printf("%-36s %12s %12s %14s %10s\n", "set (one union over all)", "faces px2", "+placeh. px2", "merger px2",
                "union ms");
    for (const UvSet& set : sets) {
        const QList<GPolygon> placeholders = PolyMerger::placeholdersForCollapsedPolygons(set.polygons, kPixelSize);
        const QList<GPolygon> faces = ClipperHelper::removeSelfIntersections(set.polygons);
        const qint64 facesOnly = unionAreaTimes2(faces);
        QElapsedTimer timer;
        timer.start();
        const qint64 withPlaceholders = unionAreaTimes2(faces + placeholders);
        const qint64 elapsed = timer.elapsed();
        qint64 merged = 0;
        for (const ShapeWithHoles& shape : PolyMerger::run(set.polygons, kPixelSize))
            merged += shape.areaTimes2();
        std::printf("%-36s %12.1f %12.1f %14.1f %10lld\n", qPrintable(set.name), squarePixels(facesOnly),
                    squarePixels(withPlaceholders), squarePixels(merged), elapsed);
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char** argv)
{
    bool reference = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--reference") == 0)
            reference = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;

    static const QList<UvSet> sets = allSets();
    if (sets.isEmpty()) {
        std::fprintf(stderr, "no UV sets found; set VX_DATA_DIR to the data folder\n");
        return 1;
    }
    if (reference)
        printReference(sets);

    for (const UvSet& set : sets)
        benchmark::RegisterBenchmark(qPrintable(QStringLiteral("merge/") + set.name), mergeSet, &set)
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
