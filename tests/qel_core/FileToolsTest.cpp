#include "FileTestHelpers.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/core/FileTools.h"

#include "OtherProcess.h"
#include "OwnMounts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vx;

using filetest::contentOf;
using filetest::put;

namespace {

// Whether `name` is one a save of "s.vx3d" killed between its link and its rename leaves its file under.
bool isLeftoverName(const QString& name)
{
    static const QRegularExpression form(QStringLiteral("^\\.s\\.vx3d\\.[0-9a-z]{13}$"));
    return form.match(name).hasMatch();
}

QString errorText(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Error& e) {
        return e.toString();
    }
    return QStringLiteral("<no error>");
}

class FileToolsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mTemp.isValid());
        // Reachable by the unprivileged user of the permission tests.
        ::chmod(QFile::encodeName(mTemp.path()).constData(), 0755);
    }
    QString path(const QString& relative) const { return mTemp.filePath(relative); }

    QTemporaryDir mTemp;
};

TEST_F(FileToolsTest, ReadAllOfMissingFileNamesPathAndReason)
{
    const QString missing = path(QStringLiteral("%1 missing.bin"));
    EXPECT_EQ(errorText([&] { FileTools::readAll(missing, FileTools::Binary); }),
              QStringLiteral("Failed to load %1: No such file or directory").arg(missing));
}

TEST_F(FileToolsTest, ReadAllReturnsContentAndEmptyForEmptyFile)
{
    put(path(QStringLiteral("a.bin")), QByteArray("a\r\nb\0c", 6));
    put(path(QStringLiteral("empty.bin")), QByteArray());
    EXPECT_EQ(FileTools::readAll(path(QStringLiteral("a.bin")), FileTools::Binary), QByteArray("a\r\nb\0c", 6));
    EXPECT_TRUE(FileTools::readAll(path(QStringLiteral("empty.bin")), FileTools::Binary).isEmpty());
}

// Names a stranger's file may hold: a pipe nobody writes to blocks an open or a read for ever, a
// device never ends. Each is refused at once, named, with its cause.
TEST_F(FileToolsTest, OnlyRegularFilesAreRead)
{
    const QString fifo = path(QStringLiteral("pipe.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const QString zero = path(QStringLiteral("zero.png"));
    const QString random = path(QStringLiteral("random.fbx"));
    const QString fifoLink = path(QStringLiteral("pipe-link.png"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/urandom"), random));
    ASSERT_TRUE(QFile::link(fifo, fifoLink));
    const struct
    {
        QString path;
        const char* cause;
    } cases[] = {
        {fifo, "not a regular file (a pipe)"},     {fifoLink, "not a regular file (a pipe)"},
        {zero, "not a regular file (a device)"},   {random, "not a regular file (a device)"},
        {path(QString()), "a folder, not a file"},
    };
    for (const auto& c : cases) {
        const QString expected = QStringLiteral("Failed to load %1: %2").arg(c.path, QString::fromLatin1(c.cause));
        EXPECT_EQ(errorText([&] { FileTools::readRegularFile(c.path); }), expected);
        EXPECT_EQ(errorText([&] { FileTools::readAll(c.path, FileTools::Binary); }), expected);
        EXPECT_EQ(FileTools::whyNotRegularFile(c.path), QString::fromLatin1(c.cause));
    }
}

TEST_F(FileToolsTest, ReadsStopAtTheirCap)
{
    const QString file = path(QStringLiteral("ten.bin"));
    put(file, QByteArray(10, 'x'));
    EXPECT_EQ(FileTools::readRegularFile(file, 10), QByteArray(10, 'x'));
    EXPECT_EQ(errorText([&] { FileTools::readRegularFile(file, 9); }),
              QStringLiteral("Failed to load %1: larger than the limit of 9 bytes").arg(file));
    EXPECT_TRUE(FileTools::whyNotRegularFile(file).isEmpty());
}

TEST_F(FileToolsTest, ReadAllOfUnreadableFileFails)
{
    const QString secret = path(QStringLiteral("secret.bin"));
    put(secret);
    ::chmod(QFile::encodeName(secret).constData(), 0);
    filetest::Unprivileged nobody;
    EXPECT_EQ(errorText([&] { FileTools::readAll(secret, FileTools::Binary); }),
              QStringLiteral("Failed to load %1: Permission denied").arg(secret));
}

TEST_F(FileToolsTest, WriteAllCreatesMissingFoldersAndEmptyFiles)
{
    const QString deep = path(QStringLiteral("a/b/c/out.bin"));
    FileTools::writeAll(deep, QByteArray("data"), FileTools::Binary);
    EXPECT_EQ(contentOf(deep), QByteArray("data"));

    FileTools::writeAll(deep, QByteArray(), FileTools::Binary);
    EXPECT_TRUE(QFileInfo::exists(deep));
    EXPECT_EQ(QFileInfo(deep).size(), 0);
}

TEST_F(FileToolsTest, WriteAllIntoReadOnlyFolderFailsAndCreatesNothing)
{
    const QString folder = path(QStringLiteral("ro"));
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0555);
    filetest::Unprivileged nobody;

    for (const QString& target : {folder + QStringLiteral("/out.bin"), folder + QStringLiteral("/sub/out.bin")}) {
        const QString text = errorText([&] { FileTools::writeAll(target, QByteArray("x"), FileTools::Binary); });
        EXPECT_TRUE(text.startsWith(QStringLiteral("Failed to write %1: ").arg(target))) << qPrintable(text);
        EXPECT_GT(text.size(), QStringLiteral("Failed to write %1: ").arg(target).size());
    }
    EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// Regression: the folders still to be made were made by QDir::mkpath, which drops "link/.." by text and made
// them beside the link, and the file then failed to be written where the kernel takes its name. They are made
// where the kernel goes, and a write that fails after making them leaves none behind.
// Regression: a folder that could not be made was said as the "No such file or directory" of the open
// after it; a folder another process made meanwhile stopped the save; and the folders made were removed
// by name, a folder made by another process (taken for the save's own), or one a re-pointed link led to.
TEST_F(FileToolsTest, WriteAllMakesItsFoldersWhereTheKernelGoesAndRemovesThemWhenItFails)
{
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("real/deep"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("real/deep"), path(QStringLiteral("lnk"))));
    FileTools::writeAll(path(QStringLiteral("lnk/../new/sub/out.bin")), "data", FileTools::Binary);
    EXPECT_EQ(contentOf(path(QStringLiteral("real/new/sub/out.bin"))), QByteArray("data"));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("new"))));

    const QString tooLong = path(QStringLiteral("lnk/../made/sub/")) + QString(300, QLatin1Char('n'));
    const QString text = errorText([&] { FileTools::writeAll(tooLong, "x", FileTools::Binary); });
    EXPECT_TRUE(text.startsWith(QStringLiteral("Failed to write %1: ").arg(tooLong))) << qPrintable(text);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("real/made"))));

    // Each case in a folder of its own holding the user's tree (OtherProcess). A name of 300 letters makes
    // the write fail once its folders are made.
    using Other = vxtest::OtherProcess;
    const QString failing = QString(300, QLatin1Char('n'));
    const struct
    {
        const char* name;
        QString target;
        Other::Act other;
        const char* at;
        bool asNobody;
        const char* error; // "%1": the folder `at`; empty: the file is written
        QStringList left;  // the folders the save made that are left, holding the other process's own
    } cases[] = {
        {"made meanwhile at the first step",
         QStringLiteral("s1/s2/s3/p.bin"),
         Other::MakesTheFolder,
         "s1",
         false,
         "",
         {}},
        {"made meanwhile at the last step",
         QStringLiteral("s1/s2/s3/p.bin"),
         Other::MakesTheFolder,
         "s1/s2/s3",
         false,
         "",
         {}},
        {"made meanwhile, the write failing",
         QStringLiteral("s1/s2/") + failing,
         Other::MakesTheFolder,
         "s1",
         false,
         "File name too long",
         {}},
        {"made meanwhile below a made one, the write failing",
         QStringLiteral("s1/s2/") + failing,
         Other::MakesTheFolder,
         "s1/s2",
         false,
         "File name too long",
         {QStringLiteral("s1")}},
        {"a file in the way",
         QStringLiteral("s1/s2/p.bin"),
         Other::PutsAFile,
         "s1/s2",
         false,
         "Not a directory (making the folder %1)",
         {QStringLiteral("s1")}},
        {"a folder that may not be written",
         QStringLiteral("A/new/sub/p.bin"),
         Other::Nothing,
         "A/new",
         true,
         "Permission denied (making the folder %1)",
         {}},
        {"a link re-pointed before the removal",
         QStringLiteral("lnk/new/sub/") + failing,
         Other::RepointsTheLink,
         "lnk/new",
         false,
         "File name too long",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        const QString at = dir.filePath(QString::fromLatin1(c.at));
        Other other(dir.path(), c.other, at);
        const QByteArray writable = QFile::encodeName(dir.filePath(QStringLiteral("A")));
        if (c.asNobody)
            ::chmod(writable.constData(), 0555);
        const QString target = dir.filePath(c.target);
        QString error;
        {
            std::optional<filetest::Unprivileged> nobody;
            if (c.asNobody)
                nobody.emplace();
            error = errorText([&] { FileTools::writeAll(target, "data", FileTools::Binary); });
        }
        ::chmod(writable.constData(), 0755);
        EXPECT_EQ(other.acted(), c.other != Other::Nothing);
        if (!*c.error) {
            EXPECT_EQ(error.toStdString(), "<no error>");
            EXPECT_EQ(contentOf(target), QByteArray("data"));
            continue;
        }
        const QString cause = QString::fromLatin1(c.error).replace(QStringLiteral("%1"), at);
        EXPECT_EQ(error.toStdString(), QStringLiteral("Failed to write %1: %2").arg(target, cause).toStdString());
        // The user's files byte for byte, every folder there before still there, the other process's own
        // kept, and nothing else the save made left.
        const QHash<QString, QByteArray> after = vxtest::treeOf(dir.path());
        EXPECT_TRUE(after == other.expected(c.left)) << vxtest::namesOf(after);
    }
}

