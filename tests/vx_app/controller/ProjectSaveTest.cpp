// The window's save of a project (ProjectController::saveProject) as the judged write makes it: what it takes
// for the file it judged, what it shows of itself before its rename, where a link leads it.
#include "../AppTestSupport.h"
#include "OwnMounts.h"

#include "app/controller/ProjectController.h"
#include "model/project/DataModelWriter.h"
#include "model/project/Project.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/core/FileTools.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vx;

namespace {

// Whether `name` is one a save of "p.vx3d" killed between its link and its rename leaves its file under.
bool isLeftoverName(const QString& name)
{
    static const QRegularExpression form(QStringLiteral("^\\.p\\.vx3d\\.[0-9a-z]{13}$"));
    return form.match(name).hasMatch();
}

QByteArray bytesOf(const QString& file)
{
    QFile read(file);
    return read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray();
}

class ProjectSaveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        controller.newProject();
    }
    void TearDown() override { FileTools::setWriteSeam({}); }

    QString path(const QString& relative) const { return dir.filePath(relative); }
    // A project of its own under the name, which the save may replace.
    static void placeOtherProject(const QString& file)
    {
        Project other;
        other.filename()->setValueWithoutUndoAndAnnounceChange(GFileName(file));
        DataModelWriter().writeToFile(&other);
    }
    // The save's refusal, or an empty text; what a save that is done says goes to `said`.
    QString saveFailure(const QString& file, QStringList* said = nullptr)
    {
        try {
            const QStringList notes = controller.saveProject(file);
            if (said)
                *said = notes;
        } catch (const Error& error) {
            return error.toString();
        }
        return QString();
    }
    // A project of its own under the name, owned by `owner`:`group` with `mode` and, unless empty, the list
    // entries setfacl takes.
    static void placeProjectOf(const QString& file, uid_t owner, gid_t group, mode_t mode, const char* list)
    {
        QFile::remove(file);
        placeOtherProject(file);
        const QByteArray name = QFile::encodeName(file);
        ASSERT_EQ(::chown(name.constData(), owner, group), 0);
        ASSERT_EQ(::chmod(name.constData(), mode), 0);
        if (*list) {
            ASSERT_TRUE(vxtest::ran({QStringLiteral("setfacl"), QStringLiteral("-m"), QLatin1String(list), file}));
        }
    }

    QTemporaryDir dir;
    ProjectController controller;
};

} // namespace

