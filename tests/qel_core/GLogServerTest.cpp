#include "LogCapture.h"

#include "qel_tools/core/GDebug.h"
#include "qel_tools/core/GLogServer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace vx;

namespace {

struct FallbackCase
{
    std::vector<std::pair<const char*, int>> masks;
    const char* facility;
    int level;
    bool expected;
};

void PrintTo(const FallbackCase& c, std::ostream* os)
{
    *os << c.facility << " level " << c.level;
}

class CanLogFallback : public ::testing::TestWithParam<FallbackCase>
{
};

TEST_P(CanLogFallback, FirstMaskOnTheParentPathDecides)
{
    const FallbackCase& c = GetParam();
    GLogServer server;
    for (const auto& [facility, mask] : c.masks)
        server.setLogLevelForFacility(facility, mask);
    EXPECT_EQ(server.canLog(c.facility, c.level), c.expected) << c.facility << " level " << c.level;
}

INSTANTIATE_TEST_SUITE_P(
    Masks, CanLogFallback,
    ::testing::Values(FallbackCase{{}, "anything/at/all", DEBG, true}, FallbackCase{{}, "", FUNC, true},
                      FallbackCase{{{"a", WARN}}, "a/b", DEBG, false}, FallbackCase{{{"a", WARN}}, "a/b", WARN, true},
                      FallbackCase{{{"a", WARN}}, "ab", DEBG, true}, FallbackCase{{{"a", WARN}}, "a", CRIT, false},
                      FallbackCase{{{"/", 0}}, "x", CRIT, false}, FallbackCase{{{"/", 0}}, "", DEBG, false},
                      FallbackCase{{{"/", 0}}, "/x", DEBG, false},
                      FallbackCase{{{"/", 0}, {"/x", 1}}, "/x/y", DEBG, true},
                      FallbackCase{{{"a", 0}, {"a/b", DEBG}}, "a/b/c", DEBG, true},
                      FallbackCase{{{"a", 0}, {"a/b", DEBG}}, "a/x", DEBG, false},
                      FallbackCase{{{"a", 0}, {"/", GLogServer::AllLevels}}, "a/x", DEBG, false}));

TEST(GLogServer, MaskLookupHasNoParentFallback)
{
    GLogServer server;
    server.setLogLevelForFacility("a", WARN);
    EXPECT_EQ(server.logLevelForFacility(QStringLiteral("a")), int(WARN));
    EXPECT_EQ(server.logLevelForFacility(QStringLiteral("a/b")), GLogServer::AllLevels);
    server.setLogLevelForFacility("a", CRIT | FUNC);
    EXPECT_EQ(server.logLevelForFacility(QStringLiteral("a")), CRIT | FUNC);
}

TEST(GLogServer, RemembersEveryFacilityItWasAskedAbout)
{
    GLogServer server;
    server.setLogLevelForFacility("/", 0);
    server.canLog("one", DEBG);
    server.canLog("two/three", WARN);
    server.canLog("one", CRIT);
    QList<QString> known = server.knownFacilities();
    std::sort(known.begin(), known.end());
    EXPECT_EQ(known, (QList<QString>{QStringLiteral("one"), QStringLiteral("two/three")}));
}

// Writes records through a server of its own into a temporary file and reads the lines back.
class LogLines : public ::testing::Test
{
protected:
    QStringList lines() const { return capture.lines(); }