TEST_F(FileToolsTest, FoldersAreNeitherReadNorReplaced)
{
    put(path(QStringLiteral("plain")));
    const QString folder = path(QStringLiteral("folder"));
    put(folder + QStringLiteral("/inside.txt"));
    for (const QString& target : {path(QStringLiteral("plain/out.bin")), folder}) {
        EXPECT_TRUE(errorText([&] {
                        FileTools::writeAll(target, "x", FileTools::Binary);
                    }).startsWith(QStringLiteral("Failed to write %1: ").arg(target)))
            << qPrintable(target);
    }
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/inside.txt")));
    EXPECT_TRUE(errorText([&] {
                    FileTools::readAll(folder, FileTools::Binary);
                }).startsWith(QStringLiteral("Failed to load %1: ").arg(folder)));
}

TEST_F(FileToolsTest, WriteAllKeepsReadOnlyFileUntouched)
{
    const QString target = path(QStringLiteral("locked.vx3d"));
    put(target, "good");
    ::chmod(QFile::encodeName(target).constData(), 0444);
    filetest::Unprivileged nobody;
    EXPECT_EQ(errorText([&] { FileTools::writeAll(target, "new", FileTools::Binary); }),
              QStringLiteral("Failed to write %1: Permission denied").arg(target));
    EXPECT_EQ(contentOf(target), QByteArray("good"));
}

// Regression: writing used to empty the old file first, so a full disk destroyed a good project.
// Content smaller than the write buffer (8 KiB) used to be cut off and renamed over the good file.
TEST_F(FileToolsTest, FailedWriteOnFullDiskKeepsPreviousFile)
{
    const QString target = path(QStringLiteral("project.vx3d"));
    for (const int size : {8 << 10, 1 << 20}) {
        SCOPED_TRACE(size);
        put(target, "previous good content");

        // A file size limit makes the write fail the way a full disk does.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit oldLimit{};
        ::getrlimit(RLIMIT_FSIZE, &oldLimit);
        rlimit small = oldLimit;
        small.rlim_cur = 4096;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const QString text = errorText([&] { FileTools::writeAll(target, QByteArray(size, 'n'), FileTools::Binary); });
        ::setrlimit(RLIMIT_FSIZE, &oldLimit);
        std::signal(SIGXFSZ, oldHandler);

        EXPECT_TRUE(text.startsWith(QStringLiteral("Failed to write %1: ").arg(target))) << qPrintable(text);
        EXPECT_EQ(contentOf(target), QByteArray("previous good content"));
        EXPECT_EQ(QDir(mTemp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("project.vx3d")})
            << "no temporary file is left behind";
    }
}

