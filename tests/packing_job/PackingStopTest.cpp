// The packing program as a user runs it, in a child process: stopped by SIGINT or SIGTERM in each
// phase, or failing on a full disk, it leaves an earlier output in its folder byte for byte as it was
// and no staging folder or temporary file anywhere; a stop takes effect soon in every phase, also on
// a model of many islands whose merge and packing set-up take seconds.
#include "ChildProcesses.h"
#include "CostlyDrawings.h"
#include "IslandModel.h"
#include "LargeModel.h"
#include "PolygonModel.h"
#include "TestSupport.h"
#include "qel_tools/image/DrawingProcess.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QPointF>
#include <QPolygonF>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <vector>

namespace {

using vxtest::signalOwnRun;

// Every fixture model: a run long enough to be stopped in each phase.
QStringList allModels()
{
    QStringList models;
    QDirIterator it(vxtest::fixturePath(QString()), {QStringLiteral("*.fbx"), QStringLiteral("*.FBX")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        models.append(it.next());
    models.sort();
    return models;
}

// Every entry below a folder (hidden ones included), files with their bytes.
QHash<QString, QByteArray> snapshot(const QString& folder)
{
    return vxtest::folderSnapshot(folder);
}

class PackingStop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mTemp.isValid() && mRuntime.isValid());
        // The earlier output that every later run must leave as it is.
        QProcess earlier;
        start(earlier, 0);
        ASSERT_TRUE(earlier.waitForFinished(120000));
        ASSERT_EQ(earlier.exitCode(), 0) << earlier.readAllStandardError().toStdString();
        mEarlier = snapshot(output());
        ASSERT_FALSE(mEarlier.isEmpty());
    }

    QString output() const { return mOutput.path(); }

    // The models every run of the test packs; every fixture unless a test says otherwise.
    virtual QStringList models() const { return allModels(); }
    // Options every run of the test is given before the models.
    virtual QStringList options() const { return {}; }

    // The program's environment: its own temporary folder and runtime folder, no display.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), mTemp.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), mRuntime.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return environment;
    }

    // Starts the program on the models into the output folder, with its own temporary folder; with a
    // file size limit (bytes) writes past it fail as on a full disk. `ignored` lists signals the
    // program's parent ignores, as nohup ignores SIGHUP.
    void start(QProcess& process, long fileSizeLimit, const QString& outputFolder = QString(),
               std::vector<int> ignored = {})
    {
        process.setProcessEnvironment(environment());
        process.setProcessChannelMode(QProcess::SeparateChannels);
        if (fileSizeLimit > 0 || !ignored.empty() || mOneProcessor) {
            process.setChildProcessModifier([fileSizeLimit, ignored, oneProcessor = mOneProcessor] {
                if (oneProcessor)
                    vxtest::bindToOneProcessor();
                for (const int signal : ignored)
                    std::signal(signal, SIG_IGN);
                if (fileSizeLimit <= 0)
                    return;
                // Ignored, SIGXFSZ lets the write fail with EFBIG instead of ending the process.
                std::signal(SIGXFSZ, SIG_IGN);
                rlimit limit{};
                ::getrlimit(RLIMIT_FSIZE, &limit);
                limit.rlim_cur = rlim_t(fileSizeLimit);
                ::setrlimit(RLIMIT_FSIZE, &limit);
            });
        }
        QStringList arguments = {QStringLiteral("-o"), outputFolder.isEmpty() ? output() : outputFolder};
        arguments += options();
        arguments += models();
        process.start(QStringLiteral(VX_PACKING_JOB), arguments);
        ASSERT_TRUE(process.waitForStarted());
    }

    // Nothing of an unfinished run is left: the output as it was, no temporary files.
    void expectNothingLeft(const std::string& what)
    {
        EXPECT_TRUE(snapshot(output()) == mEarlier) << what;
        EXPECT_TRUE(snapshot(mTemp.path()).isEmpty())
            << what << ": " << snapshot(mTemp.path()).keys().join(QLatin1Char(' ')).toStdString();
    }

    // Sends the signal once the program has printed the phase's text and gone on for `into` ms; the
    // exit code and the processor time the program took from the signal to its end (-1 when it could
    // not be seen), which a busy machine does not stretch as it does the wall time. With `within`, the
    // text that shows the phase is over; where it came before the signal, mMissedThePhase says so, and
    // the signal goes at once, while the run still works on, rather than after `into` ms, by which time
    // a run that went faster than the one that aimed the signal may have written its output.
    std::pair<int, qint64> stopAfter(const char* phase, int signal, const std::string& what, int into = 0,
                                     const char* within = nullptr)
    {
        QProcess process;
        start(process, 0);
        QByteArray printed;
        while (!printed.contains(phase) && process.state() == QProcess::Running) {
            process.waitForReadyRead(1000);
            printed += process.readAllStandardOutput();
        }
        EXPECT_TRUE(printed.contains(phase)) << what << "\n" << printed.right(300).toStdString();
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < into && process.state() == QProcess::Running
               && !(within && printed.contains(within))) {
            process.waitForReadyRead(int(std::max<qint64>(1, into - waited.elapsed())));
            printed += process.readAllStandardOutput();
        }
        if (within) {
            printed += process.readAllStandardOutput();
            mMissedThePhase = printed.contains(within);
        }
        const pid_t pid = pid_t(process.processId());
        const qint64 atSignal = pid > 0 ? vxtest::processorMilliseconds(pid) : -1;
        EXPECT_TRUE(signalOwnRun(process, signal)) << what << ": the run ended before the signal";
        // Looked at every few milliseconds, the last time seen is the program's whole time within one look.
        qint64 atEnd = atSignal;
        QElapsedTimer hangGuard;
        hangGuard.start();
        while (!process.waitForFinished(2) && hangGuard.elapsed() < 600000) {
            const qint64 now = vxtest::processorMilliseconds(pid);
            if (now >= 0)
                atEnd = now;
        }
        EXPECT_EQ(process.state(), QProcess::NotRunning) << what;
        printed += process.readAllStandardOutput();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << what;
        EXPECT_FALSE(printed.contains("Done!")) << what;
        return {process.exitCode(), atSignal >= 0 ? atEnd - atSignal : -1};
    }

    QTemporaryDir mOutput;
    QTemporaryDir mTemp;
    QTemporaryDir mRuntime;
    QHash<QString, QByteArray> mEarlier;
    // Runs started from now on are bound to one processor.
    bool mOneProcessor = false;
    // The last stopAfter given a `within` sent its signal once the phase was over.
    bool mMissedThePhase = false;
};

