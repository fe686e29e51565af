// Paths made whole as the kernel takes them: "x/.." goes up from where the link x leads.
#include "qel_tools/core/KernelPath.h"
#include "FileTestHelpers.h"
#include "qel_tools/core/GFileName.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

using namespace vx;

namespace {

void makeFile(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path.toStdString();
    ::close(fd);
}

// Removes what the folder `fd` holds, name by name from the folder before it; closes `fd`.
void removeBelow(int fd)
{
    DIR* folder = ::fdopendir(fd);
    if (!folder)
        return;
    while (const dirent* entry = ::readdir(folder)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        if (::unlinkat(fd, name.constData(), 0) != 0) {
            removeBelow(::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            ::unlinkat(fd, name.constData(), AT_REMOVEDIR);
        }
    }
    ::closedir(folder);
}

// lnk is a link to other/deep, so that lnk/.. is other; plain is a folder; r is a link to the root; the
// rest are the steps the kernel refuses and a folder whose name is not UTF-8, beside the folder its name
// decodes to (U+FFFD's bytes), which holds a decoy.
struct LinkedFolders
{
    QTemporaryDir temp;
    QString top;
    LinkedFolders()
        : top(QDir(temp.path()).canonicalPath())
    {
        const QByteArray t = QFile::encodeName(top) + '/';
        QDir().mkpath(top + QStringLiteral("/other/deep"));
        QDir().mkpath(top + QStringLiteral("/plain"));
        QFile::link(top + QStringLiteral("/other/deep"), top + QStringLiteral("/lnk"));
        for (const char* file : {"m.fbx", "other/m.fbx", "file.txt", "decoy.fbx"})
            makeFile(t + file);
        for (const auto& [name, target] : {std::pair{"r", "/"},
                                           {"loop1", "loop2"},
                                           {"loop2", "loop1"},
                                           {"dangling", "nothere"},
                                           {"flink", "decoy.fbx"}})
            ::symlink(target, (t + name).constData());
        ::mkdir(t
                    + "\xFF"
                      "dir",
                0755);
        ::mkdir(t
                    + "\xFF"
                      "dir/sub",
                0755);
        makeFile(t
                 + "\xFF"
                   "dir/tex.png");
        ::symlink("\xFF"
                  "dir/sub",
                  (t + "l").constData());
        ::mkdir(t
                    + "\xEF\xBF\xBD"
                      "dir",
                0755);
        makeFile(t
                 + "\xEF\xBF\xBD"
                   "dir/tex.png");
        // A tree T, to be moved: plink a relative link to its real/deep/pdir, alink a whole link to X/assets
        // outside it.
        QDir().mkpath(top + QStringLiteral("/T/real/deep/pdir"));
        QDir().mkpath(top + QStringLiteral("/X/assets"));
        makeFile(t + "X/assets/mE.fbx");
        ::symlink("real/deep/pdir", (t + "T/plink").constData());
        ::symlink((t + "X/assets").constData(), (t + "T/alink").constData());
        // home: a whole link to the folder holding T, where mH.fbx lies and stays when T moves.
        makeFile(t + "mH.fbx");
        ::symlink(QFile::encodeName(top).constData(), (t + "T/home").constData());
    }
    // QTemporaryDir takes names as text and whole: it cannot remove names that are not UTF-8, nor folders
    // deeper than the system names.
    ~LinkedFolders() { removeBelow(::open(QFile::encodeName(top).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); }
    LinkedFolders(const LinkedFolders&) = delete;
    LinkedFolders& operator=(const LinkedFolders&) = delete;
};

// How many folders of `nameSize` bytes, one inside the other below `base`, a link can still lead into
// ("<base>/<name>/…/<name>/x" within the system's limit): as deep as it goes wherever the temporary
// folder lies.
int levelsALinkReaches(const QByteArray& base, int nameSize)
{
    return int((PATH_MAX - 1 - base.size() - int(sizeof("/x") - 1)) / (nameSize + 1));
}

// The file the kernel opens for `path` (device and inode), or the errno it refuses it with.
std::pair<std::pair<dev_t, ino_t>, int> kernelOpens(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_PATH | O_CLOEXEC);
    if (fd < 0)
        return {{}, errno};
    struct stat info
    {
    };
    ::fstat(fd, &info);
    ::close(fd);
    return {{info.st_dev, info.st_ino}, 0};
}

} // namespace

// Each case is taken by the kernel first: where it opens a file, the name resolved opens that file; where
// it refuses a step, the refusal names that cause and the name resolved stays as given, so that nothing
// else is opened in its place.
TEST(KernelPath, EachStepGoesAsTheKernelGoesIt)
{
    const LinkedFolders f;
    const QString t = f.top;
    const QString tooLong = QStringLiteral("plain/") + QStringLiteral("./").repeated(2100) + QStringLiteral("../m.fbx");
    const struct
    {
        QString path;
        QString resolved;    // the same file without "..", after the folder ("" where it is the path as given)
        const char* refused; // how the refusal begins ("" where the kernel goes every step)
    } cases[] = {
        {QStringLiteral("lnk/../m.fbx"), QStringLiteral("/other/m.fbx"), ""},
        {QStringLiteral("plain/../m.fbx"), QStringLiteral("/m.fbx"), ""},
        {QStringLiteral("./lnk//x/./y/"), QStringLiteral("/lnk/x/y"), ""},
        {QStringLiteral("r/..") + t + QStringLiteral("/m.fbx"), QStringLiteral("/m.fbx"), ""},
        {QStringLiteral("r/../proc/self/root/..") + t + QStringLiteral("/lnk/../m.fbx"), QStringLiteral("/other/m.fbx"),
         ""},
        {QStringLiteral("missing/../decoy.fbx"), QString(), "File not found: the path goes on after "},
        {QStringLiteral("lnk/../new/../out"), QString(), "File not found: the path goes on after "},
        {QStringLiteral("dangling/../decoy.fbx"), QString(), "File not found: the path goes on after "},
        {QStringLiteral("file.txt/../decoy.fbx"), QString(), "Not a folder: the path goes on after "},
        {QStringLiteral("flink/../decoy.fbx"), QString(), "Not a folder: the path goes on after "},
        {QStringLiteral("decoy.fbx/"), QString(), "Not a folder: the path goes on after "},
        {QStringLiteral("decoy.fbx/."), QString(), "Not a folder: the path goes on after "},
        {QStringLiteral("lnk/../m.fbx/"), QString(), "Not a folder: the path goes on after "},
        {QStringLiteral("loop1/../decoy.fbx"), QString(), "Too many links: "},
        {tooLong, QString(), "File name too long: the whole path takes "},
        // Too long without "..": tidied, the name would be short and open the decoy.
        {QStringLiteral("./").repeated(2100) + QStringLiteral("decoy.fbx"), QString(),
         "File name too long: the whole path takes "},
        // The link leads into a folder whose name is not UTF-8: no text names it, the name as given does.
        {QStringLiteral("l/../tex.png"), QStringLiteral("/l/../tex.png"), ""},
    };
    // As root and as an ordinary user: the kernel answers each alike here, and the walk must too.
    ASSERT_EQ(::chmod(QFile::encodeName(t).constData(), 0755), 0);
    for (const bool asUser : {false, true}) {
        SCOPED_TRACE(asUser ? "as an ordinary user" : "as the test's user");
        std::optional<filetest::Unprivileged> dropped;
        if (asUser)
            dropped.emplace();
        if (asUser && (::geteuid() == 0 || ::access(QFile::encodeName(t).constData(), X_OK) != 0))
            GTEST_SKIP() << "cannot act as an ordinary user in the temporary folder here";
        for (const auto& c : cases) {
            SCOPED_TRACE(c.path.left(200).toStdString());
            const QString given = t + QLatin1Char('/') + c.path;
            const auto [file, error] = kernelOpens(given);
            const QString resolved = KernelPath::resolved(given);
            const QString refused = KernelPath::whyRefused(given);
            if (*c.refused != 0) {
                EXPECT_TRUE(refused.startsWith(QLatin1String(c.refused))) << refused.toStdString();
                EXPECT_NE(error, 0);
                EXPECT_EQ(resolved, given);
                continue;
            }
            EXPECT_EQ(refused, QString());
            EXPECT_EQ(resolved, t + c.resolved);
            if (error == 0) {
                EXPECT_EQ(kernelOpens(resolved), std::pair(file, 0));
            }
        }
    }
    EXPECT_EQ(KernelPath::resolved(t + QStringLiteral("/r/..")), QStringLiteral("/"));
    EXPECT_EQ(KernelPath::joined(t, QStringLiteral("./lnk//x/./y/")), t + QStringLiteral("/lnk/x/y"));
    EXPECT_EQ(KernelPath::joined(t, QStringLiteral("lnk/../new/../out")), t + QStringLiteral("/lnk/../new/../out"));
    EXPECT_EQ(KernelPath::joined(t, QStringLiteral("/../abs")), QStringLiteral("/abs"));
    EXPECT_EQ(KernelPath::folderOf(t + QStringLiteral("/lnk/../m.fbx")), t + QStringLiteral("/lnk/.."));
    EXPECT_EQ(KernelPath::folderOf(QStringLiteral("/m.fbx")), QStringLiteral("/"));
}

// A link at a name's end, or a chain of them, leads to the file the kernel opens for it, each target taken from
// its own link's folder and a ".." after a linked folder from where that link leads; the folder of the name it
// gives is the one that holds the file. A link into a name that is not UTF-8 gives none, naming it escaped.
TEST(KernelPath, ALinkAtANamesEndIsFollowedToTheFileItLeadsTo)
{
    const LinkedFolders f;
    const QString t = f.top;
    const QByteArray b = QFile::encodeName(t) + '/';
    // c1 leads to plain/c2, which leads through the linked folder lnk (other/deep) and ".." to other/m.fbx;
    // by text that name would be the decoy m.fbx beside c1.
    ASSERT_EQ(::symlink("plain/c2", (b + "c1").constData()), 0);
    ASSERT_EQ(::symlink("../lnk/../m.fbx", (b + "plain/c2").constData()), 0);
    ASSERT_EQ(::symlink("l/../tex.png", (b + "bytes").constData()), 0);
    ASSERT_EQ(::symlink("\xFF"
                        "dir/tex.png",
                        (b + "undecodable").constData()),
              0);
    const struct
    {
        const char* name;
        QString followed;  // after the folder; "" where no text names it
        QString folderHas; // a file of the folder followed's folder names, as the kernel finds it
    } cases[] = {
        {"m.fbx", QStringLiteral("/m.fbx"), QStringLiteral("/decoy.fbx")},
        {"flink", QStringLiteral("/decoy.fbx"), QStringLiteral("/m.fbx")},
        {"c1", QStringLiteral("/plain/../lnk/../m.fbx"), QStringLiteral("/other/m.fbx")},
        {"plain/../c1", QStringLiteral("/plain/../plain/../lnk/../m.fbx"), QStringLiteral("/other/m.fbx")},
        // A link to nothing leads to the file to be made there; one past the kernel's links stops in the loop.
        {"dangling", QStringLiteral("/nothere"), QStringLiteral("/m.fbx")},
        {"loop1", QStringLiteral("/loop1"), QStringLiteral("/m.fbx")},
        // A target through a folder whose name is not UTF-8, as text: the kernel walks it as given.
        {"bytes", QStringLiteral("/l/../tex.png"), QString()},
        {"undecodable", QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString given = t + QLatin1Char('/') + QLatin1String(c.name);
        QString undecodable;
        const QString followed = KernelPath::followed(given, &undecodable);
        if (c.followed.isEmpty()) {
            EXPECT_EQ(followed, QString());
            EXPECT_TRUE(undecodable.endsWith(QStringLiteral("/\\xFFdir/tex.png"))) << undecodable.toStdString();
            continue;
        }
        EXPECT_EQ(followed, t + c.followed);
        const auto opened = kernelOpens(given);
        if (opened.second == 0) {
            EXPECT_EQ(kernelOpens(followed), opened);
        }
        if (!c.folderHas.isEmpty()) {
            const QString name = c.folderHas.mid(c.folderHas.lastIndexOf(QLatin1Char('/')));
            EXPECT_EQ(kernelOpens(KernelPath::folderOf(followed) + name), kernelOpens(t + c.folderHas));
        }
    }
}

// Regression: a link into a folder whose name is not UTF-8 was decoded, and two such folders compared as one.
TEST(KernelPath, FoldersWhoseNamesAreNotUtf8StayApartWhenCompared)
{
    const LinkedFolders f;
    const QByteArray t = QFile::encodeName(f.top) + '/';
    ::mkdir(t
                + "\xFE"
                  "dir",
            0755);
    ::symlink("\xFE"
              "dir",
              (t + "l2").constData());
    ::symlink("\xFF"
              "dir",
              (t + "l3").constData());
    const QString physical = KernelPath::physical(f.top + QStringLiteral("/l3"));
    EXPECT_NE(physical, KernelPath::physical(f.top + QStringLiteral("/l2")));
    EXPECT_EQ(physical, KernelPath::physical(f.top + QStringLiteral("/l/..")));
    EXPECT_NE(physical, KernelPath::physical(f.top + QStringLiteral("/\uFFFDdir")));
}

// Regression: a texture "L/../W/tex.png", L a link into a folder about 4,000 bytes deep (as deep as a link reaches),
// was said missing where the kernel opens it step by step: resolved, its name was longer than the system takes.
TEST(KernelPath, ANameTheKernelOpensIsNeverResolvedPastTheSystemsLimit)
{
    const LinkedFolders f;
    const QByteArray name(200, 'd');
    const QByteArray wide(250, 'w');
    int folder = ::open(QFile::encodeName(f.top).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    QByteArray deep = QFile::encodeName(f.top);
    const int levels = levelsALinkReaches(deep, int(name.size()));
    for (int i = 0; i < levels; ++i) {
        ASSERT_EQ(::mkdirat(folder, name.constData(), 0755), 0);
        const int next = ::openat(folder, name.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        folder = next;
        deep += '/' + name;
    }
    ASSERT_EQ(::mkdirat(folder, "x", 0755), 0);
    ASSERT_EQ(::mkdirat(folder, wide.constData(), 0755), 0);
    const int file = ::openat(folder, (wide + "/tex.png").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    ::close(file);
    ::close(folder);
    ASSERT_EQ(::symlink((deep + "/x").constData(), (QFile::encodeName(f.top) + "/L").constData()), 0);
    ASSERT_GE((deep + '/' + wide + "/tex.png").size(), PATH_MAX) << "resolved, the name is too long";

    const QString given = f.top + QStringLiteral("/L/../") + QString::fromLatin1(wide) + QStringLiteral("/tex.png");
    const auto opened = kernelOpens(given);
    ASSERT_EQ(opened.second, 0);
    EXPECT_EQ(kernelOpens(KernelPath::resolved(given)), opened);
    EXPECT_EQ(KernelPath::whyRefused(given), QString());
}

TEST(KernelPath, StoredRelativeNamesReachTheSameFileAgain)
{
    const LinkedFolders f;
    const QString t = f.top;
    const struct
    {
        QString folder;
        QString file;
        QString stored;
    } cases[] = {
        // As QDir::relativeFilePath gives it wherever no link is climbed.
        {t + QStringLiteral("/plain"), t + QStringLiteral("/other/m.fbx"), QStringLiteral("../other/m.fbx")},
        {t, t + QStringLiteral("/lnk/m.fbx"), QStringLiteral("lnk/m.fbx")},
        {t, t + QStringLiteral("/lnk/../m.fbx"), QStringLiteral("other/m.fbx")},
        // From a linked folder, the steps up are counted from where its link leads.
        {t + QStringLiteral("/lnk"), t + QStringLiteral("/plain/m.fbx"), QStringLiteral("../../plain/m.fbx")},
        // ... and the steps down keep the links of the file's own name: a name that holds where T moves.
        {t + QStringLiteral("/T/plink"), t + QStringLiteral("/T/alink/mE.fbx"),
         QStringLiteral("../../../alink/mE.fbx")},
        // A link to a folder above the project's is kept, not folded into the steps up: those stay within T.
        {t + QStringLiteral("/T/plink"), t + QStringLiteral("/T/home/mH.fbx"), QStringLiteral("../../../home/mH.fbx")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.folder + QStringLiteral(" ") + c.file).toStdString());
        EXPECT_EQ(relativeFileName(QDir(c.folder), c.file), c.stored);
        EXPECT_EQ(KernelPath::resolved(absoluteFileName(QDir(c.folder), c.stored)), KernelPath::resolved(c.file));
    }
    // Moved two folders deeper, T's stored name reaches the same file.
    ASSERT_TRUE(QDir().mkpath(t + QStringLiteral("/a/b")));
    ASSERT_TRUE(QDir().rename(t + QStringLiteral("/T"), t + QStringLiteral("/a/b/T")));
    const QString moved = absoluteFileName(QDir(t + QStringLiteral("/a/b/T/plink")),
                                           QStringLiteral("../../../alink/mE.fbx"));
    const auto file = kernelOpens(t + QStringLiteral("/X/assets/mE.fbx"));
    ASSERT_EQ(file.second, 0);
    EXPECT_EQ(kernelOpens(moved), file);
    const auto home = kernelOpens(t + QStringLiteral("/mH.fbx"));
    ASSERT_EQ(home.second, 0);
    EXPECT_EQ(
        kernelOpens(absoluteFileName(QDir(t + QStringLiteral("/a/b/T/plink")), QStringLiteral("../../../home/mH.fbx"))),
        home);
    // A project saved into a folder still to be made names the file from where that folder will be.
    EXPECT_EQ(KernelPath::relative(t + QStringLiteral("/new"), t + QStringLiteral("/m.fbx")),
              QStringLiteral("../m.fbx"));
    // Read back, a stored name through a link goes up from where the link leads.
    EXPECT_EQ(absoluteFileName(QDir(t), QStringLiteral("lnk/../m.fbx")), t + QStringLiteral("/other/m.fbx"));
    EXPECT_EQ(absoluteFileName(QDir(t), QStringLiteral("plain/../m.fbx")), t + QStringLiteral("/m.fbx"));
}

TEST(KernelPath, APathTheSystemCannotTakeIsSaidTooLong)
{
    EXPECT_EQ(KernelPath::whyTooLong(QStringLiteral("/tmp/m.fbx")), QString());
    const QString deep = QStringLiteral("/") + QString(4096, QLatin1Char('d'));
    EXPECT_TRUE(
        KernelPath::whyTooLong(deep).startsWith(QStringLiteral("File name too long: the whole path takes 4097 bytes")));
    const QString wide = QStringLiteral("/tmp/") + QString(256, QLatin1Char('w'));
    EXPECT_TRUE(
        KernelPath::whyTooLong(wide).startsWith(QStringLiteral("File name too long: a name in it takes 256 bytes")));
}

// Regression: "L/../m.fbx" (L a link into a folder about 3,800 bytes deep, as deep as a link reaches) saved from "pl",
// a link 110 folders down, was stored by its resolved spelling, which joined to the folder is longer than the system
// takes; the name as given, after the steps up, is short and opens the file.
TEST(KernelPath, AStoredNameIsNeverLongerThanTheSystemTakes)
{
    const LinkedFolders f;
    const QByteArray t = QFile::encodeName(f.top);
    const QByteArray name(190, 'd');
    QByteArray deep = t + "/A";
    const int levels = levelsALinkReaches(deep, int(name.size()));
    for (int i = 0; i < levels; ++i)
        deep += '/' + name;
    QByteArray down = t + "/B";
    for (int i = 0; i < 110; ++i)
        down += "/b";
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(deep + "/x")));
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(down)));
    makeFile(deep + "/m.fbx");
    ASSERT_EQ(::symlink((deep + "/x").constData(), (t + "/L").constData()), 0);
    ASSERT_EQ(::symlink(down.constData(), (t + "/pl").constData()), 0);
    const QByteArray resolvedFromFolder = t + "/pl/" + QByteArray("../").repeated(111) + deep.mid(t.size() + 1)
                                          + "/m.fbx";
    ASSERT_GE(resolvedFromFolder.size(), PATH_MAX) << "the resolved spelling is too long";