// Regression: a touch, a chmod to the same mode or a backup tool's hard link made while the window saved its
// project refused the save, "the name leads to another file than the one checked before the write". Each
// saves; meanwhile the save shows nothing of its own in the folder, and its file is never open to more than
// the project's mode allows.
TEST_F(ProjectSaveTest, ASaveTakesItsFileWhateverBefellItsTimesModeOrLinksAndShowsNothingBeforeItsRename)
{
    const QString folder = path(QStringLiteral("p"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString saved = folder + QStringLiteral("/p.vx3d");
    const QByteArray savedName = QFile::encodeName(saved);
    const QString backup = folder + QStringLiteral("/backup.vx3d");
    const struct
    {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        {"nothing", [] {}},
        {"touched", [&] { ASSERT_EQ(::utimensat(AT_FDCWD, savedName.constData(), nullptr, 0), 0); }},
        {"given its mode again", [&] { ASSERT_EQ(::chmod(savedName.constData(), 0600), 0); }},
        {"given a second name",
         [&] { ASSERT_EQ(::link(savedName.constData(), QFile::encodeName(backup).constData()), 0); }},
    };
    for (const FileTools::WriteStep step : {FileTools::WriteStep::BeforeNameResolved, FileTools::WriteStep::Created,
                                            FileTools::WriteStep::BeforeReplacing}) {
        for (const auto& c : changes) {
            SCOPED_TRACE(testing::Message() << c.what << " at step " << int(step));
            QFile::remove(saved);
            QFile::remove(backup);
            placeOtherProject(saved);
            ASSERT_EQ(::chmod(savedName.constData(), 0600), 0);
            const QByteArray before = bytesOf(saved);
            QList<mode_t> modes;
            QStringList named;
            FileTools::setWriteSeam([&](FileTools::WriteStep at, const QString&) {
                if (at == FileTools::WriteStep::Created || at == FileTools::WriteStep::Syncing) {
                    modes += vxtest::unnamedFilesOf(::getpid(), folder);
                    named += QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
                }
                if (at == step)
                    c.change();
            });
            EXPECT_EQ(saveFailure(saved), QString());
            FileTools::setWriteSeam({});
            EXPECT_TRUE(bytesOf(saved).contains("<vellumix3d_project"));
            EXPECT_EQ(modes.size(), 2);
            for (const mode_t mode : std::as_const(modes))
                EXPECT_EQ(mode & ~mode_t(0600), 0u) << std::oct << mode;
            named.removeAll(QStringLiteral("backup.vx3d"));
            EXPECT_EQ(named, (QStringList{QStringLiteral("p.vx3d"), QStringLiteral("p.vx3d")}));
            if (QFileInfo::exists(backup)) {
                EXPECT_EQ(bytesOf(backup), before);
            }
        }
    }
}

// Regression: Ctrl+S and Save As of a name that is a link to a project not made yet (a dotfiles folder) were
// refused, "a link to a file that is not there". The project is made where the link leads, the link kept; a
// link in a folder others may write is refused, saying so.
TEST_F(ProjectSaveTest, ASaveThroughALinkToAProjectNotMadeYetMakesItUnlessOthersMayWriteTheLinksFolder)
{
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("dotfiles"))));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("shared"))));
    ASSERT_EQ(::chmod(QFile::encodeName(path(QStringLiteral("shared"))).constData(), 01777), 0);
    const QString theirs = path(QStringLiteral("shared/p.vx3d"));
    ASSERT_EQ(::symlink("../dotfiles/p.vx3d", QFile::encodeName(theirs).constData()), 0);
    // A link is someone else's only when another user owns it, which takes root to make.
    if (::geteuid() == 0) {
        ASSERT_EQ(::lchown(QFile::encodeName(theirs).constData(), 2002, 2002), 0);
        EXPECT_TRUE(saveFailure(theirs).contains(QStringLiteral("in a folder others may write")));
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("dotfiles/p.vx3d"))));
    }

    const QString mine = path(QStringLiteral("p.vx3d"));
    ASSERT_EQ(::symlink("dotfiles/p.vx3d", QFile::encodeName(mine).constData()), 0);
    EXPECT_EQ(saveFailure(mine), QString());
    EXPECT_TRUE(QFileInfo(mine).isSymLink());
    EXPECT_TRUE(bytesOf(path(QStringLiteral("dotfiles/p.vx3d"))).contains("<vellumix3d_project"));
}

