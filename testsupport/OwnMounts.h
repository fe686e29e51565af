#pragma once

// What the tests of a save share where the file system is the point: the test run again in a mount
// namespace of its own, so that a mount it makes (a bind mount, an overlay) outlives nothing, the files
// a process holds open that have no name, as a write's temporary file made with O_TMPFILE, the process acting
// as another user (and whether that user can run the program at all), and who may read and write a file as the
// system's own tools say it.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <cerrno>
#include <cstdlib>
#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace vxtest {

// Runs the current test again in a child of a mount namespace of its own (`unshare --mount`) and reports
// its outcome as this test's, or skips where none can be made; *inside is set in that child, which goes on
// with the test. Call it first, and return when *inside is false.
inline void rerunInOwnMountNamespace(bool* inside)
{
    const char* inOwnMounts = "VX_TEST_IN_OWN_MOUNT_NAMESPACE";
    *inside = qEnvironmentVariableIsSet(inOwnMounts);
    if (*inside)
        return;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(inOwnMounts), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral("unshare"),
                {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                 QStringLiteral("--"), QCoreApplication::applicationFilePath(),
                 QStringLiteral("--gtest_filter=%1.%2")
                     .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()))});
    if (!child.waitForStarted())
        GTEST_SKIP() << "unshare cannot be run here";
    ASSERT_TRUE(child.waitForFinished(300000));
    const QByteArray output = child.readAllStandardOutput();
    if (!output.contains("[ RUN      ]"))
        GTEST_SKIP() << "no mount namespace can be made here: " << child.readAllStandardError().constData();
    if (output.contains("[  SKIPPED ]"))
        GTEST_SKIP() << output.constData();
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}

// What stat says of the files the process `pid` holds open that have no name (O_TMPFILE) in `folder`.
inline QList<struct stat> unnamedFileInfoOf(pid_t pid, const QString& folder)
{
    QList<struct stat> found;
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    const QByteArray prefix = QFile::encodeName(folder) + "/#";
    const QStringList entries = QDir(fds).entryList(QDir::System | QDir::Files);
    for (const QString& fd : entries) {
        const QByteArray link = QFile::encodeName(fds + QLatin1Char('/') + fd);
        char target[4096];
        const ssize_t size = ::readlink(link.constData(), target, sizeof target);
        const QByteArray named(target, size > 0 ? qsizetype(size) : 0);
        struct stat info
        {
        };
        if (named.startsWith(prefix) && named.endsWith(" (deleted)") && ::stat(link.constData(), &info) == 0)
            found.append(info);
    }
    return found;
}

// The modes of the files the process `pid` holds open that have no name (O_TMPFILE) in `folder`.
inline QList<mode_t> unnamedFilesOf(pid_t pid, const QString& folder)
{
    QList<mode_t> modes;
    for (const struct stat& info : unnamedFileInfoOf(pid, folder))
        modes.append(info.st_mode & 07777);
    return modes;
}

// While it lives, the process acts as `user` with `groups` (the first its own group), as root may make it act;
// the real user stays root, so that it switches back. Check acting() before relying on it.
class ActingAs
{
public:
    ActingAs(uid_t user, const std::vector<gid_t>& groups)
    {
        const int count = ::getgroups(0, nullptr);
        mGroups.resize(size_t(count > 0 ? count : 0));
        if (::geteuid() != 0 || groups.empty() || ::getgroups(count, mGroups.data()) != count)
            return;
        mActing = ::setgroups(groups.size(), groups.data()) == 0 && ::setegid(groups.front()) == 0
                  && ::seteuid(user) == 0;
    }
    ~ActingAs()
    {
        if (::geteuid() != 0 && ::seteuid(0) != 0)
            std::abort();
        if (::setegid(0) != 0 || ::setgroups(mGroups.size(), mGroups.data()) != 0)
            std::abort();
    }
    ActingAs(const ActingAs&) = delete;
    ActingAs& operator=(const ActingAs&) = delete;
    bool acting() const { return mActing; }

private:
    std::vector<gid_t> mGroups;
    bool mActing = false;
};

// Why the user `user` (of the group `group` alone) cannot run each of `programs` as a process of its own may, or
// empty where it can: it must run each file and search every folder on the way to it, which a build under a
// home only its owner may enter (root's 0700 home) does not let it. Asked through access() in a child that has
// become that user; root only.
inline QString whyUserCannotRun(uid_t user, gid_t group, const QStringList& programs)
{
    std::vector<QByteArray> names;
    for (const QString& program : programs)
        names.push_back(QFile::encodeName(program));
    const pid_t child = ::fork();
    if (child < 0)
        return QStringLiteral("no process can be started to ask");
    if (child == 0) {
        if (::setgroups(1, &group) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0)
            ::_exit(255);
        for (size_t i = 0; i < names.size(); ++i) {
            if (::access(names[i].constData(), X_OK) != 0)
                ::_exit(int(i) + 1);
        }
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return QStringLiteral("the process that asked was lost");
    }
    const int answer = WIFEXITED(status) ? WEXITSTATUS(status) : 255;
    if (answer == 0)
        return QString();
    if (answer == 255 || answer > programs.size())
        return QStringLiteral("this process cannot act as user %1").arg(user);
    return QStringLiteral("user %1 may not run %2: a folder on the way is closed to it (the build lies where only "
                          "its owner may go, a 0700 home say)")
        .arg(QString::number(user), programs.at(answer - 1));
}

// "OWNER:GROUP MODE" of `path`, then each named entry and the mask of its access control list as getfacl
// prints them ("user:2003:r--"), or "<none>" where it cannot be looked at.
inline QString accessOf(const QString& path)
{
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("<none>");
    QString text = QStringLiteral("%1:%2 %3")
                       .arg(QString::number(info.st_uid), QString::number(info.st_gid),
                            QStringLiteral("%1").arg(info.st_mode & 07777, 4, 8, QLatin1Char('0')));
    QProcess getfacl;
    getfacl.start(QStringLiteral("getfacl"),
                  {QStringLiteral("-c"), QStringLiteral("-n"), QStringLiteral("-p"), QStringLiteral("--"), path});
    if (!getfacl.waitForFinished(60000))
        return text + QStringLiteral(" <getfacl failed>");
    const QStringList lines = QString::fromUtf8(getfacl.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QString entry = line.section(QLatin1Char('\t'), 0, 0).trimmed();
        if (entry.startsWith(QLatin1String("mask::"))
            || (entry.count(QLatin1Char(':')) == 2 && !entry.contains(QLatin1String("::"))))
            text += QLatin1Char(' ') + entry;
    }
    return text;
}

// Runs `command` (a program and its arguments) and whether it exited 0: the system's own tools set a list.
inline bool ran(const QStringList& command)
{
    QProcess process;
    process.start(command.first(), command.mid(1));
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace vxtest
