// --save-project as a process: what the save judges, what a save killed leaves, and the test seam that only
// the tests' own build of the program has.

#include "OwnMounts.h"
#include "PackingProgramRun.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <iostream>

#include <sys/stat.h>
#include <unistd.h>

using namespace packingtest;

namespace {

// Whether `name` is one a save of "s.vx3d" killed between its link and its rename leaves its file under.
bool isLeftoverName(const QString& name)
{
    static const QRegularExpression form(QStringLiteral("^\\.s\\.vx3d\\.[0-9a-z]{13}$"));
    return form.match(name).hasMatch();
}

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

// The program with the write seam saving `project` in `folder`, acting as `user` with `groups` (the first its
// own) through setpriv, its home the folder; root only. setpriv keeps root's capabilities until it starts the
// program, which therefore starts wherever the build lies (under a 0700 home too).
ProgramRun runAs(uid_t user, const QList<gid_t>& groups, const QString& project, const QString& folder,
                 const QString& seam = QString())
{
    QStringList numbers;
    for (const gid_t group : groups)
        numbers.append(QString::number(group));
    const QStringList words{QStringLiteral("--reuid=%1").arg(user), QStringLiteral("--regid=%1").arg(groups.first()),
                            QStringLiteral("--groups=%1").arg(numbers.join(QLatin1Char(','))), QStringLiteral("--"),
                            QStringLiteral(VX_PACKING_JOB_WITH_WRITE_SEAM)};
    return runProgram(words + saveArguments(project), folder, 0, {QStringLiteral("XDG_DATA_HOME")},
                      {{QStringLiteral("HOME"), folder}, {QStringLiteral("VX_TEST_WRITE_SEAM"), seam}}, false,
                      "setpriv");
}

// Starts a save of `project` in `folder` that waits at the seam's `step`, and kills it there; the modes of the
// files without a name it held in `watched` (a folder) then.
QList<mode_t> killedAt(const char* step, const QString& project, const QString& folder, const QString& watched)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VX_TEST_WRITE_SEAM"), QLatin1String(step) + QStringLiteral(":wait"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral(VX_PACKING_JOB_WITH_WRITE_SEAM), saveArguments(project));
    EXPECT_TRUE(process.waitForStarted());
    QByteArray said;
    while (!said.contains("waiting\n") && process.state() == QProcess::Running) {
        process.waitForReadyRead(1000);
        said += process.readAllStandardError();
    }
    EXPECT_TRUE(said.contains("waiting\n")) << said.constData() << process.readAllStandardOutput().constData();
    // The child is waiting at the seam, so it is running when it is killed.
    EXPECT_EQ(process.state(), QProcess::Running);
    const QList<mode_t> modes = vxtest::unnamedFilesOf(pid_t(process.processId()), watched);
    process.kill();
    EXPECT_TRUE(process.waitForFinished(120000));
    return modes;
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
        const QList<mode_t> modes = killedAt(step, QStringLiteral("p/s.vx3d"), temp.path(), folder);
        EXPECT_EQ(modes.size(), 1);
        for (const mode_t mode : modes)
            EXPECT_EQ(mode & ~mode_t(0600), 0u) << std::oct << mode;
        EXPECT_EQ(entriesOf(folder), QStringList{QStringLiteral("s.vx3d")});
        EXPECT_EQ(contentsOf(saved), kOldProject);
    }
}

// Regression: a save killed between giving the new project a free name beside the old one and its rename left
// the new project there for good. The next save of that name removes it, and leaves nothing of its own.
TEST(PackingProgram, WhatASaveKilledBeforeItsRenameLeavesTheNextSaveRemoves)
{
    QTemporaryDir temp;
    placeCube(temp.path());
    const QString folder = temp.filePath(QStringLiteral("p"));
    const QString saved = folder + QStringLiteral("/s.vx3d");
    writeBytes(saved, kOldProject);
    killedAt("linked", QStringLiteral("p/s.vx3d"), temp.path(), folder);
    const QStringList left = entriesOf(folder);
    ASSERT_EQ(left.size(), 2) << left.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(isLeftoverName(left.first()));
    EXPECT_TRUE(contentsOf(folder + QLatin1Char('/') + left.first()).contains("<vellumix3d_project"));
    EXPECT_EQ(contentsOf(saved), kOldProject);
    const ProgramRun run = runProgram(saveArguments(QStringLiteral("p/s.vx3d")), temp.path());
    EXPECT_TRUE(savedAProject(run, saved)) << run.out.toStdString() << run.err.toStdString();
    EXPECT_EQ(entriesOf(folder), QStringList{QStringLiteral("s.vx3d")});
}

