// Stacked merge bench: the work of the packing program's prepare phase ("phases (s)", second figure)
// for models whose faces all lie on one area of one texture, against the same polygons with a texture
// each. The prepare phase merges the UV polygons of every texture set with PolygonsToShapes::merge (at
// the grid units per texel of the set's texture) and then groups the sets into buckets, which costs
// next to nothing; this bench calls merge on polygon lists built as the FBX loader builds them (one list
// per model and material, UV points as (u, 1 - v), a face written `0 1 2 0 2 3` kept as its six corners).
//
//   stacked_merge_bench [N ...]      polygon counts (default: 150 600 2400)
//
// Layouts, all faces on the same square of the texture:
//   faces     one model, N faces `0 1 2 0 2 3`, 256 px texture
//   models    N models of one such face, 256 px texture
//   tiny      N models of one such face, 8 px texture
//   stacked   one model, N triangles on top of each other, 256 px texture
//   pairs     N / 2 models of two triangles forming the square, 256 px texture
// Each layout runs once on one texture (all polygons in one merge) and once as its control, every model
// (or every face of the single model) with a texture of its own (one merge per texture). Prints the
// milliseconds of each and, from the second count on, the ratio to the previous count.

#include "../common/BenchCounts.h"
#include "SceneFakes.h"
#include "shapes/PolygonsToShapes.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <memory>
#include <vector>

using namespace vx;

namespace {

const QPointF kCorners[4] = {{0.25, 0.25}, {0.75, 0.25}, {0.75, 0.75}, {0.25, 0.75}};

QPolygonF face(std::initializer_list<int> indices)
{
    QPolygonF polygon;
    for (const int index : indices)
        polygon.append(kCorners[index]);
    return polygon;
}

struct Layout
{
    const char* name;
    int texturePixels;
    // The models of a layout at N polygons, each a list of faces.
    QList<QList<QPolygonF>> (*models)(int count);
};

QList<QList<QPolygonF>> oneModel(const QPolygonF& polygon, int count)
{
    return {QList<QPolygonF>(count, polygon)};
}

QList<QList<QPolygonF>> manyModels(const QList<QPolygonF>& model, int count)
{
    return QList<QList<QPolygonF>>(count / model.size(), model);
}

const Layout kLayouts[] = {
    {"faces", 256,
     [](int n) {
         return oneModel(face({0, 1, 2, 0, 2, 3}), n);
     }},
    {"models", 256,
     [](int n) {
         return manyModels({face({0, 1, 2, 0, 2, 3})}, n);
     }},
    {"tiny", 8,
     [](int n) {
         return manyModels({face({0, 1, 2, 0, 2, 3})}, n);
     }},
    {"stacked", 256,
     [](int n) {
         return oneModel(face({0, 1, 2}), n);
     }},
    {"pairs", 256,
     [](int n) {
         return manyModels({face({0, 1, 2}), face({0, 2, 3})}, n);
     }},
};

// One texture set: merged as PolygonSet::mergePolygonsToShapes does it.
void mergeSet(const QList<QList<QPolygonF>>& models, int texturePixels)
{
    std::vector<std::unique_ptr<fakes::FakeList>> owner;
    QList<PolygonList*> lists;
    for (const QList<QPolygonF>& model : models) {
        owner.push_back(std::make_unique<fakes::FakeList>(model));
        lists.append(owner.back().get());
    }
    const int pixelSize = int(PolygonsToShapes::integerScaleFactor() / uint64_t(texturePixels));
    PolygonsToShapes().merge(lists, pixelSize);
}

double shared(const Layout& layout, int count)
{
    const QList<QList<QPolygonF>> models = layout.models(count);
    QElapsedTimer timer;
    timer.start();
    mergeSet(models, layout.texturePixels);
    return double(timer.nsecsElapsed()) / 1e6;
}

double control(const Layout& layout, int count)
{
    QList<QList<QPolygonF>> models = layout.models(count);
    // A texture for each model, or for each face of a single model.
    if (models.size() == 1) {
        const QList<QPolygonF> faces = models.takeFirst();
        for (const QPolygonF& polygon : faces)
            models.append({polygon});
    }
    QElapsedTimer timer;
    timer.start();
    for (const QList<QPolygonF>& model : std::as_const(models))
        mergeSet({model}, layout.texturePixels);
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QList<int> counts = benchcounts::modelCounts(argc, argv, {150, 600, 2400});
    std::printf("%-8s %8s %12s %7s %12s %7s\n", "layout", "polygons", "one tex ms", "ratio", "own tex ms", "ratio");
    for (const Layout& layout : kLayouts) {
        double previousShared = 0;
        double previousControl = 0;
        for (const int count : counts) {
            const double sharedMs = shared(layout, count);
            const double controlMs = control(layout, count);
            std::printf("%-8s %8d %12.1f %7.2f %12.1f %7.2f\n", layout.name, count, sharedMs,
                        previousShared > 0 ? sharedMs / previousShared : 0.0, controlMs,
                        previousControl > 0 ? controlMs / previousControl : 0.0);
            std::fflush(stdout);
            previousShared = sharedMs;
            previousControl = controlMs;
        }
    }
    return 0;
}
