// --log as a process: what a run killed while it loads, or a file system that takes no more, leaves of the
// log, and that the next run takes it.

#include "ChildProcesses.h"
#include "OwnMounts.h"
#include "PackingProgramRun.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace packingtest;

namespace {

// The next run naming the log in `folder`, whose model fails to load before the run knows its textures, takes
// the log: it fails on its model alone and writes its records there.
void expectTakenByTheNextFailingRun(const QString& folder, const QString& log)
{
    const ProgramRun next = runProgram(
        {QStringLiteral("--log"), log, QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("cut.fbx")}, folder);
    EXPECT_EQ(next.exitCode, 1);
    EXPECT_TRUE(next.err.contains(QStringLiteral("cut.fbx: the file is cut short"))
                && !next.err.contains(QStringLiteral("--log")))
        << next.err.toStdString();
    const QByteArray written = contentsOf(QDir(folder).filePath(log));
    EXPECT_TRUE(written.startsWith("LOG  | ") && written.contains("Importing FBX file failed"))
        << written.left(300).toStdString();
}

} // namespace

// Regression: the log's start line waited with its records until every model was loaded, so a run killed while
// it loaded left the log it made empty, and the next run naming that log, its model failing, refused it as an
// empty file that may be a texture, and its records were lost. A log the run makes holds its start line from
// the first.
TEST(PackingProgramLog, ARunKilledWhileLoadingLeavesALogTheNextFailingRunTakes)
{
    QTemporaryDir temp;
    placeCube(temp.path());
    ASSERT_NO_FATAL_FAILURE(placeCutCube(temp.path()));
    // The cube under many names: while it loads them the run prints more than the pipe its output goes to
    // holds, and it waits there, its models not all loaded, until it is killed.
    QStringList arguments{QStringLiteral("--log"), QStringLiteral("run.log"), QStringLiteral("-o"),
                          QStringLiteral("out")};
    const QByteArray cube = QFile::encodeName(temp.filePath(QStringLiteral("model.fbx")));
    for (int i = 0; i < 200; ++i) {
        const QString name = QStringLiteral("m%1.fbx").arg(i);
        ASSERT_EQ(::link(cube.constData(), QFile::encodeName(temp.filePath(name)).constData()), 0);
        arguments.append(name);
    }
    int output[2] = {-1, -1};
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    const auto closePipe = qScopeGuard([&output] {
        for (const int fd : output) {
            if (fd >= 0)
                ::close(fd);
        }
    });
    ASSERT_GT(::fcntl(output[1], F_SETPIPE_SZ, 4096), 0);
    QProcess process;
    process.setProgram(QStringLiteral(VX_PACKING_JOB));
    process.setArguments(arguments);
    process.setWorkingDirectory(temp.path());
    const int writeEnd = output[1];
    process.setChildProcessModifier([writeEnd] { ::dup2(writeEnd, STDOUT_FILENO); });
    process.start();
    ASSERT_TRUE(process.waitForStarted());
    ::close(std::exchange(output[1], -1));
    // Its first model's line comes once the log is open.
    QByteArray printed;
    char buffer[256];
    ssize_t got = 0;
    while (!printed.contains("loading 1/") && (got = ::read(output[0], buffer, sizeof buffer)) > 0)
        printed.append(buffer, qsizetype(got));
    ASSERT_TRUE(printed.contains("loading 1/")) << printed.toStdString();
    ASSERT_TRUE(vxtest::signalOwnRun(process, SIGKILL));
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_TRUE(contentsOf(temp.filePath(QStringLiteral("run.log"))).startsWith("LOG  | "));
    expectTakenByTheNextFailingRun(temp.path(), QStringLiteral("run.log"));
}

// Regression: a log the file system took no byte of (the file size limit here) went unsaid: the run went on as
// if it were written, and left the log it made cut inside its start line, which the next run refused as no log.
// A log that does not take its start line ends the run naming the log and the cause; the file the run made
// goes again, and the next failing run takes the name.
TEST(PackingProgramLog, ALogTheFileSystemDoesNotTakeEndsTheRunNamingIt)
{
    QTemporaryDir temp;
    placeCube(temp.path());
    ASSERT_NO_FATAL_FAILURE(placeCutCube(temp.path()));
    const ProgramRun run = runProgram({QStringLiteral("--log"), QStringLiteral("run.log"), QStringLiteral("-o"),
                                       QStringLiteral("out"), QStringLiteral("model.fbx")},
                                      temp.path(), 10);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("vellumix3d-pack: "))
                && run.err.endsWith(QStringLiteral("run.log: File too large\n")))
        << run.err.toStdString();
    EXPECT_FALSE(run.out.contains(QStringLiteral("loading"))) << run.out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(temp.filePath(QStringLiteral("run.log"))));
    expectTakenByTheNextFailingRun(temp.path(), QStringLiteral("run.log"));
}

