// A process's own temporary folder: made private and marked, removed by its owner, and removed by a
// later process only once its owner has ended; nothing else under the temporary folder is touched.
#include "qel_tools/core/OwnedTempFolder.h"
#include "ChildProcesses.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vx;

namespace {

const QString kPrefix = QStringLiteral("vx-test-owned");

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// What a run killed while it extracted media leaves: the marked folder with media in a sub-folder.
QString leftover(const QString& base, const QString& name)
{
    const QString folder = base + QLatin1Char('/') + name;
    EXPECT_TRUE(QDir().mkpath(folder + QStringLiteral("/fbx-embedded-media/0-model.fbx")));
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    writeFile(folder + QLatin1Char('/') + QLatin1String(OwnedTempFolder::kMarkName), QByteArray());
    writeFile(folder + QStringLiteral("/fbx-embedded-media/0-model.fbx/wood.png"), QByteArray(1000, 'w'));
    return folder;
}

QStringList entries(const QString& folder)
{
    QStringList names;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(QDir(folder).relativeFilePath(it.next()));
    names.sort();
    return names;
}

TEST(OwnedTempFolder, IsPrivateMarkedAndRemovedByItsOwner)
{
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    auto folder = std::make_unique<OwnedTempFolder>(base.path(), kPrefix);
    ASSERT_TRUE(folder->isValid());
    EXPECT_TRUE(QFileInfo(folder->path()).fileName().startsWith(kPrefix + QLatin1Char('-')));
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(folder->path()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(QFileInfo(folder->path() + QLatin1Char('/') + QLatin1String(OwnedTempFolder::kMarkName)).isFile());

    ASSERT_TRUE(QDir().mkpath(folder->path() + QStringLiteral("/a/b")));
    writeFile(folder->path() + QStringLiteral("/a/b/media.png"), "png");
    // A living owner's folder, this process's own included, is never another's to remove.
    EXPECT_EQ(OwnedTempFolder::removeEnded(base.path(), kPrefix).folders, 0);
    EXPECT_TRUE(QFileInfo::exists(folder->path() + QStringLiteral("/a/b/media.png")));

    const QString path = folder->path();
    folder.reset();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(entries(base.path()).isEmpty());
}

// A process that made its folder and was then killed: its folder stays while it lives, stopped or
// not, and goes with the next removal once it is gone.
TEST(OwnedTempFolder, FolderOfAKilledProcessIsRemovedOnlyOnceItHasEnded)
{
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        OwnedTempFolder folder(base.path(), kPrefix);
        const QByteArray media = QFile::encodeName(folder.path() + QStringLiteral("/media.png"));
        FILE* file = std::fopen(media.constData(), "w");
        const bool written = file && std::fputs("png", file) >= 0 && std::fclose(file) == 0;
        const char answer = folder.isValid() && written ? 'y' : 'n';
        [[maybe_unused]] const ssize_t sent = ::write(ready[1], &answer, 1);
        ::pause();
        std::_Exit(0);
    }
    ::close(ready[1]);
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(answer, 'y');
    const QStringList made = entries(base.path());
    ASSERT_EQ(made.size(), 3) << made.join(QLatin1Char(' ')).toStdString();

    // Stopped for certain, not merely sent the signal: a stopped owner still holds its folder.
    ASSERT_TRUE(vxtest::holdStill(child));
    EXPECT_EQ(OwnedTempFolder::removeEnded(base.path(), kPrefix).folders, 0);
    EXPECT_EQ(entries(base.path()), made);

    ASSERT_TRUE(vxtest::signalOwnChild(child, SIGKILL));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(entries(base.path()), made);
    const OwnedTempFolder::Removed removed = OwnedTempFolder::removeEnded(base.path(), kPrefix);
    EXPECT_EQ(removed.folders, 1);
    EXPECT_EQ(removed.bytes, 3);
    EXPECT_TRUE(entries(base.path()).isEmpty());
}

// Only marked folders of this user with the pattern's name are removed, only their folders and plain
// files, never through a link.
TEST(OwnedTempFolder, RemovesNothingThatIsNotAnEndedProcesssOwn)
{
    QTemporaryDir base;
    QTemporaryDir outside;
    ASSERT_TRUE(base.isValid() && outside.isValid());
    const QString b = base.path() + QLatin1Char('/');

    // Removed: ended, marked, of the pattern.
    leftover(base.path(), kPrefix + QStringLiteral("-Ab3dE9"));
    // Kept whole: no mark (an older version's, or one whose owner has not marked it yet).
    ASSERT_TRUE(QDir().mkpath(b + kPrefix + QStringLiteral("-NoMark/media")));
    writeFile(b + kPrefix + QStringLiteral("-NoMark/media/wood.png"), "png");
    // Kept: names outside the pattern.
    leftover(base.path(), kPrefix + QStringLiteral("-short"));
    leftover(base.path(), kPrefix + QStringLiteral("-toolong1"));
    leftover(base.path(), QStringLiteral("other-Ab3dE9"));
    // Kept: a link of the pattern to a marked folder elsewhere, and a plain file of the pattern.
    const QString target = leftover(outside.path(), kPrefix + QStringLiteral("-Target"));
    ASSERT_TRUE(QFile::link(target, b + kPrefix + QStringLiteral("-Linked")));
    writeFile(b + kPrefix + QStringLiteral("-AFile1"), "file");
    // Emptied of its own files, kept for the link inside it, whose target stays.
    const QString withLink = leftover(base.path(), kPrefix + QStringLiteral("-Link42"));
    writeFile(outside.path() + QStringLiteral("/precious"), "precious");
    ASSERT_TRUE(QFile::link(outside.path() + QStringLiteral("/precious"), withLink + QStringLiteral("/precious")));
    const QStringList outsideBefore = entries(outside.path());

    const OwnedTempFolder::Removed removed = OwnedTempFolder::removeEnded(base.path(), kPrefix);
    EXPECT_EQ(removed.folders, 1);
    EXPECT_EQ(removed.bytes, 2000);
    const QStringList expected = {
        QStringLiteral("other-Ab3dE9"),
        QStringLiteral("other-Ab3dE9/.vellumix3d-owner"),
        QStringLiteral("other-Ab3dE9/fbx-embedded-media"),
        QStringLiteral("other-Ab3dE9/fbx-embedded-media/0-model.fbx"),
        QStringLiteral("other-Ab3dE9/fbx-embedded-media/0-model.fbx/wood.png"),
        kPrefix + QStringLiteral("-AFile1"),
        kPrefix + QStringLiteral("-Link42"),
        kPrefix + QStringLiteral("-Link42/.vellumix3d-owner"),
        kPrefix + QStringLiteral("-Link42/precious"),
        kPrefix + QStringLiteral("-Linked"),
        kPrefix + QStringLiteral("-NoMark"),
        kPrefix + QStringLiteral("-NoMark/media"),
        kPrefix + QStringLiteral("-NoMark/media/wood.png"),
        kPrefix + QStringLiteral("-short"),
        kPrefix + QStringLiteral("-short/.vellumix3d-owner"),
        kPrefix + QStringLiteral("-short/fbx-embedded-media"),
        kPrefix + QStringLiteral("-short/fbx-embedded-media/0-model.fbx"),
        kPrefix + QStringLiteral("-short/fbx-embedded-media/0-model.fbx/wood.png"),
        kPrefix + QStringLiteral("-toolong1"),
        kPrefix + QStringLiteral("-toolong1/.vellumix3d-owner"),
        kPrefix + QStringLiteral("-toolong1/fbx-embedded-media"),
        kPrefix + QStringLiteral("-toolong1/fbx-embedded-media/0-model.fbx"),
        kPrefix + QStringLiteral("-toolong1/fbx-embedded-media/0-model.fbx/wood.png"),
    };
    QStringList sortedExpected = expected;
    sortedExpected.sort();
    EXPECT_EQ(entries(base.path()), sortedExpected);
    EXPECT_EQ(entries(outside.path()), outsideBefore);
}

// A folder that cannot be made is named with the system's reason, for the message of whatever needed it.
TEST(OwnedTempFolder, FolderThatCannotBeMadeIsNamedWithTheReason)
{
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString file = base.path() + QStringLiteral("/file");
    writeFile(file, "not a folder");
    const OwnedTempFolder folder(file, kPrefix);
    EXPECT_FALSE(folder.isValid());
    EXPECT_EQ(folder.failure(), file + QStringLiteral("/.") + kPrefix + QStringLiteral("-XXXXXX: Not a directory"));
}

// Regression: a kill between mkdtemp and the mark, or between the removal of the mark and of the
// folder, left an empty folder that no later start removed. Such a folder has a hidden name, and one
// whose lock is free is removed; one whose lock is held (a process that has just made it) stays, and so
// does an empty folder of the visible form, which QTemporaryDir's default names have too.
TEST(OwnedTempFolder, EmptyFolderOfAKilledProcessIsRemovedUnlessItIsLocked)
{
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString ended = base.path() + QStringLiteral("/.") + kPrefix + QStringLiteral("-Empty1");
    const QString living = base.path() + QStringLiteral("/.") + kPrefix + QStringLiteral("-Empty2");
    const QString temporaryDir = base.path() + QLatin1Char('/') + kPrefix + QStringLiteral("-Empty3");
    for (const QString& folder : {ended, living, temporaryDir})
        ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0700), 0);
    const int held = ::open(QFile::encodeName(living).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    EXPECT_EQ(OwnedTempFolder::removeEnded(base.path(), kPrefix).folders, 1);
    QStringList kept = {QFileInfo(living).fileName(), QFileInfo(temporaryDir).fileName()};
    kept.sort();
    EXPECT_EQ(entries(base.path()), kept);
    ::close(held);
}