TEST_F(PackingStop, StoppedBySignalInAnyPhaseLeavesTheEarlierOutputAsItWas)
{
    const struct
    {
        int signal;
        const char* phase; // the progress text after which the signal is sent
    } cases[] = {{SIGINT, "Loading 3D model files"},
                 {SIGTERM, "Loading 3D model files"},
                 {SIGINT, "Analysing polygon meshes"},
                 {SIGTERM, "Analysing polygon meshes"},
                 {SIGINT, "Packing shape"},
                 {SIGTERM, "Packing shape"},
                 {SIGINT, "Exporting textures"},
                 {SIGTERM, "Exporting textures"},
                 {SIGHUP, "Loading 3D model files"},
                 {SIGHUP, "Exporting textures"}};
    for (const auto& c : cases) {
        const std::string what = std::string(c.phase) + " SIG" + sigabbrev_np(c.signal);
        EXPECT_EQ(stopAfter(c.phase, c.signal, what).first, 128 + c.signal) << what;
        expectNothingLeft(what);
    }
}

// Waits until the run's temporary folder holds a medium it extracted from a model; false when the run
// ends first.
bool waitForExtractedMedia(QProcess& process, const QString& temp)
{
    while (process.state() == QProcess::Running) {
        QDirIterator it(temp, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            if (it.next().contains(QStringLiteral("/fbx-embedded-media/")))
                return process.state() == QProcess::Running;
        }
        process.waitForFinished(5);
    }
    return false;
}