    const QString folder = f.top + QStringLiteral("/pl");
    const QString file = f.top + QStringLiteral("/L/../m.fbx");
    const QString stored = relativeFileName(QDir(folder), file);
    EXPECT_EQ(stored.toStdString(), (QStringLiteral("../").repeated(111) + QStringLiteral("L/../m.fbx")).toStdString());
    const auto opened = kernelOpens(file);
    ASSERT_EQ(opened.second, 0);
    EXPECT_EQ(kernelOpens(absoluteFileName(QDir(folder), stored)), opened);
    // Where no name from the folder is taken by the system, the whole name is stored.
    EXPECT_EQ(KernelPath::relative(folder, f.top + QStringLiteral("/./").repeated(2100) + QStringLiteral("m.fbx")),
              f.top + QStringLiteral("/./").repeated(2100) + QStringLiteral("m.fbx"));
}

// Regression: a loop's name was dropped from the name compared, so that D/loop1/x was taken for D/x.
// One file whatever name reaches it: through a link to its folder, a ".." after a link, a hard link; a name
// not there (a file not saved yet, or removed) is the place it leads to; two files are two.
TEST(KernelPath, TwoNamesAreOneFileWhenTheyReachOneFileOrOnePlace)
{
    const LinkedFolders f;
    const QByteArray t = QFile::encodeName(f.top) + '/';
    ASSERT_EQ(::link((t + "other/m.fbx").constData(), (t + "hard.fbx").constData()), 0);
    const struct
    {
        const char* first;
        const char* second;
        bool same;
    } cases[] = {
        {"lnk/../m.fbx", "other/m.fbx", true},
        {"hard.fbx", "other/m.fbx", true},
        {"flink", "decoy.fbx", true},
        {"lnk/../new.vx3d", "other/new.vx3d", true},
        {"lnk/new.vx3d", "other/deep/new.vx3d", true},
        {"other/m.fbx", "m.fbx", false},
        {"other/new.vx3d", "new.vx3d", false},
        {"m.fbx", "new.vx3d", false},
        {"dangling", "nothere", true},
        {"lnk/x/new.vx3d", "other/deep/x/new.vx3d", true},
        {"other/x/new.vx3d", "plain/x/new.vx3d", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " and " + c.second);
        const QString first = f.top + QLatin1Char('/') + QString::fromUtf8(c.first);
        const QString second = f.top + QLatin1Char('/') + QString::fromUtf8(c.second);
        EXPECT_EQ(KernelPath::sameFileOrPlace(first, second), c.same);
        EXPECT_EQ(KernelPath::sameFileOrPlace(second, first), c.same);
    }
    EXPECT_FALSE(KernelPath::sameFileOrPlace(QString(), QString()));
}