// A process killed while it removed its folder, once the folder is under its hidden name: the next start
// finishes the removal.
TEST(OwnedTempFolder, FolderOfAProcessKilledWhileItRemovedItIsRemoved)
{
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    leftover(base.path(), QStringLiteral(".") + kPrefix + QStringLiteral("-Gone12"));
    EXPECT_EQ(OwnedTempFolder::removeEnded(base.path(), kPrefix).folders, 1);
    EXPECT_TRUE(entries(base.path()).isEmpty());
}

// Regression: a start killed while it removed an ended process's folder, after the mark and before the
// folder itself, left the folder empty under its visible name, which no later start takes (QTemporaryDir's
// names have that form). The folder goes under a hidden name before it is emptied, as its owner's does,
// so the next start removes what such a kill leaves.
TEST(OwnedTempFolder, FolderLeftByAStartKilledWhileItRemovedItIsRemoved)
{
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    leftover(base.path(), kPrefix + QStringLiteral("-Ended1"));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        OwnedTempFolder::setStepHook([](const char*) { std::_Exit(86); });
        OwnedTempFolder::removeEnded(base.path(), kPrefix);
        std::_Exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 86) << "the start was to be killed before it removed the emptied folder";
    const QStringList left = entries(base.path());
    ASSERT_EQ(left.size(), 1) << left.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(left.first().startsWith(QLatin1Char('.'))) << left.first().toStdString();

    EXPECT_EQ(OwnedTempFolder::removeEnded(base.path(), kPrefix).folders, 1);
    EXPECT_TRUE(entries(base.path()).isEmpty());
}