// A run stopped by the closing of its terminal while it extracts embedded media removes its temporary
// folder as Ctrl+C does; a run killed then cannot, and the next run removes what it left.
TEST_F(PackingStop, SighupOrSigkillDuringExtractionAndThenARunLeaveNoTemporaryFolder)
{
    QProcess hungUp;
    start(hungUp, 0);
    ASSERT_TRUE(waitForExtractedMedia(hungUp, mTemp.path()));
    ASSERT_TRUE(signalOwnRun(hungUp, SIGHUP));
    ASSERT_TRUE(hungUp.waitForFinished(600000));
    EXPECT_EQ(hungUp.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(hungUp.exitCode(), 128 + SIGHUP) << hungUp.readAllStandardError().toStdString();
    expectNothingLeft("SIGHUP during extraction");

    QProcess killed;
    start(killed, 0);
    ASSERT_TRUE(waitForExtractedMedia(killed, mTemp.path()));
    ASSERT_TRUE(signalOwnRun(killed, SIGKILL));
    ASSERT_TRUE(killed.waitForFinished(600000));
    EXPECT_FALSE(snapshot(mTemp.path()).isEmpty());

    QProcess next;
    start(next, 0);
    ASSERT_TRUE(next.waitForFinished(600000));
    EXPECT_EQ(next.exitCode(), 0) << next.readAllStandardError().toStdString();
    EXPECT_TRUE(snapshot(mTemp.path()).isEmpty()) << snapshot(mTemp.path()).keys().join(QLatin1Char(' ')).toStdString();
}

// A run that starts while another is still at work leaves the other's temporary folder as it is.
TEST_F(PackingStop, ARunLeavesTheTemporaryFolderOfALivingRunAlone)
{
    QProcess living;
    start(living, 0);
    ASSERT_TRUE(waitForExtractedMedia(living, mTemp.path()));
    // Held still, so that its folder cannot change meanwhile: every thread stopped before the snapshot,
    // not merely sent the signal (an extraction under way went on writing its file).
    ASSERT_TRUE(vxtest::holdStill(pid_t(living.processId())));
    const QHash<QString, QByteArray> held = snapshot(mTemp.path());

    QTemporaryDir otherOutput;
    ASSERT_TRUE(otherOutput.isValid());
    QProcess second;
    start(second, 0, otherOutput.path());
    ASSERT_TRUE(second.waitForFinished(600000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_TRUE(snapshot(mTemp.path()) == held);

    ASSERT_TRUE(signalOwnRun(living, SIGCONT));
    ASSERT_TRUE(living.waitForFinished(600000));
    EXPECT_EQ(living.exitCode(), 0) << living.readAllStandardError().toStdString();
    EXPECT_TRUE(snapshot(mTemp.path()).isEmpty());
}

// Regression: the program put its own handlers over an ignore its parent had set, so a run under nohup
// ended with 129 when its terminal hung up, and one started with `&` from a script (SIGINT ignored) with
// 130, having written nothing. An inherited ignore is kept: the run finishes its work.
TEST_F(PackingStop, SighupAndSigintIgnoredByTheParentStayIgnored)
{
    QTemporaryDir otherOutput;
    ASSERT_TRUE(otherOutput.isValid());
    QProcess process;
    start(process, 0, otherOutput.path(), {SIGHUP, SIGINT});
    QByteArray printed;
    while (!printed.contains("Packing shape") && process.state() == QProcess::Running) {
        process.waitForReadyRead(1000);
        printed += process.readAllStandardOutput();
    }
    ASSERT_TRUE(signalOwnRun(process, SIGHUP));
    ASSERT_TRUE(signalOwnRun(process, SIGINT));
    ASSERT_TRUE(process.waitForFinished(600000));
    printed += process.readAllStandardOutput();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_TRUE(printed.contains("Done!"));
    EXPECT_TRUE(snapshot(mTemp.path()).isEmpty());
}

// Regression: a run piped into `head -1` died of SIGPIPE at its next line and left its temporary folder.
// The reader going away stops the run as SIGHUP does: the status of SIGPIPE, the earlier output as it
// was, nothing left in the temporary folder.
TEST_F(PackingStop, ARunWhoseOutputGoesAwayStopsAndLeavesNothing)
{
    QProcess pipeline;
    pipeline.setProcessEnvironment(environment());
    QStringList arguments = {
        QStringLiteral("-c"),   QStringLiteral("\"$@\" | head -1; echo \"status ${PIPESTATUS[0]}\" >&2"),
        QStringLiteral("bash"), QStringLiteral(VX_PACKING_JOB),
        QStringLiteral("-o"),   output()};
    pipeline.start(QStringLiteral("bash"), arguments + models());
    ASSERT_TRUE(pipeline.waitForFinished(600000));
    const QByteArray printed = pipeline.readAllStandardOutput();
    const QByteArray said = pipeline.readAllStandardError();
    EXPECT_TRUE(printed.startsWith("loading 1/")) << printed.constData();
    EXPECT_TRUE(said.contains("status " + QByteArray::number(128 + SIGPIPE))) << said.constData();
    expectNothingLeft("output gone");
}

// A disk that fills up while the run writes: files the process writes are limited to 1 MB, which
// the embedded media it extracts stay below and the largest atlas (2 MB) does not.
TEST_F(PackingStop, FullDiskEndsTheRunWithAnErrorAndLeavesTheEarlierOutputAsItWas)
{
    QProcess process;
    start(process, 1024 * 1024);
    ASSERT_TRUE(process.waitForFinished(120000));
    const QByteArray errors = process.readAllStandardError();
    EXPECT_EQ(process.exitCode(), 1) << errors.toStdString();
    // The atlas that does not fit, by the name it was to have, with the system's reason.
    EXPECT_TRUE(errors.contains("-Albedo.png: Failed to save texture file: File too large")) << errors.toStdString();
    EXPECT_TRUE(
        errors.contains((QStringLiteral("vellumix3d-pack: ") + output() + QStringLiteral("/textures/")).toUtf8()))
        << errors.toStdString();
    expectNothingLeft("full disk");
}

// One mesh of many single-triangle islands in a grid over a small texture, as ASCII FBX beside its
// texture: every island is smaller than a texel, so the placeholders that keep them alive overlap and
// their union is one long piece of work; each island is then a shape of its own to trace and pack.
using vxtest::writeIslandModel;

// Runs on a model a test writes after an earlier run of one fixture into the same folder.
class PackingStopOnWrittenModel : public PackingStop
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mModels.isValid());
        PackingStop::SetUp();
    }

    QStringList models() const override
    {
        // The earlier output comes from a small model, the stopped runs pack the written one.
        if (mWritten.isEmpty())
            return {vxtest::fixtureModel(QStringLiteral("blender_cube_png"))};
        return {mWritten};
    }

    QTemporaryDir mModels;
    QString mWritten;
};

// Runs on models of many islands.
using PackingStopOnManyIslands = PackingStopOnWrittenModel;

