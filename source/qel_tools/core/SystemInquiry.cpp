/*
 * Answers questions about the machine and its system: name, version, memory, desktop session and
 * processor family. The base class supplies neutral fallbacks and the version shortening, and the
 * Linux class fills in the answers from os-release, sysconf, the environment and Qt. Callers reach
 * them through theSystemInquiry(), which creates the Linux object on first use unless
 * overrideInstance() has put another in its place. Version queries read the os-release file anew
 * on each call.
 */
#include "qel_tools/core/SystemInquiry.h"

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QSysInfo>

#include <unistd.h>

namespace vx {

SystemInquiry* SystemInquiry::mInstance = nullptr;

SystemInquiry::~SystemInquiry() = default;

QString SystemInquiry::environment() const
{
    return QString();
}

QString SystemInquiry::displayServer() const
{
    return QString();
}

QString SystemInquiry::cpuArchitecture(bool* translated) const
{
    if (translated)
        *translated = false;
    return QStringLiteral("intel");
}

// Gives "Linux 22.04", or "Linux unknown" when the version cannot be read.
QString SystemInquiry::osString() const
{
    return QStringLiteral("%1 %2").arg(osName(), osVersion());
}

// Takes ownership of the new instance and deletes the old one, so pointers obtained earlier from
// theSystemInquiry() dangle. Passing null makes the next theSystemInquiry() create the Linux
// default again.
void SystemInquiry::overrideInstance(SystemInquiry* instance)
{
    delete mInstance;
    mInstance = instance;
}

// From major version 11 on, the major number alone counts: "22.04.3" gives "22", but "10.15.7"
// gives "10.15". Text without a dot, such as "unknown", comes back unchanged.
QString SystemInquiry::mainVersionOf(const QString& version)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    if (parts.size() < 2)
        return version;
    bool ok = false;
    const int major = parts[0].toInt(&ok);
    if (ok && major >= 11)
        return parts[0];
    return QStringLiteral("%1.%2").arg(parts[0], parts[1]);
}

SystemInquiryLinux::SystemInquiryLinux(const QString& osReleasePath)
    : mOsReleasePath(osReleasePath)
{
}

QString SystemInquiryLinux::osName() const
{
    return QStringLiteral("Linux");
}

QString SystemInquiryLinux::osType() const
{
    return QStringLiteral("linux");
}

QString SystemInquiryLinux::osVersion() const
{
    QFile file(mOsReleasePath);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    // os-release is a few hundred bytes; reading is capped so that a wrong path cannot pull in a huge file.
    const QString version = parseOsRelease(file.read(64 * 1024)).value(QStringLiteral("VERSION_ID"));
    return version.isEmpty() ? QStringLiteral("unknown") : version;
}

QString SystemInquiryLinux::osMainVersion() const
{
    return mainVersionOf(osVersion());
}

int SystemInquiryLinux::systemMemoryMB() const
{
    const qint64 pages = sysconf(_SC_PHYS_PAGES);
    const qint64 pageSize = sysconf(_SC_PAGESIZE);
    // sysconf returns -1 when it cannot tell, so 0 stands for an unknown size. Otherwise 4194304
    // pages of 4096 bytes give 16384.
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return int(pages * pageSize / 1048576);
}

QString SystemInquiryLinux::environment() const
{
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP");
}

QString SystemInquiryLinux::displayServer() const
{
    return qEnvironmentVariable("XDG_SESSION_TYPE");
}

QString SystemInquiryLinux::cpuArchitecture(bool* translated) const
{
    if (translated)
        *translated = false;
    const QString arch = QSysInfo::currentCpuArchitecture();
    return arch.startsWith(QLatin1String("arm")) ? QStringLiteral("arm") : QStringLiteral("intel");
}

QHash<QString, QString> SystemInquiryLinux::parseOsRelease(const QByteArray& content)
{
    // Format note: os-release(5) — shell-compatible variable assignments, one per line; values may be
    // enclosed in single or double quotes, and "\" escapes $, ", \, ` inside double quotes.
    QHash<QString, QString> result;
    const QList<QByteArray> lines = content.split('\n');
    for (const QByteArray& rawLine : lines) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const qsizetype eq = line.indexOf('=');
        // Skips lines with no "=" or with nothing before it. When a key occurs twice, the last
        // value wins.
        if (eq <= 0)
            continue;
        const QByteArray key = line.left(eq);
        QByteArray value = line.mid(eq + 1);
        QByteArray unquoted;
        // The length check keeps a lone quote character from counting as both opening and closing
        // quote.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            const char quote = value.front();
            value = value.mid(1, value.size() - 2);
            for (qsizetype i = 0; i < value.size(); ++i) {
                // Inside double quotes a backslash is dropped and the character after it kept as
                // it is, so a\$b becomes a$b. A backslash at the very end stays, as do all within
                // single quotes.
                if (quote == '"' && value[i] == '\\' && i + 1 < value.size())
                    ++i;
                unquoted.append(value[i]);
            }
        } else {
            unquoted = value;
        }
        result.insert(QString::fromUtf8(key), QString::fromUtf8(unquoted));
    }
    return result;
}

SystemInquiry* theSystemInquiry()
{
    if (!SystemInquiry::mInstance)
        SystemInquiry::mInstance = new SystemInquiryLinux;
    return SystemInquiry::mInstance;
}

// Runs the program directly, without a shell, and blocks with no time limit until it ends. An
// empty result can mean that it did not start or that it printed nothing; the exit code is not
// reported.
QString callCmd(const QString& program, const QList<QString>& arguments)
{
    QProcess process;
    process.start(program, arguments, QIODevice::ReadWrite);
    if (!process.waitForStarted(-1))
        return QString();
    process.waitForFinished(-1);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace vx
