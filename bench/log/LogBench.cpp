// Cost of log statements: one that the global mask turns off must stay at a test and a null pointer;
// one that a facility mask turns off pays the facility look-up; a written one pays formatting and I/O.
#include "qel_tools/core/GDebug.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

using namespace vx;

namespace {

void disabledByGlobalMask(benchmark::State& state)
{
    GDebug::mGlobalLogLevel = WARN | CRIT;
    int value = 0;
    for (auto _ : state) {
        GDebug(DEBG, "Bench/disabled") << "value" << ++value;
        benchmark::DoNotOptimize(value);
    }
    GDebug::mGlobalLogLevel = GLogServer::AllLevels;
}
BENCHMARK(disabledByGlobalMask);

void disabledByFacilityMask(benchmark::State& state)
{
    theLogServer()->setLogLevelForFacility("Bench/quiet", CRIT);
    int value = 0;
    for (auto _ : state) {
        GDebug(DEBG, "Bench/quiet/child") << "value" << ++value;
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(disabledByFacilityMask);

void writtenToFile(benchmark::State& state)
{
    QTemporaryDir dir;
    theLogServer()->setOutputFile(dir.filePath(QStringLiteral("bench.log")));
    int value = 0;
    for (auto _ : state)
        GDebug(WARN, "Bench/written") << "value" << ++value << QStringLiteral("text");
    theLogServer()->setOutputFile(dir.filePath(QStringLiteral("missing/bench.log")));
}
BENCHMARK(writtenToFile);

} // namespace

BENCHMARK_MAIN();
