/*
 * Checks how a Linux version is read from os-release text, cut down to a main version and joined
 * into a display string, and which facts about the machine are reported. Tests of the file reading
 * write their own os-release into a temporary directory and pass its path to SystemInquiryLinux,
 * so the host's file has no say in them. The shortening rule and the parser are called directly as
 * static functions. One test replaces the process-wide instance behind theSystemInquiry() and must
 * reset it before it ends, as its fake points at a local variable.
 */
#include "qel_tools/core/SystemInquiry.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace vx;

namespace {

// The file is closed, and so flushed, when this returns; it lives only as long as `dir`, which the
// caller has to keep.
QString writeFile(const QTemporaryDir& dir, const QByteArray& content)
{
    const QString path = dir.filePath(QStringLiteral("os-release"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

TEST(SystemInquiry, VersionFromOsRelease)
{
    QTemporaryDir dir;
    const SystemInquiryLinux inquiry(
        writeFile(dir, "NAME=\"Debian GNU/Linux\"\n# comment\nVERSION_ID=\"12.6.1\"\nID=debian\n"));
    EXPECT_EQ(inquiry.osVersion(), QStringLiteral("12.6.1"));
    EXPECT_EQ(inquiry.osMainVersion(), QStringLiteral("12"));
    EXPECT_EQ(inquiry.osString(), QStringLiteral("Linux 12.6.1"));
    EXPECT_EQ(inquiry.osType(), QStringLiteral("linux"));
}

TEST(SystemInquiry, MissingVersionGivesUnknown)
{
    QTemporaryDir dir;
    // A file that is absent and one without VERSION_ID must give the same answer.
    for (const QString& path : {dir.filePath(QStringLiteral("absent")), writeFile(dir, "ID=arch\n")}) {
        const SystemInquiryLinux inquiry(path);
        EXPECT_EQ(inquiry.osVersion(), QStringLiteral("unknown"));
        EXPECT_EQ(inquiry.osMainVersion(), QStringLiteral("unknown"));
        EXPECT_EQ(inquiry.osString(), QStringLiteral("Linux unknown"));
    }
}

TEST(SystemInquiry, MainVersionRule)
{
    // Version 10 keeps its second part, later ones do not: "10.15.7" gives "10.15", "11.2.3" gives
    // "11". What does not parse comes back whole, as does "99999999999.1", whose first part is too
    // large for a 32-bit int.
    const struct
    {
        const char* version;
        const char* main;
    } cases[] = {{"10.15.7", "10.15"}, {"11.2.3", "11"},       {"12.6", "12"},
                 {"13.0.1", "13"},     {"a.b", "a.b"},         {"10.", "10."},
                 {"12", "12"},         {"unknown", "unknown"}, {"99999999999.1", "99999999999.1"}};
    for (const auto& c : cases)
        EXPECT_EQ(SystemInquiry::mainVersionOf(QString::fromLatin1(c.version)), QString::fromLatin1(c.main))
            << c.version;
}

TEST(SystemInquiry, OsReleaseQuotingAndEscapes)
{
    // Lines without a name or without a sign add no entry, hence the five values. D is a lone
    // quote, which has no partner and stays; E is a backslash between quotes with nothing left to
    // escape.
    const auto values = SystemInquiryLinux::parseOsRelease(
        "A=plain\nB='single \\\\ kept'\nC=\"dq \\\"x\\\" \\$y\"\n=novalue\nbroken line\nD=\"\nE=\"\\\"\n");
    EXPECT_EQ(values.value(QStringLiteral("A")), QStringLiteral("plain"));
    EXPECT_EQ(values.value(QStringLiteral("B")), QStringLiteral("single \\\\ kept"));
    EXPECT_EQ(values.value(QStringLiteral("C")), QStringLiteral("dq \"x\" $y"));
    EXPECT_EQ(values.value(QStringLiteral("D")), QStringLiteral("\""));
    EXPECT_EQ(values.value(QStringLiteral("E")), QStringLiteral("\\"));
    EXPECT_EQ(values.size(), 5);
}

TEST(SystemInquiry, MachineFacts)
{
    const SystemInquiryLinux inquiry;
    EXPECT_GT(inquiry.systemMemoryMB(), 0);
    // Starts as true so that the check below shows the call writes it.
    bool translated = true;
    const QString arch = inquiry.cpuArchitecture(&translated);
    EXPECT_TRUE(arch == QLatin1String("intel") || arch == QLatin1String("arm"));
    EXPECT_FALSE(translated);
    EXPECT_EQ(inquiry.cpuArchitecture(nullptr), arch);
}

class FakeInquiry : public SystemInquiry
{
public:
    explicit FakeInquiry(bool* destroyed)
        : mDestroyed(destroyed)
    {
    }
    ~FakeInquiry() override { *mDestroyed = true; }
    QString osName() const override { return QStringLiteral("Fake"); }
    QString osType() const override { return QStringLiteral("fake"); }
    QString osVersion() const override { return QStringLiteral("1.2"); }
    QString osMainVersion() const override { return QStringLiteral("1"); }
    int systemMemoryMB() const override { return 1; }

private:
    // Not owned: the flag has to outlive the fake, whose destructor writes to it.
    bool* mDestroyed;
};

TEST(SystemInquiry, OverrideInstanceTakesOwnership)
{
    bool destroyed = false;
    SystemInquiry::overrideInstance(new FakeInquiry(&destroyed));
    EXPECT_EQ(theSystemInquiry()->osString(), QStringLiteral("Fake 1.2"));
    // The fake overrides neither environment() nor cpuArchitecture(), so these two answers are the
    // base class's own.
    EXPECT_TRUE(theSystemInquiry()->environment().isEmpty());
    EXPECT_EQ(theSystemInquiry()->cpuArchitecture(nullptr), QStringLiteral("intel"));
    // Null deletes the fake and brings the Linux inquiry back for later tests.
    SystemInquiry::overrideInstance(nullptr);
    EXPECT_TRUE(destroyed);
    EXPECT_NE(dynamic_cast<SystemInquiryLinux*>(theSystemInquiry()), nullptr);
}

TEST(SystemInquiry, CallCmdReturnsTrimmedOutput)
{
    EXPECT_EQ(callCmd(QStringLiteral("echo"), {QStringLiteral("  a b  ")}), QStringLiteral("a b"));
    EXPECT_EQ(callCmd(QStringLiteral("/nonexistent/program"), {}), QString());
}

} // namespace