    QTemporaryDir dir;
    GLogServer server;
    LogCapture capture{&server};
};

TEST_F(LogLines, HeaderAlignsFacilityAndContinuesFurtherLines)
{
    server.logMessage("PolyShape", WARN, QStringLiteral("first\nsecond"));
    const QStringList got = lines();
    ASSERT_EQ(got.size(), 2);
    const QString header = QStringLiteral("WARN \\| \\d\\d\\.\\d\\d\\d \\|  {11}PolyShape");
    static const QRegularExpression firstLine(QStringLiteral("^%1 \\| first$").arg(header));
    static const QRegularExpression secondLine(QStringLiteral("^%1 \\+ second$").arg(header));
    EXPECT_TRUE(firstLine.match(got[0]).hasMatch()) << qPrintable(got[0]);
    EXPECT_TRUE(secondLine.match(got[1]).hasMatch()) << qPrintable(got[1]);
    EXPECT_EQ(got[1].left(36), got[0].left(36));
}

TEST_F(LogLines, EdgesOfLevelFacilityAndText)
{
    server.logMessage("f", 3, QStringLiteral("no name"));
    server.logMessage("a_facility_longer_than_twenty", DEBG, QStringLiteral("%1 %2"));
    server.logMessage("g", FUNC, QStringLiteral("a\n\nb"));
    server.logMessage("h", CRIT, QStringLiteral("ends\n"));
    const QStringList got = lines();
    ASSERT_EQ(got.size(), 7);
    EXPECT_TRUE(got[0].startsWith(QStringLiteral(" | ")));
    EXPECT_TRUE(got[0].endsWith(QStringLiteral(" | %1f | no name").arg(QString(19, QLatin1Char(' ')))));
    EXPECT_TRUE(got[1].startsWith(QStringLiteral("DEBG | ")));
    EXPECT_TRUE(got[1].endsWith(QStringLiteral(" | a_facility_longer_than_twenty | %1 %2")));
    EXPECT_TRUE(got[2].startsWith(QStringLiteral("FUNC | ")) && got[2].endsWith(QStringLiteral("g | a")));
    EXPECT_TRUE(got[3].endsWith(QStringLiteral("g + ")));
    EXPECT_TRUE(got[4].endsWith(QStringLiteral("g + b")));
    EXPECT_TRUE(got[5].startsWith(QStringLiteral("CRIT | ")) && got[5].endsWith(QStringLiteral("h | ends")));
    EXPECT_TRUE(got[6].endsWith(QStringLiteral("h + ")));
}

TEST_F(LogLines, SuppressionMatchesTrimmedTextExactly)
{
    server.addSuppression(QStringLiteral("noisy warning"));
    server.logMessage("f", WARN, QStringLiteral("  noisy warning \n"));
    server.logMessage("f", WARN, QStringLiteral("noisy warning"));
    server.logMessage("f", WARN, QStringLiteral("Noisy Warning"));
    server.logMessage("f", WARN, QStringLiteral("noisy warning, again"));
    const QStringList got = lines();
    ASSERT_EQ(got.size(), 2);
    EXPECT_TRUE(got[0].endsWith(QStringLiteral("Noisy Warning")));
    EXPECT_TRUE(got[1].endsWith(QStringLiteral("noisy warning, again")));
}

TEST_F(LogLines, NewOutputFileStartsEmpty)
{
    server.logMessage("f", WARN, QStringLiteral("old"));
    server.setOutputFile(capture.path());
    server.logMessage("f", WARN, QStringLiteral("new"));
    const QStringList got = lines();
    ASSERT_EQ(got.size(), 1);
    EXPECT_TRUE(got[0].endsWith(QStringLiteral("new")));
}

void appendToFile(GLogServer& server, const QString& file)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_TRUE(server.appendTo(fd, file));
}

