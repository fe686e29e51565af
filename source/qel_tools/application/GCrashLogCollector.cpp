#include "qel_tools/application/GCrashLogCollector.h"

#include "platform/desktop/CrashHandler.h"
#include "qel_tools/core/GSettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace vx {

namespace {

// The folder's name is known, so anyone who can write to it can plant a file there: a link to a private
// file, a hard link to one, a pipe, a file of gigabytes. Only what the crash handler writes is taken: a
// regular file of this user with no other name, opened without following a link and without waiting.
// Its own logs are a few kilobytes; of a longer file only the end is read.
constexpr qint64 kMaxLogBytes = 256 * 1024;
// The crash offer shows one log; a folder planted with thousands of them must not fill the memory.
constexpr qsizetype kMaxLogs = 16;

std::optional<QString> readLog(const QString& path, const QDateTime& since)
{
    const int file = ::open(QFile::encodeName(path).constData(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file < 0)
        return std::nullopt;
    const auto closeFile = qScopeGuard([file] { ::close(file); });
    struct stat info;
    if (::fstat(file, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || info.st_nlink != 1)
        return std::nullopt;
    const QDateTime modified = QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000
                                                              + info.st_mtim.tv_nsec / 1000000);
    if (modified < since)
        return std::nullopt;

    const qint64 start = std::max<qint64>(0, qint64(info.st_size) - kMaxLogBytes);
    QByteArray bytes(qsizetype(qint64(info.st_size) - start), Qt::Uninitialized);
    qsizetype used = 0;
    while (used < bytes.size()) {
        const ssize_t got = ::pread(file, bytes.data() + used, size_t(bytes.size() - used), off_t(start + used));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        used += got;
    }
    bytes.truncate(used);
    if (start == 0)
        return QString::fromUtf8(bytes);
    // The cut falls anywhere, inside a line or a character: the text starts at the next whole line.
    const qsizetype lineEnd = bytes.indexOf('\n');
    const qint64 left = start + (lineEnd < 0 ? 0 : lineEnd + 1);
    return QCoreApplication::translate("GCrashLogCollector", "[the first %1 bytes of this log are left out]\n")
               .arg(left)
           + QString::fromUtf8(bytes.mid(lineEnd + 1));
}

} // namespace

GCrashLogCollector::GCrashLogCollector()
    : mImpl(std::make_unique<GCrashLogCollectorImplDesktop>())
{
}

GCrashLogCollector::~GCrashLogCollector() = default;

QStringList GCrashLogCollector::logsSince(const QDateTime& since) const
{
    return mImpl->logsSince(since);
}

QStringList GCrashLogCollector::logsSinceLastCheck() const
{
    const QDateTime now = QDateTime::currentDateTime();
    GSettings settings;
    const QStringList logs = logsSince(settings.crashLoggerLastCheck());
    settings.setCrashLoggerLastCheck(now);
    return logs;
}

QStringList GCrashLogCollectorImplDesktop::crashLogFolders() const
{
    return {CrashHandler::crashLogFolder(QCoreApplication::applicationName())};
}

QStringList GCrashLogCollectorImplDesktop::logsSince(const QDateTime& since) const
{
    QStringList logs;
    const QStringList folders = crashLogFolders();
    for (const QString& folder : folders) {
        const QDir dir(folder);
        if (dir.exists())
            logs += collectLogs(dir, since);
    }
    return logs;
}

QStringList GCrashLogCollectorImplDesktop::collectLogs(const QDir& folder, const QDateTime& since) const
{
    QStringList logs;
    const QFileInfoList entries = folder.entryInfoList(
        {QCoreApplication::applicationName() + QStringLiteral("*.crash")}, QDir::Files | QDir::NoSymLinks,
        QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        if (logs.size() == kMaxLogs)
            break;
        if (std::optional<QString> log = readLog(entry.filePath(), since))
            logs.append(*log);
    }
    return logs;
}

} // namespace vx