TEST_F(FileToolsTest, WriteAllThroughLinkKeepsLinkAndPermissions)
{
    const QString real = path(QStringLiteral("real.txt"));
    const QString link = path(QStringLiteral("link.txt"));
    put(real, "old");
    ::chmod(QFile::encodeName(real).constData(), 0640);
    ASSERT_TRUE(QFile::link(real, link));

    FileTools::writeAll(link, "new", FileTools::Binary);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contentOf(real), QByteArray("new"));
    struct stat st
    {
    };
    ::stat(QFile::encodeName(real).constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Regression: a save handed the name it had checked to the write, which followed it again: the name made a
// link to a model (or the model's other name) between the check and the write, the model was replaced by
// what was saved. The write writes the file judged or nothing: the model stays as it was, the Error names the
// file, and no temporary file is left; the name left as the other process made it.
TEST_F(FileToolsTest, AJudgedWriteWritesTheFileJudgedOrNothing)
{
    const QString model = path(QStringLiteral("model.fbx"));
    const QString saved = path(QStringLiteral("s.vx3d"));
    const QString other = path(QStringLiteral("elsewhere/s.vx3d"));
    put(other, "their project");
    using Step = FileTools::WriteStep;
    const auto makeLink = [&] {
        QFile::remove(saved);
        ASSERT_TRUE(QFile::link(model, saved));
    };
    const auto makeHardLink = [&] {
        QFile::remove(saved);
        ASSERT_EQ(::link(QFile::encodeName(model).constData(), QFile::encodeName(saved).constData()), 0);
    };
    const struct
    {
        const char* what;
        bool thereBefore;
        Step step;
        std::function<void()> change;
    } cases[] = {
        {"a link to the model, before the name is resolved", true, Step::BeforeNameResolved, makeLink},
        {"a link to the model, before the file is replaced", true, Step::BeforeReplacing, makeLink},
        {"the model's other name, before the name is resolved", true, Step::BeforeNameResolved, makeHardLink},
        {"the model's other name, before the file is replaced", true, Step::BeforeReplacing, makeHardLink},
        {"a link to the model where nothing was", false, Step::BeforeReplacing, makeLink},
        {"a link to a file elsewhere where a link to the project was", true, Step::BeforeNameResolved,
         [&] {
             QFile::remove(saved);
             ASSERT_TRUE(QFile::link(other, saved));
         }},
        {"another file, before the file is replaced", true, Step::BeforeReplacing,
         [&] {
             QFile::remove(saved);
             put(saved, "their file");
         }},
        {"a pipe, before the file is replaced", true, Step::BeforeReplacing,
         [&] {
             QFile::remove(saved);
             ASSERT_EQ(::mkfifo(QFile::encodeName(saved).constData(), 0644), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put(model, "the model");
        QFile::remove(saved);
        if (c.thereBefore)
            put(saved, "the project");
        const FileTools::FileIdentity judged = FileTools::identityOf(saved);
        FileTools::setWriteSeam([&](Step step, const QString&) {
            if (step == c.step)
                c.change();
        });
        const QString text = errorText([&] { FileTools::writeAll(saved, "saved", FileTools::Binary, judged); });
        FileTools::setWriteSeam({});
        EXPECT_TRUE(text.startsWith(QStringLiteral("Failed to write %1: ").arg(saved))) << qPrintable(text);
        // Where nothing stood, the cause is the file put there, as the link's own refusal says it.
        if (!c.thereBefore) {
            EXPECT_TRUE(text.endsWith(QStringLiteral("a file was put under the name while it was written; nothing "
                                                     "was written")))
                << qPrintable(text);
        }
        EXPECT_EQ(contentOf(model), QByteArray("the model"));
        EXPECT_EQ(contentOf(other), QByteArray("their project"));
        EXPECT_EQ(QDir(mTemp.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  (QStringList{QStringLiteral("model.fbx"), QStringLiteral("s.vx3d")}));
    }

    // Unchanged, the file judged is replaced; through a link, the file the link leads to.
    QFile::remove(saved);
    put(saved, "the project");
    FileTools::writeAll(saved, "saved", FileTools::Binary, FileTools::identityOf(saved));
    EXPECT_EQ(contentOf(saved), QByteArray("saved"));
    const QString link = path(QStringLiteral("link.vx3d"));
    ASSERT_TRUE(QFile::link(other, link));
    FileTools::writeAll(link, "saved", FileTools::Binary, FileTools::identityOf(link));
    EXPECT_EQ(contentOf(other), QByteArray("saved"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

// Regression: the file judged was known by its change time as well, so a touch, a chmod to the same mode or
// a backup tool's hard link made while a project was written refused the save ("replaced while it was
// written"). The file is judged by what it is: each of them saves, and the other name keeps the old file.
TEST_F(FileToolsTest, AJudgedWriteTakesTheFileJudgedWhateverBefellItsTimesModeOrLinks)
{
    const QString saved = path(QStringLiteral("s.vx3d"));
    const QByteArray savedName = QFile::encodeName(saved);
    const QString backup = path(QStringLiteral("backup.vx3d"));
    using Step = FileTools::WriteStep;
    const struct
    {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        {"touched", [&] { ASSERT_EQ(::utimensat(AT_FDCWD, savedName.constData(), nullptr, 0), 0); }},
        {"given its mode again", [&] { ASSERT_EQ(::chmod(savedName.constData(), 0640), 0); }},
        {"given a second name",
         [&] { ASSERT_EQ(::link(savedName.constData(), QFile::encodeName(backup).constData()), 0); }},
    };
    for (const Step step : {Step::BeforeNameResolved, Step::Created, Step::BeforeReplacing}) {
        for (const auto& c : changes) {
            SCOPED_TRACE(testing::Message() << c.what << " at step " << int(step));
            QFile::remove(backup);
            put(saved, "the project");
            ::chmod(savedName.constData(), 0640);
            const FileTools::FileIdentity judged = FileTools::identityOf(saved);
            FileTools::setWriteSeam([&](Step at, const QString&) {
                if (at == step)
                    c.change();
            });
            const QString text = errorText([&] { FileTools::writeAll(saved, "saved", FileTools::Binary, judged); });
            FileTools::setWriteSeam({});
            EXPECT_EQ(text, QStringLiteral("<no error>"));
            EXPECT_EQ(contentOf(saved), QByteArray("saved"));
            if (QFileInfo::exists(backup)) {
                EXPECT_EQ(contentOf(backup), QByteArray("the project"));
            }
        }
    }
}

// Regression: the temporary file had a name beside the project from its start to the rename, so a save killed
// meanwhile left it behind for good, and it was made readable to all (0666 less the umask) before it was
// given the mode of the file it replaced: another user opened it while it was narrow and read the saved
// project through that. Until the rename nothing of the write has a name, and its file is never open to more
// than the file it replaces; once written, that file's mode is the new file's.
TEST_F(FileToolsTest, AWriteHasNoNameBeforeItsRenameAndIsNeverWiderThanTheFileItReplaces)
{
    const QString folder = path(QStringLiteral("p"));
    const QString saved = folder + QStringLiteral("/s.vx3d");
    const QByteArray savedName = QFile::encodeName(saved);
    ASSERT_TRUE(QDir().mkpath(folder));
    const int probe = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (probe < 0)
        GTEST_SKIP() << "the temporary folder's file system makes no file without a name";
    ::close(probe);
    const mode_t oldMask = ::umask(0);
    for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(02664)}) {
        SCOPED_TRACE(testing::Message() << "mode " << std::oct << mode);
        put(saved, "the project");
        ASSERT_EQ(::chmod(savedName.constData(), mode), 0);
        QList<mode_t> seen;
        QStringList named;
        FileTools::setWriteSeam([&](FileTools::WriteStep at, const QString&) {
            if (at != FileTools::WriteStep::Created && at != FileTools::WriteStep::Syncing)
                return;
            seen += vxtest::unnamedFilesOf(::getpid(), folder);
            named += QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        });
        const QString text = errorText(
            [&] { FileTools::writeAll(saved, "saved", FileTools::Binary, FileTools::identityOf(saved)); });
        FileTools::setWriteSeam({});
        EXPECT_EQ(text, QStringLiteral("<no error>"));
        EXPECT_EQ(named, (QStringList{QStringLiteral("s.vx3d"), QStringLiteral("s.vx3d")}));
        EXPECT_EQ(seen.size(), 2);
        for (const mode_t temporary : std::as_const(seen))
            EXPECT_EQ(temporary & ~mode, 0u) << std::oct << temporary;
        struct stat info
        {
        };
        ASSERT_EQ(::stat(savedName.constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode);
        EXPECT_EQ(contentOf(saved), QByteArray("saved"));
    }
    ::umask(oldMask);
}

// Regression: the new file was the writer's own, of the writer's group, with the old file's mode bits alone:
// a project of another group came back of the writer's group (its members could read it, the old group's no
// longer), an entry of its access control list was dropped (or a folder's default list put one back), root's
// save of a user's project made it root's, and a set-user-id bit was lost. Owner, group, list and mode are
// kept where the writer may give them, from before the first byte is written; where not, the file comes back
// narrowed and the write says so.
TEST_F(FileToolsTest, AWriteKeepsTheOwnerGroupAndListOfTheFileItReplacesOrNarrowsItAndSaysSo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "files of other users and groups take root to make";
    const QString folder = path(QStringLiteral("p"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    const QString saved = folder + QStringLiteral("/s.vx3d");
    const QByteArray savedName = QFile::encodeName(saved);
    const struct
    {
        const char* what;
        uid_t owner;
        gid_t group;
        mode_t mode;
        const char* list; // setfacl's entries, or empty
        uid_t saver;
        std::vector<gid_t> groups;
        const char* after; // accessOf the saved file
        const char* said;  // what the write tells, or empty
    } cases[] = {
        {"the owner, of another group it is in", 2000, 3000, 0640, "", 2000, {2500, 3000}, "2000:3000 0640", ""},
        {"the owner, of a group it is not in",
         2000,
         3000,
         0640,
         "",
         2000,
         {2500},
         "2000:2500 0600",
         "its group, group 3000, could not be kept"},
        {"the owner, with a list entry",
         2000,
         2000,
         0640,
         "u:2003:r",
         2000,
         {2000},
         "2000:2000 0640 user:2003:r-- mask::r--",
         ""},
        {"root, of a user", 2000, 2000, 0600, "", 0, {0}, "2000:2000 0600", ""},
        {"root, with a list entry",
         2000,
         3000,
         0660,
         "u:2003:rw,g:3001:r",
         0,
         {0},
         "2000:3000 0660 user:2003:rw- group:3001:r-- mask::rw-",
         ""},
        {"another member of the group",
         2000,
         3000,
         0664,
         "",
         2001,
         {3000},
         "2001:3000 0664 user:2000:rw- mask::rw-",
         "its owner, user 2000, could not be kept"},
        {"a user a list entry lets write, of a group it is not in",
         2000,
         3000,
         0660,
         "u:2005:rw",
         2005,
         {2005},
         "2005:2005 0660 user:2000:rw- mask::rw-",
         "narrowed from 0660 with the access control list u::rw-,u:2005:rw-,g::rw-,m::rw-,o::--- to 0660 with the "
         "access control list u::rw-,u:2000:rw-,g::---,m::rw-,o::---"},
        {"the owner, set-user-id", 2000, 2000, 04755, "", 2000, {2000}, "2000:2000 4755", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(saved);
        put(saved, "the project");
        ASSERT_EQ(::chown(savedName.constData(), c.owner, c.group), 0);
        ASSERT_EQ(::chmod(savedName.constData(), c.mode), 0);
        if (*c.list) {
            ASSERT_TRUE(vxtest::ran({QStringLiteral("setfacl"), QStringLiteral("-m"), QLatin1String(c.list), saved}));
        }
        const QString before = vxtest::accessOf(saved);
        QList<struct stat> atCreation;
        FileTools::setWriteSeam([&](FileTools::WriteStep at, const QString&) {
            if (at == FileTools::WriteStep::Created)
                atCreation = vxtest::unnamedFileInfoOf(::getpid(), folder);
        });
        QStringList said;
        QString text;
        {
            vxtest::ActingAs saver(c.saver, c.groups);
            ASSERT_TRUE(saver.acting());
            text = errorText(
                [&] { said = FileTools::writeAll(saved, "saved", FileTools::Binary, FileTools::identityOf(saved)); });
        }
        FileTools::setWriteSeam({});
        EXPECT_EQ(text, QStringLiteral("<no error>"));
        EXPECT_EQ(contentOf(saved), QByteArray("saved"));
        EXPECT_EQ(vxtest::accessOf(saved), QLatin1String(c.after)) << "before: " << before.toStdString();
        // Who owns the file is settled before a byte of it is written.
        ASSERT_EQ(atCreation.size(), 1);
        EXPECT_EQ(QStringLiteral("%1:%2").arg(QString::number(atCreation.first().st_uid),
                                              QString::number(atCreation.first().st_gid)),
                  QString::fromLatin1(c.after).section(QLatin1Char(' '), 0, 0));
        if (*c.said) {
            ASSERT_FALSE(said.isEmpty());
            EXPECT_TRUE(said.join(QLatin1Char('\n')).contains(QLatin1String(c.said)))
                << said.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(said.first().startsWith(saved + QStringLiteral(": ")));
        } else {
            EXPECT_EQ(said, QStringList());
        }
    }

    // A list the folder's default list would give the new file is not the old file's.
    const QString shared = path(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(shared));
    if (!vxtest::ran({QStringLiteral("setfacl"), QStringLiteral("-d"), QStringLiteral("-m"), QStringLiteral("u:2004:r"),
                      shared}))
        GTEST_SKIP() << "the temporary folder takes no access control list";
    const QString inShared = shared + QStringLiteral("/s.vx3d");
    put(inShared, "the project");
    ASSERT_TRUE(vxtest::ran({QStringLiteral("setfacl"), QStringLiteral("-b"), inShared}));
    ASSERT_EQ(::chmod(QFile::encodeName(inShared).constData(), 0640), 0);
    EXPECT_EQ(FileTools::writeAll(inShared, "saved", FileTools::Binary, FileTools::identityOf(inShared)),
              QStringList());
    EXPECT_EQ(vxtest::accessOf(inShared), QStringLiteral("0:0 0640"));
}

namespace {

// What `user` acting with `groups` may do with `file`, as opening it says: "rw", "r-", "-w" or "--".
QString whatMayDo(const QString& file, uid_t user, const std::vector<gid_t>& groups)
{
    const QByteArray name = QFile::encodeName(file);
    vxtest::ActingAs actor(user, groups);
    if (!actor.acting())
        return QStringLiteral("<cannot act as %1>").arg(user);
    QString may;
    for (const auto& [flags, letter] : {std::pair(O_RDONLY, 'r'), std::pair(O_WRONLY, 'w')}) {
        const int fd = ::open(name.constData(), flags | O_NOCTTY | O_CLOEXEC);
        may += QLatin1Char(fd >= 0 ? letter : '-');
        if (fd >= 0)
            ::close(fd);
    }
    return may;
}

// Whether users other than root reach `folder`: not where the temporary folder lies in a home of mode 0700.
bool othersReach(const QString& folder)
{
    vxtest::ActingAs actor(2003, {2003});
    return actor.acting() && ::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), X_OK, AT_EACCESS) == 0;
}

} // namespace

// Regression: a write by another user than the owner gave the file to the writer with the owner among the
// others: a member of the group writing the 0660 file of an owner outside the group locked the owner out, and a
// 0464 file came back 0444, the group capped by the owner's rights, its writer unable to write it again. A
// set-group-id folder's file written by its owner, outside the folder's group, came back 0600 and was said to
// have lost the group it kept; a sticky folder's file was written whole before its rename was refused. The
// former owner keeps what it could do through an entry naming it and no one gains anything; the set-group-id
// folder's file keeps its group and mode; the sticky folder's write is refused before anything is written,
// saying why. The writer's next write keeps all and says nothing.
TEST_F(FileToolsTest, AWriteByAnotherUserLeavesEveryoneWhatTheyCouldDo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "files of other users and groups take root to make";
    if (!othersReach(path(QString())))
        GTEST_SKIP() << "other users cannot reach the temporary folder";
    struct May
    {
        uid_t user;
        std::vector<gid_t> groups;
        const char* may;
    };
    const May owner{2000, {2000}, "rw"};
    const May member{2002, {3000}, "rw"};
    const May other{2003, {2003}, "--"};
    const struct
    {
        const char* what;
        const char* folder; // "sticky", "set-group-id" or a plain folder all may write
        mode_t mode;
        const char* list; // setfacl's entries, or empty
        std::vector<gid_t> groups;
        const char* after;
        const char* said; // what the write tells, or why it is refused
        std::vector<May> users;
    } cases[] = {
        {"a member, of a group the owner is not in",
         "",
         0660,
         "",
         {3000},
         "2001:3000 0660 user:2000:rw- mask::rw-",
         "its owner, user 2000, could not be kept: only root may give a file to another user; it is yours now, and "
         "user 2000 may still do with it what it could",
         {owner, member, other}},
        {"a user an entry lets write, of a file only its owner may read otherwise",
         "",
         0600,
         "u:2001:rw",
         {3000},
         "2001:3000 0660 user:2000:rw- mask::rw-",
         "user 2000 may still do with it what it could",
         {owner, {2002, {3000}, "--"}, other}},
        {"a member, of a file its owner may only read",
         "",
         0464,
         "",
         {3000},
         "2001:3000 0664 user:2000:r-- mask::rw-",
         "user 2000 may still do with it what it could",
         {{2000, {2000}, "r-"}, member, {2003, {2003}, "r-"}}},
        {"a member, under a mask that keeps the group from reading",
         "",
         0660,
         "m::w",
         {3000},
         "2001:3000 0260 user:2000:rw- mask::rw-",
         "user 2000 may still do with it what it could",
         {owner, {2002, {3000}, "-w"}, other}},
        {"the owner, outside the group of a set-group-id folder",
         "set-group-id",
         0660,
         "",
         {2000},
         "2000:3000 0660",
         "",
         {owner, member, other}},
        {"a member, in a sticky folder",
         "sticky",
         0660,
         "",
         {3000},
         "2000:3000 0660",
         "Failed to write %1: the folder lets only the file's owner (user 2000) and its own owner (user 0) replace it, "
         "as its sticky bit says; nothing was written",
         {owner, member}},
    };
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = path(QStringLiteral("f%1").arg(++made));
        const QByteArray folderName = QFile::encodeName(folder);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QLatin1String kind(c.folder);
        ASSERT_EQ(::chmod(folderName.constData(), kind == QLatin1String("sticky") ? 01777 : 0777), 0);
        if (kind == QLatin1String("set-group-id")) {
            ASSERT_EQ(::chown(folderName.constData(), 0, 3000), 0);
            ASSERT_EQ(::chmod(folderName.constData(), 02770), 0);
            if (!vxtest::ran({QStringLiteral("setfacl"), QStringLiteral("-m"), QStringLiteral("u:2000:rwx"), folder}))
                GTEST_SKIP() << "the temporary folder takes no access control list";
        }
        const QString saved = folder + QStringLiteral("/s.vx3d");
        const QByteArray savedName = QFile::encodeName(saved);
        put(saved, "the project");
        ASSERT_EQ(::chown(savedName.constData(), 2000, 3000), 0);
        ASSERT_EQ(::chmod(savedName.constData(), c.mode), 0);
        if (*c.list) {
            ASSERT_TRUE(vxtest::ran({QStringLiteral("setfacl"), QStringLiteral("-m"), QLatin1String(c.list), saved}));
        }
        const uid_t saver = c.groups == std::vector<gid_t>{2000} ? 2000 : 2001;
        const bool refused = QLatin1String(c.said).startsWith(QLatin1String("Failed"));
        for (const char* round : {"first", "again"}) {
            SCOPED_TRACE(round);
            QStringList said;
            QString text;
            {
                vxtest::ActingAs writer(saver, c.groups);
                ASSERT_TRUE(writer.acting());
                text = errorText(
                    [&] { said = FileTools::writeAll(saved, round, FileTools::Binary, FileTools::identityOf(saved)); });
            }
            EXPECT_EQ(vxtest::accessOf(saved), QLatin1String(c.after));
            for (const May& m : c.users)
                EXPECT_EQ(whatMayDo(saved, m.user, m.groups), QLatin1String(m.may)) << "user " << m.user;
            if (refused) {
                EXPECT_EQ(text, QLatin1String(c.said).arg(saved));
                EXPECT_EQ(contentOf(saved), QByteArray("the project"));
                EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                          QStringList{QStringLiteral("s.vx3d")});
                break;
            }
            EXPECT_EQ(text, QStringLiteral("<no error>"));
            EXPECT_EQ(contentOf(saved), QByteArray(round));
            const QString told = said.join(QLatin1Char('\n'));
            if (*c.said && QLatin1String(round) == QLatin1String("first")) {
                EXPECT_TRUE(told.contains(QLatin1String(c.said))) << told.toStdString();
            } else {
                EXPECT_EQ(said, QStringList());
            }
        }
    }
}

// Where the file system takes no access control list, the former owner's entry cannot be given: the write says
// plainly that the former owner can no longer open the file.
TEST_F(FileToolsTest, AWriteThatCannotKeepTheFormerOwnersRightsSaysSo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "files of other users and groups take root to make";
    if (!othersReach(path(QString())))
        GTEST_SKIP() << "other users cannot reach the temporary folder";
    bool inside = false;
    vxtest::rerunInOwnMountNamespace(&inside);
    if (!inside)
        return;
    const QString folder = path(QStringLiteral("ramfs"));
    ASSERT_TRUE(QDir().mkpath(folder));
    if (!vxtest::ran(
            {QStringLiteral("mount"), QStringLiteral("-t"), QStringLiteral("ramfs"), QStringLiteral("none"), folder}))
        GTEST_SKIP() << "no ramfs can be mounted here";
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    const QString saved = folder + QStringLiteral("/s.vx3d");
    put(saved, "the project");
    ASSERT_EQ(::chown(QFile::encodeName(saved).constData(), 2000, 3000), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(saved).constData(), 0660), 0);
    QStringList said;
    QString text;
    {
        vxtest::ActingAs writer(2001, {3000});
        ASSERT_TRUE(writer.acting());
        text = errorText(
            [&] { said = FileTools::writeAll(saved, "saved", FileTools::Binary, FileTools::identityOf(saved)); });
    }
    EXPECT_EQ(text, QStringLiteral("<no error>"));
    EXPECT_EQ(contentOf(saved), QByteArray("saved"));
    EXPECT_EQ(whatMayDo(saved, 2000, {2000}), QStringLiteral("--"));
    EXPECT_TRUE(said.join(QLatin1Char('\n'))
                    .contains(QStringLiteral("its owner, user 2000, could not be kept: only "
                                             "root may give a file to another user; it is "
                                             "yours now, and user 2000 can no longer read or "
                                             "write it")))
        << said.join(QLatin1Char('\n')).toStdString();
}

// Regression: the mode was read once when the file was held and given to the new file, so a chmod (or a list
// changed) while the file was written was undone by the save. The new file has what the old one has at the
// rename.
TEST_F(FileToolsTest, AWriteGivesTheNewFileThePermissionsTheOldOneHasAtTheRename)
{
    const QString saved = path(QStringLiteral("s.vx3d"));
    const QByteArray savedName = QFile::encodeName(saved);
    put(path(QStringLiteral("probe")));
    const bool lists = vxtest::ran(
        {QStringLiteral("setfacl"), QStringLiteral("-m"), QStringLiteral("u:2003:r"), path(QStringLiteral("probe"))});
    const struct
    {
        const char* what;
        std::function<void()> change;
        const char* after;
    } changes[] = {
        {"chmod 0600", [&] { ASSERT_EQ(::chmod(savedName.constData(), 0600), 0); }, " 0600"},
        {"a list entry added",
         [&] {
             ASSERT_TRUE(
                 vxtest::ran({QStringLiteral("setfacl"), QStringLiteral("-m"), QStringLiteral("u:2003:r"), saved}));
         },
         " 0644 user:2003:r-- mask::r--"},
    };
    for (const auto& c : changes) {
        if (!lists && QLatin1String(c.what).contains(QLatin1String("list")))
            continue;
        SCOPED_TRACE(c.what);
        QFile::remove(saved);
        put(saved, "the project");
        ASSERT_EQ(::chmod(savedName.constData(), 0644), 0);
        FileTools::setWriteSeam([&](FileTools::WriteStep at, const QString&) {
            if (at == FileTools::WriteStep::Syncing)
                c.change();
        });
        const QString text = errorText(
            [&] { FileTools::writeAll(saved, "saved", FileTools::Binary, FileTools::identityOf(saved)); });
        FileTools::setWriteSeam({});
        EXPECT_EQ(text, QStringLiteral("<no error>"));
        EXPECT_EQ(contentOf(saved), QByteArray("saved"));
        EXPECT_TRUE(vxtest::accessOf(saved).endsWith(QLatin1String(c.after))) << vxtest::accessOf(saved).toStdString();
    }
}

// Regression: a save through a link to a file not made yet (a dotfiles folder) was refused, "a link to a file
// that is not there". It makes the file where the link leads, keeping the link, unless a link on the way lies
// in a folder others may write, who may have put it there to have a file made where they may not write.
TEST_F(FileToolsTest, AWriteThroughALinkToAFileNotThereMakesItUnlessOthersMayWriteTheLinksFolder)
{
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("projects"))));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("shared"))));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("sticky"))));
    ASSERT_EQ(::chmod(QFile::encodeName(path(QStringLiteral("shared"))).constData(), 0777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path(QStringLiteral("sticky"))).constData(), 01777), 0);
    const struct
    {
        const char* link;
        const char* target; // as the link holds it
        const char* made;   // the file written; empty when the write is refused
    } cases[] = {
        {"mine.vx3d", "projects/new.vx3d", "projects/new.vx3d"}, {"chain.vx3d", "mine.vx3d", "projects/new.vx3d"},
        {"projects/up.vx3d", "../made.vx3d", "made.vx3d"},       {"shared/theirs.vx3d", "../projects/new.vx3d", ""},
        {"sticky/theirs.vx3d", "../projects/new.vx3d", ""},      {"through.vx3d", "shared/theirs.vx3d", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        // A link is someone else's only when another user owns it, which takes root to make.
        if (!*c.made && ::geteuid() != 0)
            continue;
        const QString link = path(QLatin1String(c.link));
        ASSERT_TRUE(::symlink(c.target, QFile::encodeName(link).constData()) == 0 || QFileInfo(link).isSymLink());
        if (QLatin1String(c.link).startsWith(QLatin1String("s"))) {
            ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), 2002, 2002), 0);
        }
        QFile::remove(path(QStringLiteral("projects/new.vx3d")));
        QFile::remove(path(QStringLiteral("made.vx3d")));
        const FileTools::FileIdentity judged = FileTools::identityOf(link);
        EXPECT_FALSE(judged.there);
        const QString text = errorText([&] { FileTools::writeAll(link, "saved", FileTools::Binary, judged); });
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        if (*c.made) {
            EXPECT_EQ(text, QStringLiteral("<no error>"));
            EXPECT_EQ(contentOf(path(QLatin1String(c.made))), QByteArray("saved"));
        } else {
            EXPECT_EQ(text, QStringLiteral("Failed to write %1: a link to a file that is not there, in a folder others "
                                           "may write; nothing was written")
                                .arg(link));
            EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("projects/new.vx3d"))));
        }
    }
    // A link there to a file that is there is judged as any file is.
    if (::geteuid() != 0)
        return;
    put(path(QStringLiteral("projects/new.vx3d")), "old");
    const QString link = path(QStringLiteral("shared/theirs.vx3d"));
    FileTools::writeAll(link, "saved", FileTools::Binary, FileTools::identityOf(link));
    EXPECT_EQ(contentOf(path(QStringLiteral("projects/new.vx3d"))), QByteArray("saved"));
}