// Without stop checks inside them, the merge of 100,000 islands smaller than a texel (one entangled
// union) and the tracing and readying of 150,000 separate shapes for the packer went on for many seconds
// of processor time after a stop. The run's end is waited for, however busy the machine; what shows that
// the stop ended the phase is the little processor time the program took after it.
TEST_F(PackingStopOnManyIslands, SigintInTheMergeOrThePackingSetUpEndsThePhaseUnderWay)
{
    const struct
    {
        int islands;
        int textureSide;
        const char* phase; // the progress text after which SIGINT is sent
        int into;          // ms after the text: past the check between the phases, well inside the next
    } cases[] = {{100000, 64, "Analysing polygon meshes...", 0}, {150000, 2048, "(1/1 texture sets)", 500}};
    // A stop is seen within tens of milliseconds of work; unstopped, each phase works for seconds more.
    constexpr qint64 kWorkAfterStopMs = 500;
    for (const auto& c : cases) {
        const QString folder = mModels.path() + QLatin1Char('/') + QString::number(c.textureSide);
        ASSERT_TRUE(QDir().mkpath(folder));
        mWritten = writeIslandModel(folder, c.islands, c.textureSide);
        ASSERT_FALSE(mWritten.isEmpty());
        const auto [exitCode, workAfterStop] = stopAfter(c.phase, SIGINT, c.phase, c.into);
        EXPECT_EQ(exitCode, 128 + SIGINT) << c.phase;
        EXPECT_GE(workAfterStop, 0) << c.phase;
        EXPECT_LT(workAfterStop, kWorkAfterStopMs) << c.phase;
        expectNothingLeft(c.phase);
    }
}

using vxtest::crossingStrips;

// Runs on a model of slanted crossing strips.
class PackingStopOnCrossingStrips : public PackingStopOnWrittenModel
{
protected:
    void SetUp() override
    {
        PackingStopOnWrittenModel::SetUp();
        mWritten = vxtest::writePolygonModel(mModels.path(), QStringLiteral("strips"), crossingStrips(600, 30.0), 4096);
        ASSERT_FALSE(mWritten.isEmpty());
    }

    QStringList options() const override { return {QStringLiteral("--max-size"), QStringLiteral("4096")}; }
};

// The merge of crossing strips into one shape of 90,000 holes, and the packing of that shape, went on
// for minutes after a SIGTERM: the strips' outlines were united, offset and tried against each other
// without a stop check, and the packer searched and padded every hole at every position it tried; the
// export drew the shape's coverage in one call that heard no stop. SIGTERM when each phase has begun, and
// a while into the packing and into the atlas's making, ends the run as a stop that leaves the earlier
// output as it was. The ends are waited for, however long they take.
TEST_F(PackingStopOnCrossingStrips, SigtermInAnyPhaseOfAShapeOfManyHolesEndsTheRunAsAStop)
{
    const struct
    {
        const char* phase; // the progress text after which SIGTERM is sent
        int into;          // ms after the text
    } cases[] = {{"Analysing polygon meshes...", 0},
                 {"(1/1 texture sets)", 0},
                 {"(1/1 texture sets)", 1500},
                 {"Exporting textures... (1/1", 0},
                 {"Exporting textures... (1/1", 300}};
    for (const auto& c : cases) {
        const std::string what = c.phase + std::string(" +") + std::to_string(c.into) + " ms";
        EXPECT_EQ(stopAfter(c.phase, SIGTERM, what, c.into).first, 128 + SIGTERM) << what;
        expectNothingLeft(what);
    }
}

// Runs on models whose prepare phase is one long merge.
using PackingStopInThePreparePhase = PackingStopOnWrittenModel;