// Regression: the window's save gave the project the saver's group and defaults: a project of another group
// came back of the saver's, an access control list entry was dropped, and root's Ctrl+S on a user's project made
// it root's. Owner, group and list are kept where the saver may give them, else the project comes back narrowed
// and the save says so; a chmod made while it is written is what it has after.
TEST_F(ProjectSaveTest, TheSaveKeepsWhoMayReadTheProjectOrNarrowsItAndSaysSo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "projects of other users and groups take root to make";
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    const QString saved = path(QStringLiteral("p.vx3d"));
    const struct
    {
        const char* what;
        gid_t group;
        mode_t mode;
        const char* list;
        uid_t saver;
        std::vector<gid_t> groups;
        const char* after;
        const char* said;
    } cases[] = {
        {"of another group the owner is in", 3000, 0640, "", 2000, {2500, 3000}, "2000:3000 0640", ""},
        {"of a group the owner is not in",
         3000,
         0640,
         "",
         2000,
         {2500},
         "2000:2500 0600",
         "its permissions were narrowed from 0640 to 0600"},
        {"with a list entry", 2000, 0640, "u:2003:r", 2000, {2000}, "2000:2000 0640 user:2003:r-- mask::r--", ""},
        {"saved by root", 2000, 0600, "", 0, {0}, "2000:2000 0600", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        placeProjectOf(saved, 2000, c.group, c.mode, c.list);
        QStringList said;
        QString failure;
        {
            vxtest::ActingAs saver(c.saver, c.groups);
            ASSERT_TRUE(saver.acting());
            failure = saveFailure(saved, &said);
        }
        EXPECT_EQ(failure, QString());
        EXPECT_EQ(vxtest::accessOf(saved), QLatin1String(c.after));
        EXPECT_EQ(said.join(QLatin1Char('\n')).contains(QLatin1String(c.said)), true)
            << said.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(said.isEmpty(), !*c.said);
    }

    placeProjectOf(saved, 2000, 2000, 0644, "");
    FileTools::setWriteSeam([&](FileTools::WriteStep at, const QString&) {
        if (at == FileTools::WriteStep::Syncing) {
            ASSERT_EQ(::chmod(QFile::encodeName(saved).constData(), 0600), 0);
        }
    });
    EXPECT_EQ(saveFailure(saved), QString());
    EXPECT_EQ(vxtest::accessOf(saved), QStringLiteral("2000:2000 0600"));
}

// Regression: a save killed between giving the new project a free name beside the old one and its rename left
// the new project there for good. The next save of the name removes it.
TEST_F(ProjectSaveTest, WhatASaveKilledBeforeItsRenameLeavesTheNextSaveRemoves)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    const QString folder = path(QStringLiteral("p"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString saved = folder + QStringLiteral("/p.vx3d");
    placeOtherProject(saved);
    const QByteArray before = bytesOf(saved);
    EXPECT_EXIT(
        {
            FileTools::setWriteSeam([](FileTools::WriteStep at, const QString&) {
                if (at == FileTools::WriteStep::Linked)
                    ::raise(SIGKILL);
            });
            controller.saveProject(saved);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    ASSERT_EQ(left.size(), 2) << left.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(isLeftoverName(left.first()));
    EXPECT_EQ(bytesOf(saved), before);
    EXPECT_EQ(saveFailure(saved), QString());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{QStringLiteral("p.vx3d")});
}

// Regression: Save As whose folder's fsync failed after the rename (EIO) said "Failed to write" and kept the old
// name, though the new file held the project. It is saved under the new name and says that its name may not
// survive a power loss.
TEST_F(ProjectSaveTest, ASaveAsWhoseFolderCannotBeSyncedTakesTheNewNameAndSaysSo)
{
    const QString first = path(QStringLiteral("first.vx3d"));
    ASSERT_EQ(saveFailure(first), QString());
    FileTools::setWriteFailure(
        [](FileTools::WriteCall call) { return call == FileTools::WriteCall::FolderSync ? EIO : 0; });
    const auto cleared = qScopeGuard([] { FileTools::setWriteFailure({}); });
    const QString renamed = path(QStringLiteral("renamed.vx3d"));
    QStringList said;
    EXPECT_EQ(saveFailure(renamed, &said), QString());
    EXPECT_EQ(said, QStringList{QStringLiteral("%1: saved, but its folder could not be synced (Input/output error): "
                                               "its name may not survive a power loss")
                                    .arg(renamed)});
    EXPECT_EQ(controller.project()->filename()->value().path(), renamed);
    EXPECT_TRUE(bytesOf(renamed).contains("<vellumix3d_project"));
}

// Regression: where the system refused the write check's call (a kernel without faccessat2, a container's filter
// answering EPERM), a project the user may write through an access control list was refused. The project's own
// access decides then.
TEST_F(ProjectSaveTest, ASaveWhoseAccessCheckTheSystemRefusesJudgesTheProjectItself)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a project another user may write takes root to make";
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    const QString saved = path(QStringLiteral("p.vx3d"));
    for (const int refusal : {ENOSYS, EPERM}) {
        SCOPED_TRACE(refusal);
        FileTools::setWriteFailure(
            [refusal](FileTools::WriteCall call) { return call == FileTools::WriteCall::AccessCheck ? refusal : 0; });
        for (const char* list : {"u:2000:rw", "u:2000:r"}) {
            SCOPED_TRACE(list);
            placeProjectOf(saved, 0, 0, 0644, list);
            QString failure;
            {
                vxtest::ActingAs user(2000, {2000});
                ASSERT_TRUE(user.acting());
                failure = saveFailure(saved);
            }
            EXPECT_EQ(failure, QLatin1String(list).endsWith(QLatin1String("rw"))
                                   ? QString()
                                   : QStringLiteral("Failed to write %1: Permission denied").arg(saved));
        }
        FileTools::setWriteFailure({});
    }
}

// Regression: two refusals named the wrong cause: a file another process put under a name where nothing stood
// was "replaced while it was written"; and a link the user owns in the user's own 0775 folder of the user's
// private group was refused "in a folder others may write". The first names the file put there; the second saves.
TEST_F(ProjectSaveTest, ASaveNamesTheCauseThatHappenedAndFollowsTheUsersOwnLink)
{
    const QString saved = path(QStringLiteral("new.vx3d"));
    FileTools::setWriteSeam([&](FileTools::WriteStep at, const QString&) {
        if (at == FileTools::WriteStep::BeforeReplacing)
            placeOtherProject(saved);
    });
    EXPECT_EQ(saveFailure(saved), QStringLiteral("Failed to write %1: a file was put under the name while it was "
                                                 "written; nothing was written")
                                      .arg(saved));
    FileTools::setWriteSeam({});

    if (::geteuid() != 0)
        return;
    const QString home = path(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/projects")));
    for (const QString& folder : {home, home + QStringLiteral("/projects")})
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 2000, 2000), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(home).constData(), 0775), 0);
    const QString link = home + QStringLiteral("/p.vx3d");
    ASSERT_EQ(::symlink("projects/p.vx3d", QFile::encodeName(link).constData()), 0);
    ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), 2000, 2000), 0);
    QString failure;
    {
        vxtest::ActingAs user(2000, {2000});
        ASSERT_TRUE(user.acting());
        failure = saveFailure(link);
    }
    EXPECT_EQ(failure, QString());
    EXPECT_TRUE(bytesOf(home + QStringLiteral("/projects/p.vx3d")).contains("<vellumix3d_project"));
}