// Regression: a name not there was compared by its resolved path, which does not show that a folder mounted
// at a second name (a bind mount) is one folder: two windows took one project file. The mount is made in a
// child process with a mount namespace of its own, so that none outlives it; the child says which cases failed.
TEST(KernelPath, ANameNotThereIsKnownByItsFolderWhateverMountNamesIt)
{
    const LinkedFolders f;
    const QByteArray t = QFile::encodeName(f.top) + '/';
    ASSERT_EQ(::mkdir((t + "mounted").constData(), 0755), 0);
    const struct
    {
        const char* first;
        const char* second;
        bool same;
    } cases[] = {
        {"mounted/new.vx3d", "other/new.vx3d", true},         {"mounted/deep/new.vx3d", "lnk/new.vx3d", true},
        {"mounted/x/y/new.vx3d", "other/x/y/new.vx3d", true}, {"mounted/m.fbx", "other/m.fbx", true},
        {"mounted/new.vx3d", "other/deep/new.vx3d", false},   {"mounted/new.vx3d", "other/m.fbx", false},
        {"mounted/x/new.vx3d", "plain/x/new.vx3d", false},
    };
    int out[2] = {-1, -1};
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(out[0]);
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount((t + "other").constData(), (t + "mounted").constData(), nullptr, MS_BIND, nullptr) != 0)
            std::_Exit(77);
        QByteArray failed;
        for (const auto& c : cases) {
            const QString first = f.top + QLatin1Char('/') + QString::fromUtf8(c.first);
            const QString second = f.top + QLatin1Char('/') + QString::fromUtf8(c.second);
            if (KernelPath::sameFileOrPlace(first, second) != c.same
                || KernelPath::sameFileOrPlace(second, first) != c.same)
                failed += QByteArray(c.first) + " and " + c.second + '\n';
        }
        const bool written = ::write(out[1], failed.constData(), size_t(failed.size())) == failed.size();
        std::_Exit(written ? 0 : 1);
    }
    ::close(out[1]);
    QByteArray failed;
    char buffer[4096];
    for (ssize_t got = 0; (got = ::read(out[0], buffer, sizeof(buffer))) > 0;)
        failed.append(buffer, got);
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no mount namespace can be made here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(failed.toStdString(), std::string()) << "compared wrongly";
}