// Slanted strips whose ends lie on the texture's border: their merged shape reaches past the texture and
// is cut to it. The cut subtracted every one of its 170,000 holes from the outline in one Clipper call that
// heard no stop: a SIGTERM in the prepare phase took effect seconds later, on one processor too. Only the
// holes the border crosses are cut now, in a call a stop need not wait for. A lattice of frames, a guest
// island in each frame's hole, is united with each hole kept with the frames around it, in groups as
// stoppable as the rest. SIGTERM at moments inside the prepare phase, as long as an unstopped run takes
// for it on this machine, ends the run as a stop, with little processor time after the signal; the ends
// are waited for, however long they take.
TEST_F(PackingStopInThePreparePhase, SigtermWhileTheShapesAreUnitedOrCutToTheTextureEndsThePreparePhase)
{
    // A stop is seen within tens of milliseconds of work; unstopped, the merge works for seconds more.
    constexpr qint64 kWorkAfterStopMs = 500;
    const struct
    {
        const char* name;
        QList<QPolygonF> faces;
        int texture;
    } layouts[] = {
        {"border strips", vxtest::slantedStrips(1200, 1024), 1024},
        // 120 x 120 frames of 12 texels: every step of a merge this size and larger hears the stop often
        // (PolyMerger's own tests), so the process needs no larger one to show the stop reaching it.
        {"framed lattice", vxtest::framedLattice(14400, vxtest::framedLatticeTexture(14400)), 2048},
    };
    for (const auto& layout : layouts) {
        const QString folder = mModels.path() + QLatin1Char('/') + QString::fromLatin1(layout.name);
        ASSERT_TRUE(QDir().mkpath(folder));
        mWritten = vxtest::writePolygonModel(folder, QStringLiteral("layout"), layout.faces, layout.texture);
        ASSERT_FALSE(mWritten.isEmpty());
        for (const bool oneProcessor : {false, true}) {
            const std::string where = std::string(layout.name)
                                      + (oneProcessor ? ", one processor" : ", every processor");
            mOneProcessor = oneProcessor;
            // The prepare phase of an unstopped run, into a folder of its own, aims the signals.
            QTemporaryDir aside;
            ASSERT_TRUE(aside.isValid());
            QProcess unstopped;
            start(unstopped, 0, aside.path());
            QByteArray printed;
            QElapsedTimer prepare;
            while (!printed.contains("texture sets)") && unstopped.state() == QProcess::Running) {
                unstopped.waitForReadyRead(5);
                printed += unstopped.readAllStandardOutput();
                if (!prepare.isValid() && printed.contains("Analysing polygon meshes..."))
                    prepare.start();
            }
            ASSERT_TRUE(prepare.isValid() && printed.contains("texture sets)")) << where << printed.toStdString();
            const qint64 prepareMs = prepare.elapsed();
            // Only its prepare phase matters: the rest is stopped.
            signalOwnRun(unstopped, SIGTERM);
            ASSERT_TRUE(unstopped.waitForFinished(600000)) << where;
            for (const double share : {0.4, 0.7}) {
                // A machine that gets less busy meanwhile ends the phase sooner than the run that aimed the
                // signal did: a signal that came after the phase is sent again, sooner, into another run.
                int into = int(double(prepareMs) * share);
                for (int attempt = 1; attempt <= 4; ++attempt, into /= 2) {
                    const std::string what = where + " at " + std::to_string(into) + " ms of the prepare phase";
                    const auto [exitCode, workAfterStop] = stopAfter("Analysing polygon meshes...", SIGTERM, what, into,
                                                                     "texture sets)");
                    EXPECT_EQ(exitCode, 128 + SIGTERM) << what;
                    expectNothingLeft(what);
                    if (mMissedThePhase) {
                        EXPECT_LT(attempt, 4) << what << ": the phase was over before every signal";
                        continue;
                    }
                    EXPECT_GE(workAfterStop, 0) << what;
                    EXPECT_LT(workAfterStop, kWorkAfterStopMs) << what;
                    break;
                }
            }
        }
    }
}

// Starts the program with its own temporary and runtime folders and reads what it prints until a
// line holds `line` (or it ends); what it printed.
QByteArray startUntil(QProcess& process, const QString& temp, const QString& runtime, const QStringList& arguments,
                      const char* line)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), temp);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VX_PACKING_JOB), arguments);
    QByteArray printed;
    if (!process.waitForStarted())
        return printed;
    while (!printed.contains(line) && process.state() == QProcess::Running) {
        process.waitForReadyRead(1000);
        printed += process.readAllStandardOutput();
    }
    return printed;
}

// What a program sent SIGINT did: how long it took to end, and what it printed from then on.
struct Interrupted
{
    qint64 latency = -1; // milliseconds, -1 when it did not end
    QByteArray printed;
    QByteArray errors;
};

Interrupted interrupt(QProcess& process)
{
    Interrupted result;
    QElapsedTimer sinceSignal;
    sinceSignal.start();
    if (!signalOwnRun(process, SIGINT))
        return result;
    if (process.waitForFinished(120000))
        result.latency = sinceSignal.elapsed();
    result.printed = process.readAllStandardOutput();
    result.errors = process.readAllStandardError();
    return result;
}

// Lets the program go on for `into` ms, then sends SIGINT and checks that it ended as a stop; the
// time from the signal to its end (-1 when it ended before the signal or not at all). What it
// printed is added to `printed`.
qint64 stopAfterWhile(QProcess& process, int into, QByteArray& printed)
{
    process.waitForFinished(into);
    EXPECT_EQ(process.state(), QProcess::Running) << "the program ended before it was stopped";
    if (process.state() != QProcess::Running)
        return -1;
    const Interrupted stopped = interrupt(process);
    printed += stopped.printed;
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 128 + SIGINT) << stopped.errors.toStdString();
    EXPECT_TRUE(stopped.errors.contains("stopped; the output folder is as it was")) << stopped.errors.toStdString();
    EXPECT_FALSE(stopped.errors.contains("Failed to")) << stopped.errors.toStdString();
    return stopped.latency;
}