// Regression: a project on an overlay file system's lower layer refused the window's first save: the check
// whether it may be written opened it for writing, which copied it up and gave it a new change time. It
// saves at the first try. The test runs itself again in a mount namespace of its own, so that the overlay
// outlives nothing.
TEST_F(ProjectSaveTest, AProjectOnAnOverlaysLowerLayerSavesAtTheFirstTry)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting an overlay file system takes root";
    bool inside = false;
    vxtest::rerunInOwnMountNamespace(&inside);
    if (!inside)
        return;

    for (const char* folder : {"lower", "upper", "work", "merged"})
        ASSERT_TRUE(QDir().mkpath(path(QLatin1String(folder))));
    placeOtherProject(path(QStringLiteral("lower/p.vx3d")));
    const QByteArray before = bytesOf(path(QStringLiteral("lower/p.vx3d")));
    const QByteArray options = "lowerdir=" + QFile::encodeName(path(QStringLiteral("lower")))
                               + ",upperdir=" + QFile::encodeName(path(QStringLiteral("upper")))
                               + ",workdir=" + QFile::encodeName(path(QStringLiteral("work")));
    const QByteArray merged = QFile::encodeName(path(QStringLiteral("merged")));
    if (::mount("overlay", merged.constData(), "overlay", 0, options.constData()) != 0)
        GTEST_SKIP() << "no overlay can be mounted here: " << std::strerror(errno);
    const auto unmount = qScopeGuard([&merged] { ::umount2(merged.constData(), MNT_DETACH); });
    EXPECT_EQ(saveFailure(path(QStringLiteral("merged/p.vx3d"))), QString());
    EXPECT_EQ(bytesOf(path(QStringLiteral("lower/p.vx3d"))), before);
    EXPECT_TRUE(bytesOf(path(QStringLiteral("upper/p.vx3d"))).contains("<vellumix3d_project"));
}