// Regression: an ended process's folder that held a bind mount of a folder of the same file system (same
// device) was emptied through the mount, at any depth. Nothing is removed across a mount point, whether
// the mount is inside such a folder or over the folder itself. The mounts are made in a child process
// with a mount namespace of its own, so that none outlives it.
TEST(OwnedTempFolder, NothingIsRemovedAcrossAMount)
{
    QTemporaryDir base;
    QTemporaryDir outside;
    ASSERT_TRUE(base.isValid() && outside.isValid());
    const QString folder = leftover(base.path(), kPrefix + QStringLiteral("-Mount1"));
    const QString inner = folder + QStringLiteral("/fbx-embedded-media/mounted");
    ASSERT_TRUE(QDir().mkpath(inner));
    const QString victim = outside.path() + QStringLiteral("/victim");
    ASSERT_TRUE(QDir().mkpath(victim + QStringLiteral("/deep")));
    writeFile(victim + QStringLiteral("/deep/precious"), "precious");
    // A marked folder elsewhere, mounted over an empty folder of the pattern.
    const QString over = base.path() + QLatin1Char('/') + kPrefix + QStringLiteral("-Mount2");
    ASSERT_EQ(::mkdir(QFile::encodeName(over).constData(), 0700), 0);
    const QString marked = leftover(outside.path(), kPrefix + QStringLiteral("-Marked"));
    const QStringList outsideBefore = entries(outside.path());

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount(QFile::encodeName(victim).constData(), QFile::encodeName(inner).constData(), nullptr, MS_BIND,
                       nullptr)
                   != 0
            || ::mount(QFile::encodeName(marked).constData(), QFile::encodeName(over).constData(), nullptr, MS_BIND,
                       nullptr)
                   != 0)
            std::_Exit(77);
        const OwnedTempFolder::Removed removed = OwnedTempFolder::removeEnded(base.path(), kPrefix);
        std::_Exit(removed.folders == 0 && removed.bytes == 1000 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no mount namespace can be made here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the folders of the pattern are kept, and only the medium beside the mount "
                                         "is removed";
    EXPECT_EQ(entries(outside.path()), outsideBefore);
    // The rest of the folder went: its own medium; the folder stays for the mount that was in it.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/fbx-embedded-media/0-model.fbx/wood.png")));
    EXPECT_TRUE(QFileInfo::exists(inner));
}

} // namespace