// A project of many models stopped by SIGINT while it loads them ends before it has read them all,
// without an output.
TEST(PackingStopProject, StoppedWhileAProjectLoadsItsModels)
{
    QTemporaryDir folder;
    QTemporaryDir temp;
    QTemporaryDir runtime;
    ASSERT_TRUE(folder.isValid() && temp.isValid() && runtime.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("textures")));
    ASSERT_TRUE(QFile::copy(vxtest::fixturePath(QStringLiteral("blender_cube_png/textures/cube_basecolor.png")),
                            folder.filePath(QStringLiteral("textures/cube_basecolor.png"))));
    const QString cube = folder.filePath(QStringLiteral("cube.fbx"));
    ASSERT_TRUE(QFile::copy(vxtest::fixtureModel(QStringLiteral("blender_cube_png")), cube));
    // Links to one file under many names: as many models to load, each under its own output name.
    constexpr int kModels = 2000;
    QByteArray project = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<vellumix3d_project version=\"1.0\" vx3d_version=\"1.1.0\">\n<model_files>\n";
    for (int i = 0; i < kModels; ++i) {
        const QByteArray name = "m" + QByteArray::number(i) + ".fbx";
        ASSERT_EQ(::link(QFile::encodeName(cube).constData(),
                         QFile::encodeName(folder.filePath(QString::fromLatin1(name))).constData()),
                  0);
        project += "<model_file><filename>" + name + "</filename></model_file>\n";
    }
    project += "</model_files>\n<output_settings><output_directory>out</output_directory></output_settings>\n"
               "</vellumix3d_project>\n";
    QFile file(folder.filePath(QStringLiteral("many.vx3d")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(project) == project.size());
    file.close();

    QProcess process;
    QByteArray printed = startUntil(process, temp.path(), runtime.path(), {file.fileName()}, "loading 2/");
    ASSERT_TRUE(printed.contains("loading 2/")) << printed.toStdString();
    const Interrupted stopped = interrupt(process);
    ASSERT_GE(stopped.latency, 0);
    printed += stopped.printed;
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 128 + SIGINT) << printed.right(300).toStdString();
    EXPECT_FALSE(printed.contains(QByteArray("loading ") + QByteArray::number(kModels) + "/"))
        << printed.right(300).toStdString();
    EXPECT_FALSE(printed.contains("Loading 3D model files"));
    EXPECT_TRUE(snapshot(folder.filePath(QStringLiteral("out"))).isEmpty());
    EXPECT_TRUE(snapshot(temp.path()).isEmpty()) << snapshot(temp.path()).keys().join(QLatin1Char(' ')).toStdString();
}

// SIGINT while the run draws a texture drawing ends the run and its drawing program under way: one that
// keeps within the bounds but paints for about 9 s of processor time (turned ellipses that each fill a
// 4096 x 4096 canvas), and those whose cost hides in reuse, which would draw for the drawing program's
// whole 15 s. The stop comes once the drawing program has drawn for a while; the ends are waited for,
// however busy the machine, and the program's processor time shows what ended it. How soon a stop takes
// effect is bench/drawing's to measure.
TEST(PackingStopDrawing, SigintWhileATextureDrawingIsDrawnEndsTheDrawingUnderWay)
{
    const QByteArray ellipses = vxtest::turnedEllipses(4096);
    // Work after the stop that a stop seen at once stays far below.
    constexpr qint64 kDrawnAfterStopMs = 3000;
    struct Case
    {
        vxtest::CostlyDrawing drawing;
        qint64 drawnBeforeStop; // ms of the drawing program's processor time: past its check, into the drawing
    };
    std::vector<Case> cases = {{{"ellipses", ellipses}, 300}};
    for (vxtest::CostlyDrawing& drawing : vxtest::drawingsWhoseCostHidesInReuse())
        cases.push_back({std::move(drawing), 1000});
    for (const auto& [drawing, drawnBeforeStop] : cases) {
        SCOPED_TRACE(drawing.name);
        QTemporaryDir folder;
        QTemporaryDir temp;
        QTemporaryDir runtime;
        ASSERT_TRUE(folder.isValid() && temp.isValid() && runtime.isValid());
        const QString model = writeIslandModel(folder.path(), 4, 0, drawing.bytes);
        ASSERT_FALSE(model.isEmpty());
        const QString output = folder.filePath(QStringLiteral("out"));
        ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("out")));

        QProcess process;
        QByteArray printed = startUntil(process, temp.path(), runtime.path(), {QStringLiteral("-o"), output, model},
                                        "Loading 3D model files");
        ASSERT_TRUE(printed.contains("Loading 3D model files")) << printed.toStdString();
        vxtest::DrawingProgramWatch program(pid_t(process.processId()));
        while (program.milliseconds() < drawnBeforeStop && !program.ended() && process.state() == QProcess::Running)
            process.waitForFinished(5);
        ASSERT_GE(program.milliseconds(), drawnBeforeStop) << "the drawing program ended before it had drawn";
        const qint64 latency = stopAfterWhile(process, 0, printed);
        ASSERT_GE(latency, 0);
        // A guard against a hang alone: the drawing program's own limit would have ended it long before.
        QElapsedTimer hangGuard;
        hangGuard.start();
        while (!program.ended() && hangGuard.elapsed() < 120000)
            QThread::msleep(5);
        EXPECT_TRUE(program.ended());
        EXPECT_LT(program.milliseconds(), drawnBeforeStop + kDrawnAfterStopMs) << printed.toStdString();
        EXPECT_TRUE(snapshot(output).isEmpty());
        EXPECT_TRUE(snapshot(temp.path()).isEmpty())
            << snapshot(temp.path()).keys().join(QLatin1Char(' ')).toStdString();
    }
}