// Regression: the saved project was the saver's, of the saver's group, with the old mode bits alone: root's save
// made a user's project root's, a project of another group came back of the saver's, an access control list
// entry was dropped, and a chmod made during the save was undone. Each is kept where the saver may give it, else
// the project comes back narrowed and the run says so, and succeeds.
TEST(PackingProgram, ASaveKeepsWhoMayReadTheProjectOrNarrowsItAndSaysSo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "projects of other users and groups take root to make";
    QTemporaryDir temp;
    ASSERT_EQ(::chmod(QFile::encodeName(temp.path()).constData(), 0777), 0);
    placeCube(temp.path());
    const QString saved = temp.filePath(QStringLiteral("s.vx3d"));
    const QByteArray savedName = QFile::encodeName(saved);
    const struct
    {
        const char* what;
        gid_t group;
        mode_t mode;
        const char* list;
        uid_t saver;
        QList<gid_t> groups;
        const char* seam;
        const char* after;
        const char* warning;
    } cases[] = {
        {"saved by root", 2000, 0600, "", 0, {}, "", "2000:2000 0600", ""},
        {"of another group the owner is in, with a list entry",
         3000,
         0640,
         "u:2003:r",
         2000,
         {2500, 3000},
         "",
         "2000:3000 0640 user:2003:r-- mask::r--",
         ""},
        {"of a group the owner is not in",
         3000,
         0640,
         "",
         2000,
         {2500},
         "",
         "2000:2500 0600",
         "its group, group 3000, could not be kept"},
        {"changed by a chmod during the save", 2000, 0644, "", 0, {}, "sync:chmod:s.vx3d:600", "2000:2000 0600", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The output folder of the run before is another user's.
        ASSERT_TRUE(QDir(temp.filePath(QStringLiteral("out"))).removeRecursively());
        QFile::remove(saved);
        writeBytes(saved, kOldProject);
        ASSERT_EQ(::chown(savedName.constData(), 2000, c.group), 0);
        ASSERT_EQ(::chmod(savedName.constData(), c.mode), 0);
        if (*c.list) {
            ASSERT_TRUE(vxtest::ran({QStringLiteral("setfacl"), QStringLiteral("-m"), QLatin1String(c.list), saved}));
        }
        const ProgramRun run = c.saver == 0
                                   ? runProgram(saveArguments(QStringLiteral("s.vx3d")), temp.path(), 0, {},
                                                {{QStringLiteral("VX_TEST_WRITE_SEAM"), QLatin1String(c.seam)}}, false,
                                                VX_PACKING_JOB_WITH_WRITE_SEAM)
                                   : runAs(c.saver, c.groups, QStringLiteral("s.vx3d"), temp.path(),
                                           QLatin1String(c.seam));
        EXPECT_TRUE(savedAProject(run, saved)) << run.out.toStdString() << run.err.toStdString();
        EXPECT_EQ(vxtest::accessOf(saved), QLatin1String(c.after));
        if (*c.warning) {
            EXPECT_TRUE(run.out.contains(QStringLiteral("warning: %1: ").arg(saved) + QLatin1String(c.warning)))
                << run.out.toStdString();
        } else {
            EXPECT_FALSE(run.out.contains(QStringLiteral("warning: %1").arg(saved))) << run.out.toStdString();
        }
    }
}

// Regression: root that may not give a file to another user (without CAP_CHOWN; in a user namespace that does
// not map the project's owner) failed the save, "Operation not permitted" / "Invalid argument", exit 1. It
// saves as any user would and says what it could not keep: the former owner keeps its rights through an entry
// of the list where the system lets the list name it, and is said to have lost them where not.
TEST(PackingProgram, RootThatMayNotGiveFilesAwaySavesAndSaysWhatWasNotKept)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a project of another user takes root to make";
    QTemporaryDir temp;
    placeCube(temp.path());
    const QString saved = temp.filePath(QStringLiteral("s.vx3d"));
    const QByteArray savedName = QFile::encodeName(saved);
    const struct
    {
        const char* what;
        const char* program;
        QStringList words;
        gid_t group;
        const char* after;
        QStringList warnings;
    } cases[] = {
        {"without CAP_CHOWN",
         "setpriv",
         {QStringLiteral("--bounding-set=-chown"), QStringLiteral("--")},
         2000,
         "0:0 0660 user:2000:rw- mask::rw-",
         {QStringLiteral("its owner, user 2000, could not be kept: the system does not let root give a file to "
                         "another user here; it is yours now, and user 2000 may still do with it what it could"),
          QStringLiteral("its group, group 2000, could not be kept: the system does not let root give the file to it "
                         "here")}},
        {"in a user namespace that does not map the owner",
         "unshare",
         {QStringLiteral("--user"), QStringLiteral("--map-root-user"), QStringLiteral("--")},
         0,
         "0:0 0600",
         {QStringLiteral("could not be kept: the system does not let root give a file to another user here; it is "
                         "yours now, and user 65534"),
          QStringLiteral("can no longer read or write it")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir(temp.filePath(QStringLiteral("out"))).removeRecursively());
        QFile::remove(saved);
        writeBytes(saved, kOldProject);
        ASSERT_EQ(::chown(savedName.constData(), 2000, c.group), 0);
        ASSERT_EQ(::chmod(savedName.constData(), 0660), 0);
        const ProgramRun run = runProgram(c.words + QStringList{QStringLiteral(VX_PACKING_JOB)}
                                              + saveArguments(QStringLiteral("s.vx3d")),
                                          temp.path(), 0, {}, {}, false, c.program);
        if (run.exitCode == 1 && run.err.startsWith(QLatin1String(c.program) + QLatin1Char(':'))) {
            std::cout << "not tried " << c.what << ", which this system does not allow: " << run.err.toStdString();
            continue;
        }
        EXPECT_TRUE(savedAProject(run, saved)) << run.out.toStdString() << run.err.toStdString();
        EXPECT_EQ(vxtest::accessOf(saved), QLatin1String(c.after));
        for (const QString& warning : c.warnings)
            EXPECT_TRUE(run.out.contains(warning)) << run.out.toStdString();
    }
}

// Regression: a folder whose fsync failed after the rename (EIO) failed the run, "Failed to write P", exit 1,
// though P held the new project; and where the system refused the write check's call (ENOSYS, EPERM), a project
// the user may write through an access control list was refused. The first is saved with a warning; the second
// saves.
TEST(PackingProgram, ASaveOnDiskIsNeverCalledFailedAndOneTheSystemCannotCheckIsJudgedByItsFile)
{
    QTemporaryDir temp;
    ASSERT_EQ(::chmod(QFile::encodeName(temp.path()).constData(), 0777), 0);
    placeCube(temp.path());
    const QString saved = temp.filePath(QStringLiteral("s.vx3d"));
    writeBytes(saved, kOldProject);
    ProgramRun run = runProgram(saveArguments(QStringLiteral("s.vx3d")), temp.path(), 0, {},
                                {{QStringLiteral("VX_TEST_WRITE_SEAM"), QStringLiteral("dirsync:fail:%1").arg(EIO)}},
                                false, VX_PACKING_JOB_WITH_WRITE_SEAM);
    EXPECT_TRUE(savedAProject(run, saved)) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("warning: %1: saved, but its folder could not be synced "
                                                "(Input/output error): its name may not survive a power loss")
                                     .arg(saved)))
        << run.out.toStdString();

    if (::geteuid() != 0)
        return;
    const QString unreachable = vxtest::whyUserCannotRun(65534, 65534,
                                                         {QStringLiteral(VX_PACKING_JOB_WITH_WRITE_SEAM)});
    if (!unreachable.isEmpty())
        GTEST_SKIP() << "the saves as an ordinary user, as " << unreachable.toStdString();
    for (const int refusal : {ENOSYS, EPERM}) {
        SCOPED_TRACE(refusal);
        ASSERT_TRUE(QDir(temp.filePath(QStringLiteral("out"))).removeRecursively());
        QFile::remove(saved);
        writeBytes(saved, kOldProject);
        ASSERT_EQ(::chmod(QFile::encodeName(saved).constData(), 0644), 0);
        ASSERT_TRUE(
            vxtest::ran({QStringLiteral("setfacl"), QStringLiteral("-m"), QStringLiteral("u:65534:rw"), saved}));
        run = runProgram(saveArguments(QStringLiteral("s.vx3d")), temp.path(), 0, {},
                         {{QStringLiteral("VX_TEST_WRITE_SEAM"), QStringLiteral("access:fail:%1").arg(refusal)}}, true,
                         VX_PACKING_JOB_WITH_WRITE_SEAM);
        EXPECT_TRUE(savedAProject(run, saved)) << run.out.toStdString() << run.err.toStdString();
    }
}

