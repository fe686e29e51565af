// Drawing run bench: the packing program on models that each have a drawing of their own as their
// texture, one whose cost hides in reuse (a text of 20,000 glyphs used 45,000 times, refused when its
// processor time is up). Prints the wall time of a run of one such model and of a run of COUNT, the
// most drawing programs alive at once in each, and then, for a run of COUNT stopped by SIGINT a while
// into its drawings, the time from the signal to the end of the program and the drawing programs left.
//
//   bench_drawing_run [COUNT [STOP_AFTER_MS [PACKING_PROGRAM]]]
//
// COUNT defaults to 8, STOP_AFTER_MS to 3000; PACKING_PROGRAM to the build's own, so that the figures
// of another build can be taken with the same bench.

#include "ChildProcesses.h"
#include "CostlyDrawings.h"
#include "IslandModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

#include <signal.h>

namespace {

constexpr QByteArrayView kDrawingProgramName = "vellumix3d-draw";

struct Outcome
{
    qint64 wallMs = 0;
    int mostAlive = 0;
    int exitCode = -1;
    qint64 stopMs = -1; // from SIGINT to the end, when stopped
    int left = 0;       // drawing programs still there after the end
    QByteArray last;    // the last line the program printed
};

// `count` models in folders of their own below `folder`, each with its own copy of the drawing.
QStringList writeModels(const QString& folder, int count, const QByteArray& drawing)
{
    QStringList models;
    for (int i = 0; i < count; ++i) {
        const QString own = folder + QStringLiteral("/m%1").arg(i);
        if (!QDir().mkpath(own))
            return {};
        // Each under a name of its own: a run saves every model in one folder.
        const QString model = own + QStringLiteral("/m%1.fbx").arg(i);
        const QString written = vxtest::writeIslandModel(own, 4, 0, drawing);
        if (written.isEmpty() || !QFile::rename(written, model))
            return {};
        models.append(model);
    }
    return models;
}

Outcome run(const QString& program, const QStringList& models, const QString& output, int stopAfterMs)
{
    QTemporaryDir temp;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), temp.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!environment.contains(QStringLiteral("VX_DRAW_PROGRAM")))
        environment.insert(QStringLiteral("VX_DRAW_PROGRAM"), QStringLiteral(VX_DRAWING_PROGRAM));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QDir(output).removeRecursively();
    QDir().mkpath(output);
    Outcome outcome;
    QSet<pid_t> seen;
    QByteArray printed;
    QElapsedTimer wall;
    wall.start();
    process.start(program, QStringList{QStringLiteral("-o"), output} + models);
    if (!process.waitForStarted())
        return outcome;
    QElapsedTimer sinceSignal;
    while (!process.waitForFinished(50)) {
        const QList<pid_t> alive = vxtest::childProcesses(pid_t(process.processId()),
                                                          kDrawingProgramName.toByteArray());
        outcome.mostAlive = std::max(outcome.mostAlive, int(alive.size()));
        for (const pid_t pid : alive)
            seen.insert(pid);
        printed += process.readAllStandardOutput();
        if (stopAfterMs >= 0 && !sinceSignal.isValid() && !alive.isEmpty() && wall.elapsed() >= stopAfterMs) {
            sinceSignal.start();
            ::kill(pid_t(process.processId()), SIGINT);
        }
    }
    outcome.wallMs = wall.elapsed();
    if (sinceSignal.isValid())
        outcome.stopMs = sinceSignal.elapsed();
    outcome.exitCode = process.exitCode();
    printed += process.readAllStandardOutput();
    outcome.last = printed.trimmed().split('\n').constLast().left(160);
    outcome.left = int(std::count_if(seen.cbegin(), seen.cend(), vxtest::processExists));
    return outcome;
}

void print(const char* what, int models, const Outcome& outcome)
{
    std::printf("%-8s %6d %9.2f %12d %6d %10lld %5d  %s\n", what, models, double(outcome.wallMs) / 1000.0,
                outcome.mostAlive, outcome.exitCode, static_cast<long long>(outcome.stopMs), outcome.left,
                outcome.last.constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const int count = arguments.size() > 1 ? arguments.at(1).toInt() : 8;
    const int stopAfter = arguments.size() > 2 ? arguments.at(2).toInt() : 3000;
    const QString program = arguments.size() > 3 ? arguments.at(3) : QStringLiteral(VX_PACKING_JOB);
    QByteArray glyphs;
    for (const vxtest::CostlyDrawing& drawing : vxtest::drawingsWhoseCostHidesInReuse()) {
        if (QByteArrayView(drawing.name) == "glyphs")
            glyphs = drawing.bytes;
    }
    QTemporaryDir folder;
    const QStringList models = writeModels(folder.path(), count, glyphs);
    if (count < 1 || models.size() != count) {
        std::fprintf(stderr, "cannot write the models\n");
        return 1;
    }
    const QString output = folder.filePath(QStringLiteral("out"));
    std::printf("%-8s %6s %9s %12s %6s %10s %5s\n", "run", "models", "wall (s)", "most at once", "exit", "stop (ms)",
                "left");
    const Outcome one = run(program, models.mid(0, 1), output, -1);
    print("one", 1, one);
    const Outcome all = run(program, models, output, -1);
    print("all", count, all);
    print("stopped", count, run(program, models, output, stopAfter));
    if (one.wallMs > 0)
        std::printf("all / one: %.2f\n", double(all.wallMs) / double(one.wallMs));
    return 0;
}
