// --save-project as a process: what the save judges, what a save killed leaves, and the test seam that only
// the tests' own build of the program has.

#include "OwnMounts.h"
#include "PackingProgramRun.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace packingtest;

namespace {

const QByteArray kOldProject = "<?xml version=\"1.0\"?>\n<vellumix3d_project version=\"1.0\"/>\n";

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QStringList saveArguments(const QString& project)
{
    return {QStringLiteral("--save-project"), project, QStringLiteral("-o"), QStringLiteral("out"),
            QStringLiteral("model.fbx")};
}

bool savedAProject(const ProgramRun& run, const QString& file)
{
    return run.exitCode == 0 && run.out.contains(QStringLiteral("saved ")) && contentsOf(file) != kOldProject
           && contentsOf(file).contains("<vellumix3d_project");
}

} // namespace

// Regression: the file judged was known by its change time as well: a touch, a chmod to the same mode or a
// backup tool's hard link made while the project was written refused the save, and the whole run with it.
// Each of them now saves; the other name keeps the old project.
TEST(PackingProgram, ASaveTakesItsFileWhateverBefellItsTimesModeOrLinks)
{
    QTemporaryDir temp;
    placeCube(temp.path());
    const QString saved = temp.filePath(QStringLiteral("s.vx3d"));
    const QString backup = temp.filePath(QStringLiteral("backup.vx3d"));
    for (const char* seam : {"resolve:touch:s.vx3d", "replace:touch:s.vx3d", "replace:chmod:s.vx3d",
                             "replace:hardlink:s.vx3d:backup.vx3d"}) {
        SCOPED_TRACE(seam);
        QFile::remove(saved);
        QFile::remove(backup);
        writeBytes(saved, kOldProject);
        const ProgramRun run = runProgram(saveArguments(QStringLiteral("s.vx3d")), temp.path(), 0, {},
                                          {{QStringLiteral("VX_TEST_WRITE_SEAM"), QLatin1String(seam)}}, false,
                                          VX_PACKING_JOB_WITH_WRITE_SEAM);
        EXPECT_TRUE(savedAProject(run, saved)) << run.out.toStdString() << run.err.toStdString();
        if (QFileInfo::exists(backup)) {
            EXPECT_EQ(contentsOf(backup), kOldProject);
        }
    }
}

// Regression: a save killed during its fsync left its temporary file beside the project for good, and that
// file was readable to all (0666 less the umask) until it was given the project's mode. Killed when its file is
// made or synced, the run leaves the project as it was and nothing else, and its file was never open to more
// than the project's own mode allows.
TEST(PackingProgram, ASaveKilledBeforeItsRenameLeavesTheOldFileAndNothingElse)
{
    QTemporaryDir temp;
    placeCube(temp.path());
    const QString folder = temp.filePath(QStringLiteral("p"));
    const QString saved = folder + QStringLiteral("/s.vx3d");
    for (const char* step : {"created", "sync"}) {
        SCOPED_TRACE(step);
        writeBytes(saved, kOldProject);
        ASSERT_EQ(::chmod(QFile::encodeName(saved).constData(), 0600), 0);
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VX_TEST_WRITE_SEAM"), QLatin1String(step) + QStringLiteral(":wait"));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(temp.path());
        process.start(QStringLiteral(VX_PACKING_JOB_WITH_WRITE_SEAM), saveArguments(QStringLiteral("p/s.vx3d")));
        ASSERT_TRUE(process.waitForStarted());
        QByteArray said;
        while (!said.contains("waiting\n") && process.state() == QProcess::Running) {
            process.waitForReadyRead(1000);
            said += process.readAllStandardError();
        }
        ASSERT_TRUE(said.contains("waiting\n")) << said.constData() << process.readAllStandardOutput().constData();
        // The child is waiting at the seam, so it is running when it is killed.
        ASSERT_EQ(process.state(), QProcess::Running);
        const QList<mode_t> modes = vxtest::unnamedFilesOf(pid_t(process.processId()), folder);
        process.kill();
        ASSERT_TRUE(process.waitForFinished(120000));
        EXPECT_EQ(modes.size(), 1);
        for (const mode_t mode : modes)
            EXPECT_EQ(mode & ~mode_t(0600), 0u) << std::oct << mode;
        EXPECT_EQ(entriesOf(folder), QStringList{QStringLiteral("s.vx3d")});
        EXPECT_EQ(contentsOf(saved), kOldProject);
    }
}

