// Shape extraction as the packing job runs it, stage by stage, on every set of data/bench/uv/*.tri
// at 1024 and 4096 px per texture side, and on the texture sets (polygon lists by material) of the
// largest FBX fixtures at 1024 and 4096 px.
//
//   shape_extraction_bench [fixture count, default 3]
//
// The data folder is the tests' (vxtest::dataDir: data/ in the source tree,
// or the environment variable VX_DATA_DIR). Columns: polygons, merged shapes, then milliseconds for merge
// (PolygonsToShapes::merge), paint (drawMask, again stroked where a shape traced apart), trace (OutlineTracer) and
// simplify (ShapeOptimizer at level 10), and the vertices of the resulting pixel shapes.
#include "TestSupport.h"
#include "shapes/PolygonsToShapes.h"

#include "geometry/OutlineTracer.h"
#include "geometry/ShapeOptimizer.h"
#include "geometry/ShapePlacement.h"
#include "model/project/Project.h"
#include "model/scene/GraphicsModelFile.h"
#include "model/scene/Mesh.h"
#include "model/scene/PolygonList.h"
#include "model/scene/Scene.h"
#include "qel_tools/core/Error.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace vx;

namespace {

// UV polygons held in memory, as a mesh would give them.
class MemoryList : public PolygonList
{
public:
    MemoryList()
        : PolygonList(static_cast<SceneNode*>(nullptr))
    {
    }
    QString namePath() const override { return QString(); }
    QList<QPolygonF> polygons() const override { return mPolygons; }
    Material* material() const override { return nullptr; }
    QString uvSet() const override { return QString(); }
    void updatePolygon(int, const ShapePlacement&) override { }
    QList<QPolygonF> mPolygons;
};

struct BenchSet
{
    QString name;
    QList<PolygonList*> lists;
};

using vxtest::dataDir;

// "SET name" starts a set; "T u1 v1 u2 v2 u3 v3" is one triangle in file UV coordinates (v up).
void readTriFile(const QString& path, std::vector<std::unique_ptr<MemoryList>>& owner, QList<BenchSet>& sets)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return;
    }
    QTextStream in(&file);
    QString line;
    MemoryList* current = nullptr;
    while (in.readLineInto(&line)) {
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() == 2 && fields[0] == QLatin1String("SET")) {
            owner.push_back(std::make_unique<MemoryList>());
            current = owner.back().get();
            sets.append({QFileInfo(path).completeBaseName() + QLatin1Char('/') + fields[1], {current}});
        } else if (fields.size() == 7 && fields[0] == QLatin1String("T") && current) {
            QPolygonF triangle;
            for (int i = 0; i < 3; ++i)
                triangle.append(QPointF(fields[1 + 2 * i].toDouble(), 1.0 - fields[2 + 2 * i].toDouble()));
            current->mPolygons.append(triangle);
        }
    }
}

void runSet(const BenchSet& set, int pixels)
{
    const QSize size(pixels, pixels);
    int polygons = 0;
    for (PolygonList* list : set.lists)
        polygons += int(list->polygons().size());

    QElapsedTimer timer;
    timer.start();
    PolygonsToShapes merger;
    const QList<PolyShape> shapes = merger.merge(set.lists,
                                                 int(PolygonsToShapes::integerScaleFactor() / unsigned(pixels)));
    const double mergeMs = timer.nsecsElapsed() / 1e6;

    double paintMs = 0;
    double traceMs = 0;
    double simplifyMs = 0;
    long long vertices = 0;
    int restroked = 0;
    for (const PolyShape& shape : shapes) {
        QRect rect;
        timer.restart();
        QImage mask = shape.drawMask(size, false, rect);
        paintMs += timer.nsecsElapsed() / 1e6;
        if (mask.isNull())
            continue;
        timer.restart();
        QList<ShapeWithHoles> traced = OutlineTracer().trace(mask, 0, 0);
        traceMs += timer.nsecsElapsed() / 1e6;
        if (traced.size() > 1) {
            ++restroked;
            timer.restart();
            mask = shape.drawMask(size, true, rect);
            paintMs += timer.nsecsElapsed() / 1e6;
            timer.restart();
            traced = OutlineTracer().trace(mask, 0, 0);
            traceMs += timer.nsecsElapsed() / 1e6;
        }
        timer.restart();
        ShapeOptimizer optimizer{ShapeList(traced)};
        optimizer.reduceAndMerge(10);
        const ShapeList optimized = optimizer.optimizedShapes();
        simplifyMs += timer.nsecsElapsed() / 1e6;
        vertices += optimized.vertexCount();
    }
    std::printf("%-44s %5d %8d %7d %9.1f %9.1f %9.1f %9.1f %9lld %6d\n", qPrintable(set.name), pixels, polygons,
                int(shapes.size()), mergeMs, paintMs, traceMs, simplifyMs, vertices, restroked);
    std::fflush(stdout);
}

QStringList largestFixtures(int count)
{
    QList<std::pair<qint64, QString>> files;
    QDirIterator it(dataDir() + QStringLiteral("/fixtures/fbx"), {QStringLiteral("*.fbx")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.append({QFileInfo(path).size(), path});
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList result;
    for (int i = 0; i < count && i < files.size(); ++i)
        result.append(files.at(i).second);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int fixtureCount = argc > 1 ? std::max(0, atoi(argv[1])) : 3;

    std::vector<std::unique_ptr<MemoryList>> owner;
    QList<BenchSet> sets;
    const QDir dir(dataDir() + QStringLiteral("/bench/uv"));
    for (const QString& name : dir.entryList({QStringLiteral("*.tri")}, QDir::Files, QDir::Name))
        readTriFile(dir.filePath(name), owner, sets);
    if (sets.isEmpty()) {
        std::fprintf(stderr, "no UV sets found; set VX_DATA_DIR to the data folder\n");
        return 1;
    }

    Project project;
    std::vector<std::unique_ptr<GraphicsModelFile>> files;
    for (const QString& path : largestFixtures(fixtureCount)) {
        files.push_back(std::make_unique<GraphicsModelFile>(&project));
        if (!files.back()->load(path) || !files.back()->scene())
            continue;
        // One set per material, numbered in the order the file first uses them, so that a set keeps its
        // name from run to run.
        QList<Material*> materials;
        QHash<Material*, QList<PolygonList*>> byMaterial;
        for (Mesh* mesh : files.back()->scene()->meshes()) {
            for (PolygonList* list : mesh->polygonLists()) {
                if (list->usesTiling())
                    continue;
                QList<PolygonList*>& lists = byMaterial[list->material()];
                if (lists.isEmpty())
                    materials.append(list->material());
                lists.append(list);
            }
        }
        for (qsizetype index = 0; index < materials.size(); ++index) {
            sets.append({QFileInfo(path).completeBaseName() + QStringLiteral(":") + QString::number(index),
                         byMaterial.value(materials.at(index))});
        }
    }

    std::printf("%-44s %5s %8s %7s %9s %9s %9s %9s %9s %6s\n", "set", "px", "polygons", "shapes", "merge ms",
                "paint ms", "trace ms", "simpl. ms", "vertices", "split");
    for (int pixels : {1024, 4096}) {
        for (const BenchSet& set : sets) {
            try {
                runSet(set, pixels);
            } catch (const Error& error) {
                std::printf("%-44s %5d failed: %s\n", qPrintable(set.name), pixels, qPrintable(error.toString()));
            }
        }
    }
    return 0;
}