// Regression: a log the run made that took its start line but not the records held for it (the file size limit
// here, past the start line) ended the run, but stayed, cut inside a record. The file the run made goes again, and
// the next failing run takes the name.
TEST(PackingProgramLog, ALogMadeThatCannotHoldItsRecordsIsRemoved)
{
    QTemporaryDir temp;
    placeCube(temp.path());
    ASSERT_NO_FATAL_FAILURE(placeCutCube(temp.path()));
    // The start line fits in 120 bytes; the failing model's record, held until the run ends, does not fit after it.
    const ProgramRun run = runProgram({QStringLiteral("--log"), QStringLiteral("run.log"), QStringLiteral("-o"),
                                       QStringLiteral("out"), QStringLiteral("cut.fbx")},
                                      temp.path(), 120);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(temp.filePath(QStringLiteral("run.log: File too large\n")))) << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(temp.filePath(QStringLiteral("run.log"))));
    expectTakenByTheNextFailingRun(temp.path(), QStringLiteral("run.log"));
}

// Regression: a log on a full file system took no record and said nothing, and the run ended well. On a small
// file system of the test's own (in a mount namespace of its own), full: a log the run would make there ends
// the run before it loads a model, saying so, and leaves no empty file; an earlier log there takes the start
// line and then no more, which is said once, naming the log and the cause, and the run packs and ends well.
TEST(PackingProgramLog, ALogOnAFullFileSystemIsSaid)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a file system takes root";
    bool inside = false;
    vxtest::rerunInOwnMountNamespace(&inside);
    if (!inside)
        return;
    QTemporaryDir temp;
    placeCube(temp.path());
    const QByteArray full = QFile::encodeName(temp.filePath(QStringLiteral("full")));
    ASSERT_EQ(::mkdir(full.constData(), 0700), 0);
    if (::mount("tmpfs", full.constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no file system can be mounted here: " << std::strerror(errno);
    const auto unmount = qScopeGuard([&full] { ::umount2(full.constData(), MNT_DETACH); });
    const QString earlier = temp.filePath(QStringLiteral("full/earlier.log"));
    writeBytes(earlier, "LOG  | 2026-01-01 00:00:00 UTC | vellumix3d-pack 1.0, process 1\n");
    QFile filler(temp.filePath(QStringLiteral("full/filler")));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'x');
    qint64 written = 0;
    do {
        written = filler.write(block);
    } while (written == block.size());
    filler.close();

    const ProgramRun made = runProgram({QStringLiteral("--log"), QStringLiteral("full/run.log"), QStringLiteral("-o"),
                                        QStringLiteral("out"), QStringLiteral("model.fbx")},
                                       temp.path());
    EXPECT_EQ(made.exitCode, 1);
    EXPECT_TRUE(made.err.endsWith(QStringLiteral("full/run.log: No space left on device\n"))) << made.err.toStdString();
    EXPECT_FALSE(made.out.contains(QStringLiteral("loading"))) << made.out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(temp.filePath(QStringLiteral("full/run.log"))));

    // Qt's own notes give the run more records than the earlier log's last page holds.
    const ProgramRun kept = runProgram(
        {QStringLiteral("--log"), earlier, QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("model.fbx")},
        temp.path(), 0, {}, {{QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=true")}});
    EXPECT_EQ(kept.exitCode, 0) << kept.err.toStdString();
    EXPECT_EQ(kept.err.toStdString(), QStringLiteral("vellumix3d-pack: the log %1 cannot be written: No space left "
                                                     "on device; records from here on may be missing\n")
                                          .arg(earlier)
                                          .toStdString());
    const QByteArray log = contentsOf(earlier);
    EXPECT_TRUE(log.startsWith("LOG  | ") && !log.startsWith("LOG  | 2026-01-01")) << log.left(100).toStdString();
}