// Regression: the seam that lets the tests change a name during a save was built into the installed program
// whenever the tests were built: with its variable set, a save replaced a user's file by a link. The
// installed program has no seam; the variable changes nothing of its save.
TEST(PackingProgram, TheInstalledProgramIgnoresTheWriteSeam)
{
    QTemporaryDir temp;
    placeCube(temp.path());
    const QString saved = temp.filePath(QStringLiteral("s.vx3d"));
    const QByteArray model = contentsOf(temp.filePath(QStringLiteral("model.fbx")));
    for (const char* seam : {"resolve:link:s.vx3d:model.fbx", "sync:wait"}) {
        SCOPED_TRACE(seam);
        QFile::remove(saved);
        writeBytes(saved, kOldProject);
        const ProgramRun run = runProgram(saveArguments(QStringLiteral("s.vx3d")), temp.path(), 0, {},
                                          {{QStringLiteral("VX_TEST_WRITE_SEAM"), QLatin1String(seam)}});
        EXPECT_TRUE(savedAProject(run, saved)) << run.out.toStdString() << run.err.toStdString();
        EXPECT_FALSE(QFileInfo(saved).isSymLink());
        EXPECT_EQ(contentsOf(temp.filePath(QStringLiteral("model.fbx"))), model);
    }
}

// Regression: --save-project naming a link to a project not made yet (a dotfiles folder) failed the whole
// run, "a link to a file that is not there". The project is made where the link leads, the link kept.
TEST(PackingProgram, ASaveThroughALinkToAProjectNotMadeYetMakesIt)
{
    QTemporaryDir temp;
    placeCube(temp.path());
    ASSERT_TRUE(QDir().mkpath(temp.filePath(QStringLiteral("dotfiles"))));
    ASSERT_EQ(::chmod(QFile::encodeName(temp.path()).constData(), 0755), 0);
    const QString link = temp.filePath(QStringLiteral("s.vx3d"));
    ASSERT_EQ(::symlink("dotfiles/s.vx3d", QFile::encodeName(link).constData()), 0);
    const ProgramRun run = runProgram(saveArguments(QStringLiteral("s.vx3d")), temp.path());
    EXPECT_TRUE(savedAProject(run, temp.filePath(QStringLiteral("dotfiles/s.vx3d"))))
        << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

// Regression: a project on an overlay file system's lower layer (a container image, a live system) refused
// its first save, and the whole run: opening it to see whether it may be written copied it up, which gave
// it a new change time. It saves at the first try. The overlay is mounted in a mount namespace of the run's
// own, so that it outlives nothing.
TEST(PackingProgram, AProjectOnAnOverlaysLowerLayerSavesAtTheFirstTry)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting an overlay file system takes root";
    QTemporaryDir temp;
    const QString t = temp.path() + QLatin1Char('/');
    for (const char* folder : {"lower", "upper", "work", "merged"})
        ASSERT_TRUE(QDir().mkpath(t + QLatin1String(folder)));
    placeCube(t + QStringLiteral("lower"));
    writeBytes(t + QStringLiteral("lower/s.vx3d"), kOldProject);
    QProcess process;
    process.setWorkingDirectory(temp.path());
    const QStringList words{QStringLiteral("--mount"),
                            QStringLiteral("--propagation"),
                            QStringLiteral("private"),
                            QStringLiteral("--"),
                            QStringLiteral("bash"),
                            QStringLiteral("-c"),
                            QStringLiteral("mount -t overlay overlay -o lowerdir=lower,upperdir=upper,workdir=work "
                                           "merged || exit 120; cd merged && \"$0\" \"$@\""),
                            QStringLiteral(VX_PACKING_JOB)};
    process.start(QStringLiteral("unshare"), words + saveArguments(QStringLiteral("s.vx3d")));
    if (!process.waitForStarted())
        GTEST_SKIP() << "unshare cannot be run here";
    ASSERT_TRUE(process.waitForFinished(120000));
    const QByteArray err = process.readAllStandardError();
    if (process.exitCode() == 120 || (process.exitCode() == 1 && err.startsWith("unshare:")))
        GTEST_SKIP() << "no overlay can be mounted here: " << err.constData();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardOutput().constData() << err.constData();
    // The layer below is as it was; the project saved is the upper layer's.
    EXPECT_EQ(contentsOf(t + QStringLiteral("lower/s.vx3d")), kOldProject);
    EXPECT_TRUE(contentsOf(t + QStringLiteral("upper/s.vx3d")).contains("<vellumix3d_project"));
    EXPECT_NE(contentsOf(t + QStringLiteral("upper/s.vx3d")), kOldProject);
}
