// Where this user's key for the output folder's own files lives, what a killed program leaves while it
// makes it, and what the user is told when it cannot be made.
#include "ExportTestSupport.h"

#include "export/OutputKey.h"
#include "qel_tools/core/FileTools.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>

#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vx;

using namespace exporttest;

namespace {

// While set, the process's file system has neither RENAME_NOREPLACE nor hard links, as vfat has.
std::atomic<bool> gNoLinksNorNoReplace{false};

} // namespace

// The calls the key is made with, taken over for the whole test program: they go on to the C library's
// own unless gNoLinksNorNoReplace is set.
extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) noexcept
{
    if (gNoLinksNorNoReplace && flags == RENAME_NOREPLACE) {
        errno = EINVAL;
        return -1;
    }
    using Call = int (*)(int, const char*, int, const char*, unsigned int);
    static const auto next = reinterpret_cast<Call>(::dlsym(RTLD_NEXT, "renameat2"));
    return next(fromFolder, from, toFolder, to, flags);
}

extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) noexcept
{
    if (gNoLinksNorNoReplace) {
        errno = EPERM;
        return -1;
    }
    using Call = int (*)(int, const char*, int, const char*, int);
    static const auto next = reinterpret_cast<Call>(::dlsym(RTLD_NEXT, "linkat"));
    return next(fromFolder, from, toFolder, to, flags);
}