// Regression: a save killed between giving its new file a free name beside the project and its rename left the
// new project there for good. What it leaves is named from its own inode and the next write of the name removes
// it; nothing that only looks like it (another user's, one not named from its inode, a link) is touched.
TEST_F(FileToolsTest, WhatAWriteKilledBeforeItsRenameLeavesTheNextWriteOfTheNameRemoves)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    const QString folder = path(QStringLiteral("p"));
    const QString saved = folder + QStringLiteral("/s.vx3d");
    put(saved, "the project");
    const auto entries = [&folder] {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    const auto killedWrite = [&saved] {
        EXPECT_EXIT(
            {
                FileTools::setWriteSeam([](FileTools::WriteStep at, const QString&) {
                    if (at == FileTools::WriteStep::Linked)
                        ::raise(SIGKILL);
                });
                FileTools::writeAll(saved, "saved", FileTools::Binary, FileTools::identityOf(saved));
            },
            ::testing::KilledBySignal(SIGKILL), "");
    };
    killedWrite();
    QStringList left = entries();
    left.removeAll(QStringLiteral("s.vx3d"));
    ASSERT_EQ(left.size(), 1) << entries().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(isLeftoverName(left.first())) << left.first().toStdString();
    EXPECT_EQ(contentOf(folder + QLatin1Char('/') + left.first()), QByteArray("saved"));
    EXPECT_EQ(contentOf(saved), QByteArray("the project"));

    // Look-alikes: a file not named from its inode that holds something, a link, and where the test may make
    // one, a killed write's file given to another user.
    put(folder + QStringLiteral("/.s.vx3d.00000000000ab"), "their project");
    ASSERT_TRUE(QFile::link(QStringLiteral("s.vx3d"), folder + QStringLiteral("/.s.vx3d.00000000000cd")));
    QStringList kept{QStringLiteral(".s.vx3d.00000000000ab"), QStringLiteral(".s.vx3d.00000000000cd")};
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(folder + QLatin1Char('/') + left.first()).constData(), 2000, 2000), 0);
        kept.append(left.first());
    }
    // Nor is an empty file of this user's under such a name, which no write of the name makes.
    put(folder + QStringLiteral("/.s.vx3d.00000000000ef"), QByteArray());
    kept.append(QStringLiteral(".s.vx3d.00000000000ef"));
    EXPECT_EQ(FileTools::writeAll(saved, "saved again", FileTools::Binary, FileTools::identityOf(saved)),
              QStringList());
    EXPECT_EQ(contentOf(saved), QByteArray("saved again"));
    QStringList expected = kept;
    expected.append(QStringLiteral("s.vx3d"));
    expected.sort();
    QStringList now = entries();
    now.sort();
    EXPECT_EQ(now, expected);

    // Killed again, the next write leaves only the project and the look-alikes.
    killedWrite();
    FileTools::writeAll(saved, "saved", FileTools::Binary, FileTools::identityOf(saved));
    now = entries();
    now.sort();
    EXPECT_EQ(now, expected);
}