// Regression: two refusals named the wrong cause: a file another process put under a name where nothing stood
// was "replaced while it was written"; a link the user owns in the user's own 0775 folder of the user's private
// group was refused "in a folder others may write". The first names the file put there; the second saves.
TEST(PackingProgram, ASaveNamesTheCauseThatHappenedAndFollowsTheUsersOwnLink)
{
    QTemporaryDir temp;
    placeCube(temp.path());
    const QString saved = temp.filePath(QStringLiteral("s.vx3d"));
    const ProgramRun run = runProgram(
        saveArguments(QStringLiteral("s.vx3d")), temp.path(), 0, {},
        {{QStringLiteral("VX_TEST_WRITE_SEAM"), QStringLiteral("replace:hardlink:textures/cube_basecolor.png:s.vx3d")}},
        false, VX_PACKING_JOB_WITH_WRITE_SEAM);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("Failed to write %1: a file was put under the name while it was "
                                                "written; nothing was written")
                                     .arg(saved)))
        << run.out.toStdString() << run.err.toStdString();

    if (::geteuid() != 0)
        return;
    const QString home = temp.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/projects")));
    placeCube(home);
    ASSERT_TRUE(vxtest::ran({QStringLiteral("chown"), QStringLiteral("-R"), QStringLiteral("2000:2000"), home}));
    ASSERT_EQ(::chmod(QFile::encodeName(home).constData(), 0775), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(temp.path()).constData(), 0755), 0);
    const QString link = home + QStringLiteral("/s.vx3d");
    ASSERT_EQ(::symlink("projects/s.vx3d", QFile::encodeName(link).constData()), 0);
    ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), 2000, 2000), 0);
    const ProgramRun mine = runAs(2000, {2000}, QStringLiteral("s.vx3d"), home);
    EXPECT_TRUE(savedAProject(mine, home + QStringLiteral("/projects/s.vx3d")))
        << mine.out.toStdString() << mine.err.toStdString();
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