namespace {

// Regression: a service or a cron job runs without HOME or XDG_DATA_HOME, and the key was made at
// "/.local/share/vellumix3d/output-key". The home folder comes from the password database then.
TEST(OutputKey, WithoutHomeTheKeyIsInTheHomeThePasswordDatabaseGives)
{
    const passwd* user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    const QString home = QDir::cleanPath(QFile::decodeName(user->pw_dir));
    ASSERT_NE(home, QStringLiteral("/"));
    const EnvironmentValue noHome("HOME", nullptr);
    const EnvironmentValue noData("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(OutputKey::location(), home + QStringLiteral("/.local/share/vellumix3d/output-key"));
}

// Regression: a data or home folder whose name holds a byte that is not UTF-8 was decoded with U+FFFD in
// its place, and the key was made in a look-alike folder beside it that the user never named, while the
// user's own key went unused. Such a folder is refused, named with the byte escaped, and nothing is made.
TEST(OutputKey, FolderWhoseNameIsNotUtf8IsRefusedAndNothingIsMade)
{
    QTemporaryDir temp;
    const QByteArray base = QFile::encodeName(temp.path());
    const struct
    {
        const char* home;
        const char* data; // nullptr: unset
        const char* shown;
    } cases[] = {
        {"/home", "/data\xff", "/data\\xFF/vellumix3d/output-key"},
        {"/home\xff", nullptr, "/home\\xFF/.local/share/vellumix3d/output-key"},
    };
    for (const auto& c : cases) {
        const QByteArray home = base + c.home;
        const QByteArray data = c.data ? base + c.data : QByteArray();
        const EnvironmentValue homeValue("HOME", home.constData());
        const EnvironmentValue dataValue("XDG_DATA_HOME", c.data ? data.constData() : nullptr);
        ASSERT_EQ(::mkdir((c.data ? data : home).constData(), 0700), 0) << c.shown;

        const OutputKey key = OutputKey::forThisUser();
        const QString location = temp.path() + QLatin1String(c.shown);
        EXPECT_FALSE(key.isUsable()) << c.shown;
        EXPECT_EQ(OutputKey::location(), location);
        EXPECT_EQ(key.problem(), location + QStringLiteral(": the name of its folder is not valid UTF-8"));
        EXPECT_EQ(key.mend(), QStringLiteral("set XDG_DATA_HOME to a folder of this user's whose name is valid UTF-8"));
        // Only the folder the test made, empty: no key in it, no look-alike beside it. Its name has no
        // QString, so the names are read as bytes.
        const int folder = ::open(base.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder, 0);
        EXPECT_EQ(FileTools::entriesAt(folder), QList<QByteArray>{(c.data ? data : home).mid(base.size() + 1)})
            << c.shown;
        ::close(folder);
        EXPECT_EQ(::rmdir((c.data ? data : home).constData()), 0) << "the folder is left empty: " << c.shown;
    }
}

// Regression: a kill between writing the temporary key file and moving it onto its name left
// "output-key.new-…" in the key's folder for good. The next program to read the key removes what a
// killed one left, but never a temporary file while a living program holds the folder to make the key.
TEST(OutputKey, TemporaryKeyFileOfAKilledProgramIsRemoved)
{
    ASSERT_TRUE(OutputKey::forThisUser().isUsable());
    const QString folder = QFileInfo(OutputKey::location()).path();
    const QString left = folder + QStringLiteral("/output-key.new-0123456789abcdef");
    QFile file(left);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(32, 'k'));
    file.close();

    {
        // A living program making the key holds the folder.
        const int held = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        EXPECT_TRUE(OutputKey::forThisUser().isUsable());
        EXPECT_TRUE(QFileInfo::exists(left));
        ::close(held);
    }
    EXPECT_TRUE(OutputKey::forThisUser().isUsable());
    EXPECT_FALSE(QFileInfo::exists(left));
}

// Regression: on a file system with neither hard links nor RENAME_NOREPLACE the key could never be
// made, and the cause given was "No such file or directory". The real cause is named.
TEST(OutputKey, KeyThatCannotBeMadeIsRefusedWithTheRealCause)
{
    QTemporaryDir data;
    const EnvironmentValue dataHome("XDG_DATA_HOME", QFile::encodeName(data.path()).constData());
    gNoLinksNorNoReplace = true;
    const OutputKey key = OutputKey::forThisUser();
    gNoLinksNorNoReplace = false;
    EXPECT_FALSE(key.isUsable());
    EXPECT_EQ(key.problem(),
              OutputKey::location()
                  + QStringLiteral(": its file system can neither move a file onto a name only while the "
                                   "name is free nor make a hard link (Operation not permitted)"));
    // Nothing of the attempt stays in the key's folder.
    EXPECT_EQ(
        QDir(QFileInfo(OutputKey::location()).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList());
    EXPECT_TRUE(OutputKey::forThisUser().isUsable());
}

// Regression: the advice to mend a key others may read printed its path bare. Pasted, a path with a
// space ran chmod on two wrong paths, and one holding "$(touch PASTED)" ran that command and left the key
// as it was. The advice, run as printed, mends the key and runs nothing else, whatever its path holds.
TEST(OutputKey, MendAdviceRunAsPrintedMendsTheKeyAndRunsNothingElse)
{
    const QString forged = QStringLiteral("d\x1b]0;T\a\r\nFORGED: done");
    for (const QString& folder :
         {QStringLiteral("a b"), QStringLiteral("$(touch PASTED)"), QStringLiteral("it's `touch PASTED`"), forged}) {
        QTemporaryDir data;
        const QString home = data.filePath(folder);
        ASSERT_TRUE(QDir().mkpath(home));
        const EnvironmentValue dataHome("XDG_DATA_HOME", QFile::encodeName(home).constData());
        ASSERT_TRUE(OutputKey::forThisUser().isUsable());
        const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        ASSERT_TRUE(QFile::setPermissions(OutputKey::location(), ownerOnly | QFileDevice::ReadOther));
        const QString mend = OutputKey::forThisUser().mend();
        const qsizetype open = mend.indexOf(QStringLiteral("(chmod "));
        ASSERT_TRUE(open >= 0 && mend.endsWith(QLatin1Char(')'))) << qPrintable(mend);
        const QString command = mend.mid(open + 1, mend.size() - open - 2);

        QProcess shell;
        shell.setWorkingDirectory(data.path());
        shell.start(QStringLiteral("bash"), {QStringLiteral("-c"), command});
        ASSERT_TRUE(shell.waitForFinished(30000));
        EXPECT_EQ(shell.exitCode(), 0) << qPrintable(command) << shell.readAllStandardError().toStdString();
        struct stat info
        {
        };
        ASSERT_EQ(::stat(QFile::encodeName(OutputKey::location()).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << qPrintable(command);
        EXPECT_TRUE(OutputKey::forThisUser().isUsable()) << qPrintable(command);
        EXPECT_FALSE(QFile::exists(data.filePath(QStringLiteral("PASTED")))) << qPrintable(command);
    }
}

} // namespace