namespace {

// The names in `folder`, sorted.
QStringList namesIn(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// A judged write of `saved` killed at `step`.
void killWriteAt(const QString& saved, FileTools::WriteStep step)
{
    EXPECT_EXIT(
        {
            FileTools::setWriteSeam([step](FileTools::WriteStep at, const QString&) {
                if (at == step)
                    ::raise(SIGKILL);
            });
            FileTools::writeAll(saved, "saved", FileTools::Binary, FileTools::identityOf(saved));
        },
        ::testing::KilledBySignal(SIGKILL), "");
}

// Two projects in `folder` whose names share their first 32 bytes, and so the start of their temporary files'
// names: what a write of the first killed at `step` left, and the user's own empty files under names of that
// form, stay through a write of the second; a write of the first removes its own and leaves the rest.
void expectOnlyLeftoversOfTheVeryNameRemoved(const QString& folder, FileTools::WriteStep step)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString first = folder + QStringLiteral("/a project whose name runs long, the first.vx3d");
    const QString second = folder + QStringLiteral("/a project whose name runs long, the second.vx3d");
    put(first, "first");
    put(second, "second");
    const QStringList projects = namesIn(folder);
    killWriteAt(first, step);
    const QStringList killed = namesIn(folder);
    ASSERT_EQ(killed.size(), projects.size() + 1) << killed.join(QLatin1Char(' ')).toStdString();
    const QString start = QStringLiteral("/.a project whose name runs long, .");
    put(folder + start + QStringLiteral("aaaaaaaaaaaaa"), QByteArray());
    put(folder + start + QStringLiteral("0000000000000"), QByteArray());
    const QStringList all = namesIn(folder);

    EXPECT_EQ(FileTools::writeAll(second, "second saved", FileTools::Binary, FileTools::identityOf(second))
                  .join(QLatin1Char('\n'))
                  .toStdString(),
              "");
    EXPECT_EQ(contentOf(second), QByteArray("second saved"));
    EXPECT_EQ(namesIn(folder).join(QLatin1Char('/')).toStdString(), all.join(QLatin1Char('/')).toStdString());

    EXPECT_EQ(FileTools::writeAll(first, "first saved", FileTools::Binary, FileTools::identityOf(first))
                  .join(QLatin1Char('\n'))
                  .toStdString(),
              "");
    EXPECT_EQ(contentOf(first), QByteArray("first saved"));
    QStringList expected = projects;
    expected << start.mid(1) + QStringLiteral("aaaaaaaaaaaaa") << start.mid(1) + QStringLiteral("0000000000000");
    expected.sort();
    EXPECT_EQ(namesIn(folder).join(QLatin1Char('/')).toStdString(), expected.join(QLatin1Char('/')).toStdString());
}

} // namespace