// A run of models that each have a drawing of their own draws them side by side: several drawing
// programs are alive at once (one after the other, the eight here took two minutes). SIGINT while they
// draw ends the run and each of them, far below its processor time limit, and none of them is left.
TEST(PackingStopDrawing, TextureDrawingsAreDrawnSideBySideAndSigintEndsThemAll)
{
    if (QThread::idealThreadCount() < 2 || vx::QtUniversalImageLoader::maxDrawingsAtOnce() < 2)
        GTEST_SKIP() << "this machine draws one drawing at a time";
    const QByteArray glyphs = vxtest::drawingWhoseCostHidesInReuse("glyphs");
    QTemporaryDir folder;
    QTemporaryDir temp;
    QTemporaryDir runtime;
    ASSERT_TRUE(folder.isValid() && temp.isValid() && runtime.isValid());
    const QString output = folder.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("out")));
    QStringList arguments = {QStringLiteral("-o"), output};
    for (int i = 0; i < 8; ++i) {
        const QString own = folder.filePath(QStringLiteral("m%1").arg(i));
        ASSERT_TRUE(QDir().mkpath(own));
        // Each under a name of its own: a run saves every model in one folder.
        const QString model = own + QStringLiteral("/m%1.fbx").arg(i);
        ASSERT_TRUE(QFile::rename(writeIslandModel(own, 4, 0, glyphs), model));
        arguments.append(model);
    }

    QProcess process;
    QByteArray printed = startUntil(process, temp.path(), runtime.path(), arguments, "Loading 3D model files");
    ASSERT_TRUE(printed.contains("Loading 3D model files")) << printed.toStdString();
    // Each drawing takes its 15 s of processor time: a minute without two at once is one at a time. The
    // processor time each drawing program was last seen to have taken, looked at every few milliseconds.
    QHash<pid_t, qint64> seen;
    const auto look = [&] {
        for (const pid_t pid : vxtest::childProcesses(pid_t(process.processId()), "vellumix3d-draw"))
            seen.insert(pid, std::max<qint64>(seen.value(pid, 0), 0));
        for (auto it = seen.begin(); it != seen.end(); ++it)
            it.value() = std::max(it.value(), vxtest::processorMilliseconds(it.key()));
    };
    int mostAtOnce = 0;
    QElapsedTimer waited;
    waited.start();
    while (mostAtOnce < 2 && process.state() == QProcess::Running && waited.elapsed() < 60000) {
        const QList<pid_t> alive = vxtest::childProcesses(pid_t(process.processId()), "vellumix3d-draw");
        mostAtOnce = std::max(mostAtOnce, int(alive.size()));
        look();
        process.waitForFinished(20);
    }
    EXPECT_GE(mostAtOnce, 2);
    ASSERT_TRUE(signalOwnRun(process, SIGINT)) << "the run ended before the signal";
    // The run's end is waited for, however busy the machine, with a guard against a hang alone.
    QElapsedTimer hangGuard;
    hangGuard.start();
    while (!process.waitForFinished(2) && hangGuard.elapsed() < 120000)
        look();
    ASSERT_EQ(process.state(), QProcess::NotRunning);
    printed += process.readAllStandardOutput();
    const QByteArray errors = process.readAllStandardError();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 128 + SIGINT) << errors.toStdString();
    EXPECT_TRUE(errors.contains("stopped; the output folder is as it was")) << errors.toStdString();
    EXPECT_FALSE(errors.contains("Failed to")) << errors.toStdString();
    // What ended the drawings: each took far less processor time than the limit that ends it unstopped.
    for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
        EXPECT_FALSE(vxtest::processExists(it.key())) << "drawing program " << it.key() << " is left";
        EXPECT_LT(it.value(), qint64(vx::QtUniversalImageLoader::kDrawingCpuSeconds) * 1000 / 2)
            << "drawing program " << it.key();
    }
    EXPECT_TRUE(snapshot(output).isEmpty());
}

using vxtest::writeLargeModel;

// SIGINT while one large model is read ends the program within a moment, not once the model is read.
TEST(PackingStopLargeModel, StoppedWhileAModelIsReadEndsAtOnce)
{
    QTemporaryDir folder;
    QTemporaryDir temp;
    QTemporaryDir runtime;
    ASSERT_TRUE(folder.isValid() && temp.isValid() && runtime.isValid());
    const QString model = folder.filePath(QStringLiteral("large.fbx"));
    writeLargeModel(model, 12'000'000);
    ASSERT_TRUE(QFile::copy(vxtest::fixturePath(QStringLiteral("blender_cube_png/textures/cube_basecolor.png")),
                            folder.filePath(QStringLiteral("large.png"))));
    const QString output = folder.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("out")));
    QFile earlier(output + QStringLiteral("/earlier.txt"));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly) && earlier.write("earlier") == 7);
    earlier.close();
    const QHash<QString, QByteArray> before = snapshot(output);

    QProcess process;
    QByteArray printed = startUntil(process, temp.path(), runtime.path(), {QStringLiteral("-o"), output, model},
                                    "loading 1/1");
    ASSERT_TRUE(printed.contains("loading 1/1")) << printed.toStdString();
    const Interrupted stopped = interrupt(process);
    ASSERT_GE(stopped.latency, 0);
    printed += stopped.printed;
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 128 + SIGINT) << stopped.errors.toStdString();
    EXPECT_TRUE(stopped.errors.contains("stopped; the output folder is as it was")) << stopped.errors.toStdString();
    // The read takes seconds, and longer on a loaded machine: a stop taken only once the model is read
    // would have said it was loaded.
    EXPECT_FALSE(printed.contains("loaded large.fbx")) << printed.toStdString();
    EXPECT_TRUE(snapshot(output) == before);
    EXPECT_TRUE(snapshot(temp.path()).isEmpty()) << snapshot(temp.path()).keys().join(QLatin1Char(' ')).toStdString();
}

