/*
 * Times a search for a texture file name that is not expected to exist, once for a model path in
 * the root folder and once for one in the home folder. Both cases go through one helper, which
 * builds the project and model before the loop, so that only the search is timed.
 */
#include "model/project/Project.h"
#include "model/project/TextureFileMapping.h"
#include "model/scene/GraphicsModelFile.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>

using namespace vx;

namespace {

// The model file need not exist: the search only looks at the folders around its path.
void searchAbsentFile(benchmark::State& state, const QString& modelPath)
{
    Project project;
    GraphicsModelFile model(&project);
    model.filenameProp()->setValueWithoutUndoAndAnnounceChange(GFileName(modelPath));
    for (auto _ : state) {
        const QString found = project.textureFiles()->searchMissingFileInDefaultLocations(
            &model, QStringLiteral("no-such-texture-3f9a.png"));
        // Keeps the compiler from dropping a result that nothing else uses.
        benchmark::DoNotOptimize(found);
    }
}

void BM_SearchFromRoot(benchmark::State& state)
{
    searchAbsentFile(state, QStringLiteral("/model.fbx"));
}

void BM_SearchFromHome(benchmark::State& state)
{
    searchAbsentFile(state, QDir::homePath() + QStringLiteral("/model.fbx"));
}

} // namespace

BENCHMARK(BM_SearchFromRoot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchFromHome)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