// Regression: a write removed what only looked like a killed write's: the file a killed write of another project
// whose name shares its first 32 bytes left, and the user's own empty file under a name of that form. Only what
// writes of its very name left goes.
TEST_F(FileToolsTest, AWriteRemovesOnlyWhatKilledWritesOfItsVeryNameLeft)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    expectOnlyLeftoversOfTheVeryNameRemoved(path(QStringLiteral("p")), FileTools::WriteStep::Linked);
}

// Regression: where /proc is not there (a container, a chroot), the access control list was read through
// /proc/self/fd, so that every write narrowed the file it replaced (a 0640 file came back 0600, "its access control
// list could not be read"); and the temporary file, which has a name there, was removed by a write of another
// project whose name shares its first 32 bytes while its own write still ran, which then failed. The list is read
// through the file held, a running write's file is left to it, and killed writes' files are removed only by a
// write of their very name. /proc is hidden in a mount namespace of the test's own.
TEST_F(FileToolsTest, WithoutProcAWriteKeepsTheListAndLeavesARunningWritesFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "hiding /proc takes root";
    bool inside = false;
    vxtest::rerunInOwnMountNamespace(&inside);
    if (!inside)
        return;
    GTEST_FLAG_SET(death_test_style, "fast");
    if (::mount("none", "/proc", "tmpfs", 0, "size=16k") != 0)
        GTEST_SKIP() << "/proc cannot be hidden here: " << std::strerror(errno);
    ASSERT_NE(::access("/proc/self/fd", F_OK), 0);

    const QString listed = path(QStringLiteral("listed.vx3d"));
    put(listed, "the project");
    ASSERT_EQ(::chmod(QFile::encodeName(listed).constData(), 0640), 0);
    if (!vxtest::ran({QStringLiteral("setfacl"), QStringLiteral("-m"), QStringLiteral("u:2003:r"), listed}))
        GTEST_SKIP() << "the temporary folder takes no access control list";
    const QString access = vxtest::accessOf(listed);
    EXPECT_EQ(access.toStdString(), "0:0 0640 user:2003:r-- mask::r--");
    EXPECT_EQ(FileTools::writeAll(listed, "saved", FileTools::Binary, FileTools::identityOf(listed))
                  .join(QLatin1Char('\n'))
                  .toStdString(),
              "");
    EXPECT_EQ(vxtest::accessOf(listed).toStdString(), access.toStdString());

    const QString folder = path(QStringLiteral("running"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString first = folder + QStringLiteral("/a project whose name runs long, the first.vx3d");
    const QString second = folder + QStringLiteral("/a project whose name runs long, the second.vx3d");
    put(first, "first");
    put(second, "second");
    QString secondSaved;
    FileTools::setWriteSeam([&](FileTools::WriteStep at, const QString& saved) {
        if (at == FileTools::WriteStep::Made && saved == first)
            secondSaved = errorText([&] { FileTools::writeAll(second, "second saved", FileTools::Binary); });
    });
    const QString firstSaved = errorText(
        [&] { FileTools::writeAll(first, "first saved", FileTools::Binary, FileTools::identityOf(first)); });
    FileTools::setWriteSeam({});
    EXPECT_EQ(secondSaved.toStdString(), "<no error>");
    EXPECT_EQ(firstSaved.toStdString(), "<no error>");
    EXPECT_EQ(contentOf(first), QByteArray("first saved"));
    EXPECT_EQ(contentOf(second), QByteArray("second saved"));

    // Killed before its rename, and killed as it made its file under a name.
    expectOnlyLeftoversOfTheVeryNameRemoved(path(QStringLiteral("linked")), FileTools::WriteStep::Linked);
    expectOnlyLeftoversOfTheVeryNameRemoved(path(QStringLiteral("made")), FileTools::WriteStep::Made);
}

// Regression: a folder whose fsync failed after the rename (EIO) failed the save, "Failed to write", though the
// file held the new bytes. The write is done and says that its name may not survive a power loss.
TEST_F(FileToolsTest, AWriteWhoseFolderCannotBeSyncedAfterItsRenameIsDoneAndSaysSo)
{
    const QString saved = path(QStringLiteral("s.vx3d"));
    FileTools::setWriteFailure(
        [](FileTools::WriteCall call) { return call == FileTools::WriteCall::FolderSync ? EIO : 0; });
    for (const bool there : {false, true}) {
        SCOPED_TRACE(there);
        if (there)
            put(saved, "the project");
        QStringList said;
        const QString text = errorText(
            [&] { said = FileTools::writeAll(saved, "saved", FileTools::Binary, FileTools::identityOf(saved)); });
        EXPECT_EQ(text, QStringLiteral("<no error>"));
        EXPECT_EQ(contentOf(saved), QByteArray("saved"));
        EXPECT_EQ(said, QStringList{QStringLiteral("%1: saved, but its folder could not be synced (Input/output "
                                                   "error): its name may not survive a power loss")
                                        .arg(saved)});
    }
    FileTools::setWriteFailure({});
}

// Regression: the check whether the file may be written asked faccessat2 alone: where the kernel lacks it, the C
// library's stand-in judged by the mode bits and refused a file an access control list lets the user write, and
// where a container's filter answers EPERM every save over a file was refused. Where the system refuses the
// call, the file's own owner, group, mode and list decide.
TEST_F(FileToolsTest, AWriteWhoseAccessCheckTheSystemRefusesJudgesTheFileItself)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a file another user may write takes root to make";
    ASSERT_EQ(::chmod(QFile::encodeName(mTemp.path()).constData(), 0777), 0);
    const QString saved = path(QStringLiteral("s.vx3d"));
    const struct
    {
        const char* what;
        mode_t mode;
        const char* list;
        bool writes;
    } files[] = {
        {"written through a list entry", 0644, "u:65534:rw", true},
        {"written through the others' bits", 0646, "", true},
        {"closed to the user by a list entry", 0646, "u:65534:r", false},
        {"read-only to the user", 0644, "", false},
    };
    for (const int refusal : {ENOSYS, EPERM}) {
        for (const auto& f : files) {
            SCOPED_TRACE(testing::Message() << f.what << ", the call refused with " << refusal);
            QFile::remove(saved);
            put(saved, "the project");
            ASSERT_EQ(::chmod(QFile::encodeName(saved).constData(), f.mode), 0);
            if (*f.list) {
                ASSERT_TRUE(
                    vxtest::ran({QStringLiteral("setfacl"), QStringLiteral("-m"), QLatin1String(f.list), saved}));
            }
            FileTools::setWriteFailure([refusal](FileTools::WriteCall call) {
                return call == FileTools::WriteCall::AccessCheck ? refusal : 0;
            });
            QString text;
            {
                filetest::Unprivileged nobody;
                text = errorText(
                    [&] { FileTools::writeAll(saved, "saved", FileTools::Binary, FileTools::identityOf(saved)); });
            }
            FileTools::setWriteFailure({});
            EXPECT_EQ(text, f.writes ? QStringLiteral("<no error>")
                                     : QStringLiteral("Failed to write %1: Permission denied").arg(saved));
            EXPECT_EQ(contentOf(saved), f.writes ? QByteArray("saved") : QByteArray("the project"));
        }
    }
}

// Regression: a link to a project not made yet in the user's own 0775 folder whose group is the user's private
// group (Debian's way) was refused, "in a folder others may write": the folder's bits stood for who made the
// link. A link is judged by who owns it, as the kernel's protected links judge one: the user's own or the
// folder owner's is followed, another member's is refused.
TEST_F(FileToolsTest, ALinkToAFileNotThereIsJudgedByWhoOwnsIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "links of other users take root to make";
    const QString home = path(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/projects")));
    for (const char* folder : {"home", "home/projects"})
        ASSERT_EQ(::chown(QFile::encodeName(path(QLatin1String(folder))).constData(), 2000, 2000), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(home).constData(), 0775), 0);
    const struct
    {
        const char* link;
        uid_t owner;
        bool made;
    } links[] = {{"mine.vx3d", 2000, true}, {"theirs.vx3d", 2001, false}};
    for (const auto& l : links) {
        SCOPED_TRACE(l.link);
        const QString link = home + QLatin1Char('/') + QLatin1String(l.link);
        const QString made = home + QStringLiteral("/projects/") + QLatin1String(l.link);
        ASSERT_EQ(::symlink(QByteArray("projects/").append(l.link).constData(), QFile::encodeName(link).constData()),
                  0);
        ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), l.owner, 2000), 0);
        QString text;
        {
            vxtest::ActingAs user(2000, {2000});
            ASSERT_TRUE(user.acting());
            text = errorText(
                [&] { FileTools::writeAll(link, "saved", FileTools::Binary, FileTools::identityOf(link)); });
        }
        if (l.made) {
            EXPECT_EQ(text, QStringLiteral("<no error>"));
            EXPECT_EQ(contentOf(made), QByteArray("saved"));
        } else {
            EXPECT_EQ(text, QStringLiteral("Failed to write %1: a link to a file that is not there, in a folder others "
                                           "may write; nothing was written")
                                .arg(link));
            EXPECT_FALSE(QFileInfo::exists(made));
        }
    }
}

