// Scanning and watching a tree of 10,000 files in 200 folders, four levels deep.
#include "qel_tools/core/DirectoryScanner.h"
#include "qel_tools/core/FileWatcher.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace vx;

namespace {

// Builds the tree on the first call and hands the same one to later callers, so the benchmarks
// share one set of files. The static directory lasts until the program exits, when QTemporaryDir
// removes it.
const QTemporaryDir& tree()
{
    static QTemporaryDir dir;
    static const bool built = [] {
        for (int a = 0; a < 10; ++a) {
            for (int b = 0; b < 20; ++b) {
                const QString folder = dir.filePath(
                    QStringLiteral("l%1/m%2/n/o").arg(QString::number(a), QString::number(b)));
                QDir().mkpath(folder);
                for (int f = 0; f < 50; ++f) {
                    // Odd numbers become png and even ones txt (t3.png, t4.txt), so each folder
                    // holds 25 of either and the tree 5,000 png files.
                    QFile file(folder
                               + QStringLiteral("/t%1.%2").arg(QString::number(f),
                                                               f % 2 ? QStringLiteral("png") : QStringLiteral("txt")));
                    if (file.open(QIODevice::WriteOnly))
                        file.write("x");
                }
            }
        }
        return true;
    }();
    (void)built;
    return dir;
}

void scanAll(benchmark::State& state)
{
    // Fetched before the loop, so that creating the files is not timed.
    const QString root = tree().path();
    DirectoryScanner scanner;
    for (auto _ : state)
        benchmark::DoNotOptimize(scanner.fileInfoRecursive(root));
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(scanAll)->Unit(benchmark::kMillisecond);

void scanPngOnly(benchmark::State& state)
{
    const QString root = tree().path();
    DirectoryScanner scanner;
    scanner.setExtensions({QStringLiteral("png")});
    for (auto _ : state)
        benchmark::DoNotOptimize(scanner.findFilesRecursive(root));
    // Counts the files in the tree, not the 5,000 named png, so the rate compares directly with
    // scanAll.
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(scanPngOnly)->Unit(benchmark::kMillisecond);

void watcherRefreshUnchanged(benchmark::State& state)
{
    FileWatcher watcher;
    watcher.setWatchDirs({tree().path()});
    // One refresh before timing keeps first-time work out of the loop; nothing here alters the
    // tree afterwards, so the timed calls meet unchanged files.
    watcher.refresh();
    for (auto _ : state)
        watcher.refresh();
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(watcherRefreshUnchanged)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