// The share of its atlas that the last progress line of the export in `printed` gives, -1 without one.
int lastAtlasShare(const QByteArray& printed)
{
    static const QRegularExpression line(QStringLiteral("Exporting textures\\.\\.\\. \\(\\d+/\\d+ [^,]+, (\\d+)%\\)"));
    int share = -1;
    auto matches = line.globalMatch(QString::fromUtf8(printed));
    while (matches.hasNext())
        share = matches.next().captured(1).toInt();
    return share;
}

// SIGINT while the export encodes an atlas of 4096 x 8192 pixels from a texture of noise in few colours,
// which zlib at its strongest level takes many seconds to compress: the run ends as a stop within a
// row or two of the encoding, whatever the load on the machine, says so in its own words only, and
// leaves the earlier output as it was.
TEST(PackingStopAtlas, SigintWhileALargeAtlasIsWrittenEndsTheRunAtOnce)
{
    QTemporaryDir models;
    QTemporaryDir output;
    QTemporaryDir temp;
    QTemporaryDir runtime;
    ASSERT_TRUE(models.isValid() && output.isValid() && temp.isValid() && runtime.isValid());
    ASSERT_TRUE(QDir(models.path()).mkdir(QStringLiteral("textures")));
    const QString cube = models.filePath(QStringLiteral("cube.fbx"));
    ASSERT_TRUE(QFile::copy(vxtest::fixtureModel(QStringLiteral("blender_cube_png")), cube));
    QImage noise(4096, 4096, QImage::Format_RGB32);
    quint32 state = 12345;
    for (int y = 0; y < noise.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            line[x] = 0xFF000000u | ((state >> 8) & 0x010101u);
        }
    }
    // Quality 100: stored without compression, written at once.
    ASSERT_TRUE(noise.save(models.filePath(QStringLiteral("textures/cube_basecolor.png")), "PNG", 100));

    const auto arguments = [&](const QString& model) {
        return QStringList{QStringLiteral("-o"), output.path(), QStringLiteral("--max-size"), QStringLiteral("8192"),
                           model};
    };

    // The earlier output, from the small fixture cube.
    QProcess earlier;
    startUntil(earlier, temp.path(), runtime.path(),
               arguments(vxtest::fixtureModel(QStringLiteral("blender_cube_png"))), "100% Done!");
    ASSERT_TRUE(earlier.waitForFinished(120000));
    ASSERT_EQ(earlier.exitCode(), 0) << earlier.readAllStandardError().toStdString();
    const QHash<QString, QByteArray> before = snapshot(output.path());

    QProcess process;
    QByteArray printed = startUntil(process, temp.path(), runtime.path(), arguments(cube), "Exporting textures");
    ASSERT_TRUE(printed.contains("Exporting textures")) << printed.toStdString();
    // Past the shapes and the extrusion, well inside the encoding.
    while (lastAtlasShare(printed) < 40 && process.state() == QProcess::Running) {
        process.waitForReadyRead(1000);
        printed += process.readAllStandardOutput();
    }
    const int shareAtSignal = lastAtlasShare(printed);
    ASSERT_GE(shareAtSignal, 40) << printed.right(300).toStdString();
    ASSERT_LT(shareAtSignal, 90) << "the encoding was nearly done before the stop";
    ASSERT_EQ(process.state(), QProcess::Running) << "the export ended before it was stopped";
    const qsizetype beforeSignal = printed.size();
    const Interrupted stopped = interrupt(process);
    ASSERT_GE(stopped.latency, 0);
    printed += stopped.printed;
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 128 + SIGINT) << stopped.errors.toStdString();
    // The program's own line only: a stop is no failure of a library.
    EXPECT_EQ(stopped.errors, QByteArray("vellumix3d-pack: stopped; the output folder is as it was\n"));
    static const QRegularExpression progressLine(QStringLiteral("^ *\\d+\\.\\d+ s +\\d+% Exporting textures"));
    for (const QByteArray& line : printed.mid(beforeSignal).split('\n')) {
        if (!line.isEmpty()) {
            EXPECT_TRUE(progressLine.match(QString::fromUtf8(line)).hasMatch()) << line.toStdString();
        }
    }
    // Only what was encoded before the signal, and the lines on their way then, were reported: the stop
    // came within a few rows, not at the end of the atlas. Load slows the encoding as much as the stop.
    EXPECT_LE(lastAtlasShare(printed), shareAtSignal + 20) << printed.right(600).toStdString();
    EXPECT_TRUE(snapshot(output.path()) == before);
    EXPECT_TRUE(snapshot(temp.path()).isEmpty()) << snapshot(temp.path()).keys().join(QLatin1Char(' ')).toStdString();
}

} // namespace