TEST_F(FileToolsTest, CopyFileCopiesBytesAndFailsBeforeTouchingTarget)
{
    put(path(QStringLiteral("src.bin")), "bytes");
    FileTools::copyFile(path(QStringLiteral("src.bin")), path(QStringLiteral("new/dst.bin")));
    EXPECT_EQ(contentOf(path(QStringLiteral("new/dst.bin"))), QByteArray("bytes"));

    const QString missing = path(QStringLiteral("missing.bin"));
    EXPECT_TRUE(errorText([&] {
                    FileTools::copyFile(missing, path(QStringLiteral("new/dst.bin")));
                }).startsWith(QStringLiteral("Failed to load %1: ").arg(missing)));
    EXPECT_EQ(contentOf(path(QStringLiteral("new/dst.bin"))), QByteArray("bytes"));
}

TEST_F(FileToolsTest, CopyFilesRecursiveSkipsHiddenFilesAndEmptyFolders)
{
    put(path(QStringLiteral("src/a.png")), "a");
    put(path(QStringLiteral("src/sub/b.png")), "b");
    put(path(QStringLiteral("src/.hidden")), "h");
    put(path(QStringLiteral("src/.git/c")), "c");
    QDir().mkpath(path(QStringLiteral("src/empty")));
    put(path(QStringLiteral("dst/a.png")), "old");
    put(path(QStringLiteral("dst/keep.txt")), "k");

    FileTools::copyFilesRecursive(path(QStringLiteral("src")), path(QStringLiteral("dst")));

    EXPECT_EQ(contentOf(path(QStringLiteral("dst/a.png"))), QByteArray("a"));
    EXPECT_EQ(contentOf(path(QStringLiteral("dst/sub/b.png"))), QByteArray("b"));
    EXPECT_EQ(contentOf(path(QStringLiteral("dst/keep.txt"))), QByteArray("k"));
    for (const char* absent : {"dst/.hidden", "dst/.git", "dst/empty"})
        EXPECT_FALSE(QFileInfo::exists(path(QString::fromUtf8(absent)))) << absent;
}

TEST_F(FileToolsTest, DeleteFilesDeletesSkipsMissingAndStopsAtEmptyName)
{
    const QString existing = path(QStringLiteral("a.bin"));
    const QString after = path(QStringLiteral("b.bin"));
    put(existing);
    put(after);
    EXPECT_EQ(errorText([&] {
                  FileTools::deleteFiles({existing, path(QStringLiteral("missing")), QString(), after});
              }),
              QStringLiteral("Delete file: No name given"));
    EXPECT_FALSE(QFileInfo::exists(existing));
    EXPECT_TRUE(QFileInfo::exists(after));
}

TEST_F(FileToolsTest, DeleteFilesRefusesFolderAndRemovesDanglingLink)
{
    const QString folder = path(QStringLiteral("folder"));
    QDir().mkpath(folder);
    EXPECT_EQ(errorText([&] { FileTools::deleteFiles({folder}); }),
              QStringLiteral("%1: Failed to delete file").arg(folder));

    const QString dangling = path(QStringLiteral("dangling"));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("gone")), dangling));
    FileTools::deleteFiles({dangling});
    EXPECT_FALSE(QFileInfo(dangling).isSymLink());
}