TEST(KernelPath, ALoopKeepsItsNameWhenCompared)
{
    const LinkedFolders f;
    EXPECT_NE(KernelPath::physical(f.top + QStringLiteral("/loop1/x")),
              KernelPath::physical(f.top + QStringLiteral("/x")));
    EXPECT_TRUE(
        KernelPath::whyRefused(f.top + QStringLiteral("/loop1/x")).startsWith(QLatin1String("Too many links: ")));
}

// Regression: ".." after a folder the user may not search was taken by text, where the kernel refuses it
// ("Permission denied"), and the file beside the folder was opened. As root the kernel goes up.
TEST(KernelPath, DotDotAfterAFolderThatMayNotBeSearchedIsTheKernelsToRefuse)
{
    const LinkedFolders f;
    const QString t = f.top;
    ASSERT_EQ(::chmod(QFile::encodeName(t).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(t + QStringLiteral("/decoy.fbx")).constData(), 0644), 0);
    for (const mode_t mode : {mode_t(0600), mode_t(0000)}) {
        SCOPED_TRACE(mode);
        const QString nox = t + QStringLiteral("/nox");
        ASSERT_TRUE(QDir().mkpath(nox));
        ASSERT_EQ(::chmod(QFile::encodeName(nox).constData(), mode), 0);
        const QString given = nox + QStringLiteral("/../decoy.fbx");
        for (const bool asUser : {false, true}) {
            SCOPED_TRACE(asUser ? "as an ordinary user" : "as root");
            if (!asUser && ::geteuid() != 0)
                continue;
            std::optional<filetest::Unprivileged> dropped;
            if (asUser)
                dropped.emplace();
            if (asUser && (::geteuid() == 0 || ::access(QFile::encodeName(t).constData(), X_OK) != 0))
                GTEST_SKIP() << "cannot act as an ordinary user in the temporary folder here";
            const auto [file, error] = kernelOpens(given);
            const QString refused = KernelPath::whyRefused(given);
            if (asUser) {
                EXPECT_EQ(error, EACCES);
                EXPECT_TRUE(refused.startsWith(QLatin1String("Permission denied: "))) << refused.toStdString();
                EXPECT_EQ(KernelPath::resolved(given), given);
                EXPECT_EQ(absoluteFileName(QDir(t), QStringLiteral("nox/../decoy.fbx")), given);
                EXPECT_EQ(KernelPath::resolved(t + QStringLiteral("/nox/../o14")), t + QStringLiteral("/nox/../o14"));
            } else {
                EXPECT_EQ(error, 0);
                EXPECT_EQ(refused, QString());
                EXPECT_EQ(KernelPath::resolved(given), t + QStringLiteral("/decoy.fbx"));
            }
        }
        ASSERT_EQ(::rmdir(QFile::encodeName(nox).constData()), 0);
    }
}

