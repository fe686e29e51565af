#pragma once

// What the tests of a save share where the file system is the point: the test run again in a mount
// namespace of its own, so that a mount it makes (a bind mount, an overlay) outlives nothing, and the files
// a process holds open that have no name, as a write's temporary file made with O_TMPFILE.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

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

// The modes of the files the process `pid` holds open that have no name (O_TMPFILE) in `folder`.
inline QList<mode_t> unnamedFilesOf(pid_t pid, const QString& folder)
{
    QList<mode_t> modes;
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
            modes.append(info.st_mode & 07777);
    }
    return modes;
}

} // namespace vxtest