TEST_F(FileToolsTest, TouchFileCreatesMissingAndRenewsTimeKeepingContent)
{
    const QString created = path(QStringLiteral("created"));
    FileTools::touchFile(created);
    EXPECT_TRUE(QFileInfo::exists(created));
    EXPECT_EQ(QFileInfo(created).size(), 0);

    const QString oneByte = path(QStringLiteral("one"));
    put(oneByte, "z");
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-3);
    {
        QFile file(oneByte);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    FileTools::touchFiles({oneByte});
    EXPECT_EQ(contentOf(oneByte), QByteArray("z"));
    EXPECT_GT(QFileInfo(oneByte).lastModified(), old.addDays(1));
}

TEST_F(FileToolsTest, RemoveDirRemovesTreeWithHiddenEntries)
{
    EXPECT_TRUE(FileTools::removeDir(path(QStringLiteral("nothing-here"))));

    const QString tree = path(QStringLiteral("tree"));
    put(tree + QStringLiteral("/a.txt"));
    put(tree + QStringLiteral("/.hidden"));
    put(tree + QStringLiteral("/.dot/sub/b.txt"));
    QDir().mkpath(tree + QStringLiteral("/empty"));
    EXPECT_TRUE(FileTools::removeDir(tree));
    EXPECT_FALSE(QFileInfo::exists(tree));
}

// Regression: removal used to descend into linked folders and delete files outside the tree.
TEST_F(FileToolsTest, RemoveDirNeverFollowsLinks)
{
    const QString outside = path(QStringLiteral("outside"));
    put(outside + QStringLiteral("/precious.png"), "keep");
    put(outside + QStringLiteral("/file.txt"), "keep");
    const QString tree = path(QStringLiteral("tree"));
    put(tree + QStringLiteral("/own.txt"));
    ASSERT_TRUE(QFile::link(outside, tree + QStringLiteral("/linked-folder")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/file.txt"), tree + QStringLiteral("/linked-file")));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("gone")), tree + QStringLiteral("/dangling")));

    EXPECT_TRUE(FileTools::removeDir(tree));
    EXPECT_FALSE(QFileInfo::exists(tree));
    EXPECT_EQ(contentOf(outside + QStringLiteral("/precious.png")), QByteArray("keep"));
    EXPECT_EQ(contentOf(outside + QStringLiteral("/file.txt")), QByteArray("keep"));

    // A link given as the folder itself is removed as a link.
    const QString topLink = path(QStringLiteral("top-link"));
    for (const QString& given : {topLink + QStringLiteral("/"), topLink}) {
        ASSERT_TRUE(QFile::link(outside, topLink));
        EXPECT_TRUE(FileTools::removeDir(given)) << qPrintable(given);
        EXPECT_FALSE(QFileInfo(topLink).isSymLink());
        EXPECT_EQ(contentOf(outside + QStringLiteral("/precious.png")), QByteArray("keep"));
    }
}

TEST_F(FileToolsTest, RemoveDirReportsFolderItCannotEmpty)
{
    const QString tree = path(QStringLiteral("tree"));
    put(tree + QStringLiteral("/locked/a.txt"));
    put(tree + QStringLiteral("/z.txt"));
    // The tree is the unprivileged user's own, but for the folder "locked" (when run as root).
    for (const char* own : {"", "/z.txt"})
        [[maybe_unused]] const int r = ::chown(QFile::encodeName(tree + QString::fromUtf8(own)).constData(), 65534,
                                               65534);
    ::chmod(QFile::encodeName(tree + QStringLiteral("/locked")).constData(), 0555);
    {
        filetest::Unprivileged nobody;
        EXPECT_FALSE(FileTools::removeDir(tree));
    }
    EXPECT_TRUE(QFileInfo::exists(tree + QStringLiteral("/locked/a.txt")));
    ::chmod(QFile::encodeName(tree + QStringLiteral("/locked")).constData(), 0755);
}

struct PrefixCase
{
    QStringList paths;
    const char* expected;
};

TEST(FileToolsPrefix, LongestCommonPathPrefix)
{
    const PrefixCase cases[] = {
        {{}, ""},
        {{QStringLiteral("/a/b/c.png"), QStringLiteral("/a/b/d.png")}, "/a/b/"},
        {{QStringLiteral("/a/bc"), QStringLiteral("/a/bd")}, "/a/"},
        {{QStringLiteral("/x/y/a"), QStringLiteral("/x/yz")}, "/x/"},
        {{QStringLiteral("/one/two/file")}, "/one/two/"},
        {{QStringLiteral("a/b"), QStringLiteral("b/b")}, ""},
        {{QStringLiteral("/A/b"), QStringLiteral("/a/b")}, "/"},
        {{QStringLiteral("/a/b/"), QStringLiteral("/a/b")}, "/a/"},
    };
    for (const PrefixCase& c : cases)
        EXPECT_EQ(FileTools::longestCommonPathPrefix(c.paths), QString::fromUtf8(c.expected))
            << qPrintable(c.paths.join(QLatin1Char(',')));
}

struct WildcardCase
{
    const char* wildcard;
    const char* subject;
    Qt::CaseSensitivity cs;
    bool matches;
};

TEST(FileToolsWildcard, MatchesWholeSubject)
{
    const WildcardCase cases[] = {
        {"*.png", "/tex/a.png", Qt::CaseInsensitive, true},
        {"*.png", "/tex/a.PNG", Qt::CaseInsensitive, true},
        {"*.png", "/tex/a.PNG", Qt::CaseSensitive, false},
        {"*.png", "/tex/a.png.bak", Qt::CaseInsensitive, false},
        {"*.png", "/tex/apng", Qt::CaseInsensitive, false},
        {"a.png", "/tex/a.png", Qt::CaseInsensitive, false},
        {"a?c", "abc", Qt::CaseSensitive, true},
        {"a?c", "ac", Qt::CaseSensitive, false},
        {"a?c", "abbc", Qt::CaseSensitive, false},
        {"a+b(1){2}|$^\\", "a+b(1){2}|$^\\", Qt::CaseSensitive, true},
        {"a+b", "aab", Qt::CaseSensitive, false},
        {"*/sub/*", "/x/sub/y.png", Qt::CaseSensitive, true},
        {"img[0-9].png", "img7.png", Qt::CaseSensitive, true},
        {"img[!0-9].png", "img!.png", Qt::CaseSensitive, true},
        {"img[!0-9].png", "imgx.png", Qt::CaseSensitive, false},
        {"img[0-9.png", "img[0-9.png", Qt::CaseSensitive, false},
    };
    for (const WildcardCase& c : cases) {
        const QRegularExpression re = FileTools::wildcardToRegularExpression(QString::fromUtf8(c.wildcard), c.cs);
        EXPECT_EQ(re.match(QString::fromUtf8(c.subject)).hasMatch(), c.matches) << c.wildcard << " ~ " << c.subject;
    }
    EXPECT_EQ(FileTools::wildcardToRegularExpression(QStringLiteral("*.p?g"), Qt::CaseSensitive).pattern(),
              QStringLiteral("^.*\\.p.g$"));
}

} // namespace

// Names are checked against well-formed UTF-8 (no overlong forms, no surrogates, nothing past
// U+10FFFF, no sequence cut short); every byte outside it is shown as \xHH and the rest as text.
TEST(FileNames, BytesThatAreNotUtf8AreEscaped)
{
    const struct
    {
        QByteArray name;
        bool utf8;
        QString shown;
    } cases[] = {
        {QByteArray("plain.png"), true, QStringLiteral("plain.png")},
        {QByteArray("caf\xc3\xa9.png"), true, QStringLiteral("caf\u00e9.png")},
        {QByteArray("\xf0\x9f\x99\x82"), true, QStringLiteral("\U0001F642")},
        {QByteArray("m\xff.fbx"), false, QStringLiteral("m\\xFF.fbx")},
        {QByteArray("latin\xe9"), false, QStringLiteral("latin\\xE9")},
        {QByteArray("\xc0\xaf"), false, QStringLiteral("\\xC0\\xAF")},                   // overlong "/"
        {QByteArray("\xed\xa0\x80"), false, QStringLiteral("\\xED\\xA0\\x80")},          // a surrogate
        {QByteArray("\xf4\x90\x80\x80"), false, QStringLiteral("\\xF4\\x90\\x80\\x80")}, // past U+10FFFF
        {QByteArray("cut\xe2\x82"), false, QStringLiteral("cut\\xE2\\x82")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileTools::isUtf8(c.name), c.utf8) << c.name.toHex().toStdString();
        EXPECT_EQ(FileTools::escapedFileName(c.name), c.shown) << c.name.toHex().toStdString();
    }
}