// Regression: from a folder still to be made, names were compared by the places they lead to, and past the
// missing step the walk follows no link, so that every name going down a link was stored whole (and broke
// when the tree moved). For every folder below one that is there (through links, "..", a link outside the
// tree and one to the root) and each file or place to be made beside, below and through links, the name
// asked before the folder is made is the one asked once it is, and joined to the made folder it opens the file.
TEST(KernelPath, ANameFromAFolderStillToBeMadeIsTheOneTheMadeFolderGives)
{
    const LinkedFolders f;
    const QString t = f.top;
    ASSERT_TRUE(QDir().mkpath(t + QStringLiteral("/T/real/deep/pdir/sub")));
    makeFile(QFile::encodeName(t + QStringLiteral("/T/real/deep/pdir/pm.fbx")));
    makeFile(QFile::encodeName(t + QStringLiteral("/T/real/deep/pdir/sub/m.fbx")));
    const QStringList there{
        QString(),
        QStringLiteral("/plain"),
        QStringLiteral("/lnk"),
        QStringLiteral("/lnk/.."),
        QStringLiteral("/T"),
        QStringLiteral("/T/plink"),
        QStringLiteral("/T/plink/sub"),
        QStringLiteral("/T/plink/.."),
        QStringLiteral("/T/alink"),
        QStringLiteral("/T/home/T/plink"),
        QStringLiteral("/T/real"),
        QStringLiteral("/r") + t + QStringLiteral("/T/plink"),
    };
    const QStringList toMake{QStringLiteral("new"), QStringLiteral("new/sub"), QStringLiteral("n/sub/deeper")};
    const QStringList files{
        QStringLiteral("/m.fbx"),
        QStringLiteral("/other/m.fbx"),
        QStringLiteral("/lnk/../m.fbx"),
        QStringLiteral("/T/plink/pm.fbx"),
        QStringLiteral("/T/plink/sub/m.fbx"),
        QStringLiteral("/T/real/deep/pdir/pm.fbx"),
        QStringLiteral("/T/alink/mE.fbx"),
        QStringLiteral("/T/home/mH.fbx"),
        QStringLiteral("/T/plink/out"),
        QStringLiteral("/T/plink/../out"),
        QStringLiteral("/plain"),
        QStringLiteral("/T"),
    };
    for (const QString& base : there) {
        for (const QString& tail : toMake) {
            const QString folder = t + base + QLatin1Char('/') + tail;
            const QString first = t + base + QLatin1Char('/') + tail.section(QLatin1Char('/'), 0, 0);
            QStringList paths;
            for (const QString& file : files)
                paths.append(t + file);
            // Places still to be made themselves: in the folder, beside its first step, and the folders.
            paths << folder + QStringLiteral("/out") << first + QStringLiteral("/../x.fbx") << first << folder
                  << KernelPath::folderOf(folder) + QStringLiteral("/y");
            QStringList before;
            for (const QString& path : paths)
                before.append(KernelPath::relative(folder, path));
            ASSERT_TRUE(QDir().mkpath(folder)) << folder.toStdString();
            for (qsizetype i = 0; i < paths.size(); ++i) {
                SCOPED_TRACE((folder + QStringLiteral(" -> ") + paths.at(i)).toStdString());
                const QString after = KernelPath::relative(folder, paths.at(i));
                EXPECT_EQ(before.at(i).toStdString(), after.toStdString());
                EXPECT_FALSE(after.startsWith(QLatin1Char('/')));
                const auto opened = kernelOpens(paths.at(i));
                if (opened.second == 0) {
                    EXPECT_EQ(kernelOpens(folder + QLatin1Char('/') + after), opened);
                }
            }
            // Removed again from the deepest step up, through the links as made.
            for (QString made = folder; made != KernelPath::folderOf(first); made = KernelPath::folderOf(made))
                ASSERT_EQ(::rmdir(QFile::encodeName(made).constData()), 0) << made.toStdString();
        }
    }
}