QStringList linesOf(const QString& file)
{
    QFile read(file);
    if (!read.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(read.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Records held while the log's file may not be written yet reach it first, in order, once it is given, after
// the start line that names the program; held records forgotten never reach the terminal or a file.
TEST_F(LogLines, HeldRecordsReachTheFileGivenLaterFirst)
{
    const QString name = QCoreApplication::applicationName();
    const QString version = QCoreApplication::applicationVersion();
    const auto restore = qScopeGuard([&] {
        QCoreApplication::setApplicationName(name);
        QCoreApplication::setApplicationVersion(version);
    });
    QCoreApplication::setApplicationName(QStringLiteral("the program"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2"));
    const QString later = dir.filePath(QStringLiteral("later.log"));
    server.holdRecords();
    server.logMessage("f", WARN, QStringLiteral("held first"));
    server.logMessage("f", WARN, QStringLiteral("held second"));
    EXPECT_TRUE(lines().isEmpty());
    appendToFile(server, later);
    server.logMessage("f", WARN, QStringLiteral("written"));
    const QStringList got = linesOf(later);
    ASSERT_EQ(got.size(), 4);
    static const QRegularExpression startLine(
        QStringLiteral("^LOG  \\| \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d UTC \\| the program 1.2, process \\d+$"));
    EXPECT_TRUE(startLine.match(got[0]).hasMatch()) << got[0].toStdString();
    EXPECT_TRUE(got[1].endsWith(QStringLiteral("held first")) && got[2].endsWith(QStringLiteral("held second"))
                && got[3].endsWith(QStringLiteral("written")));

    server.holdRecords();
    server.logMessage("f", WARN, QStringLiteral("forgotten"));
    server.dropHeld();
    const QString dropped = dir.filePath(QStringLiteral("dropped.log"));
    appendToFile(server, dropped);
    const QStringList none = linesOf(dropped);
    ASSERT_EQ(none.size(), 1);
    EXPECT_TRUE(none[0].startsWith(QStringLiteral("LOG  | ")));
}

// Regression: the held records were let go before the output was switched, and a record checked for the hold
// without the lock: one that another thread logged meanwhile went to the old output, or raced the switch.
// Every record of threads logging while the file is given reaches that file, none the output before it.
TEST_F(LogLines, RecordsOfOtherThreadsWhileTheFileIsGivenAllReachIt)
{
    constexpr int kThreads = 4;
    constexpr int kRecords = 2000;
    const QString later = dir.filePath(QStringLiteral("later.log"));
    server.holdRecords();
    std::atomic<int> logged{0};
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, &logged] {
            for (int i = 0; i < kRecords; ++i) {
                server.logMessage("f", WARN, QStringLiteral("record"));
                ++logged;
            }
        });
    }
    // Given while the threads are under way, whatever the machine's load: once a quarter is held.
    while (logged.load() < kThreads * kRecords / 4)
        std::this_thread::yield();
    appendToFile(server, later);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_TRUE(lines().isEmpty()) << lines().size() << " records went to the output before the file";
    EXPECT_EQ(linesOf(later).size(), 1 + kThreads * kRecords);
}

// Standard error is redirected into a file for the duration of one call.
template <typename Body>
QString captureStderr(const QString& path, Body body)
{
    fflush(stderr);
    const int saved = dup(fileno(stderr));
    FILE* file = fopen(QFile::encodeName(path).constData(), "w");
    dup2(fileno(file), fileno(stderr));
    body();
    fflush(stderr);
    dup2(saved, fileno(stderr));
    close(saved);
    fclose(file);
    QFile read(path);
    read.open(QIODevice::ReadOnly);
    return QString::fromUtf8(read.readAll());
}

TEST_F(LogLines, UnopenableFileLeavesRecordsOnStandardError)
{
    server.setOutputFile(dir.filePath(QStringLiteral("missing/folder/log.txt")));
    const QString err = captureStderr(dir.filePath(QStringLiteral("stderr.txt")),
                                      [&] { server.logMessage("f", WARN, QStringLiteral("to stderr")); });
    EXPECT_TRUE(err.endsWith(QStringLiteral("f | to stderr\n"))) << qPrintable(err);
    EXPECT_TRUE(lines().isEmpty());
}

// A record logged just before abort() on a fatal Qt message was lost when the log went to a file, since
// abort() does not flush the standard I/O buffers.
TEST(GLogServerDeathTest, FatalMessageReachesLogFileBeforeAbort)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    LogCapture capture;
    EXPECT_DEATH(
        {
            qInstallMessageHandler(GDebug::redirectQDebug);
            qFatal("last words before abort");
        },
        "");
    const QStringList got = capture.lines();
    ASSERT_EQ(got.size(), 1);
    EXPECT_TRUE(got[0].startsWith(QStringLiteral("CRIT | "))) << qPrintable(got[0]);
    EXPECT_TRUE(got[0].endsWith(QStringLiteral(" | last words before abort "))) << qPrintable(got[0]);
}

} // namespace

// Regression: a log on a full disk took no record and said nothing: the run ended well, its log empty. A file
// that cannot take the start line and the held records is not taken, the answer saying why, and the records
// stay where they went; a record the log's file no longer takes is said once on standard error, naming the
// file and the cause, and goes nowhere else.
TEST_F(LogLines, ALogThatCannotBeWrittenIsRefusedOrSaidOnceWithItsFileAndCause)
{
    server.holdRecords();
    server.logMessage("f", WARN, QStringLiteral("held"));
    errno = 0;
    EXPECT_FALSE(server.appendTo(::open("/dev/full", O_WRONLY | O_CLOEXEC), QStringLiteral("/dev/full")));
    EXPECT_EQ(errno, ENOSPC);
    server.logMessage("f", WARN, QStringLiteral("after the refusal"));
    ASSERT_EQ(lines().size(), 1);
    EXPECT_TRUE(lines().constFirst().endsWith(QStringLiteral("after the refusal")));

    // Taken, and then full: the full device in the place of its descriptor.
    const QString later = dir.filePath(QStringLiteral("later.log"));
    const int fd = ::open(QFile::encodeName(later).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_TRUE(server.appendTo(fd, later));
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    ASSERT_EQ(::dup2(full, fd), fd);
    ::close(full);
    const QString err = captureStderr(dir.filePath(QStringLiteral("stderr.txt")), [&] {
        server.logMessage("f", WARN, QStringLiteral("lost"));
        server.logMessage("f", WARN, QStringLiteral("lost too"));
    });
    EXPECT_EQ(err.toStdString(), QStringLiteral("%1: the log %2 cannot be written: No space left on device; records "
                                                "from here on may be missing\n")
                                     .arg(QString::fromLocal8Bit(program_invocation_short_name), later)
                                     .toStdString());
    EXPECT_EQ(linesOf(later).size(), 1);
    EXPECT_EQ(lines().size(), 1);
}
