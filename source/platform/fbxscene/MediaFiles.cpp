/*
 * Turns a media name stored in a document into a plain file name, and writes media bytes into a
 * folder without replacing what is already there. The two steps are meant to be chained:
 * writeMediaFile uses the name as given, so a name from a document goes through safeMediaFileName
 * first. Name clashes are settled by trying numbered variants, and a caller-owned set of paths,
 * when given, carries the names already handed out from one call to the next.
 */
#include "platform/fbxscene/MediaFiles.h"
#include "qel_tools/core/TerminalText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx {

namespace fbxscene {

namespace {

// Counted in UTF-8 bytes, not characters.
constexpr int MaxNameLength = 200;
constexpr int MaxAttempts = 10000;

// A write may accept only part of the data, so the loop advances by what was taken. EINTR means a
// signal arrived before anything was written, and the same range is tried again. On false, errno
// still holds the reason for the caller's message.
bool writeAll(int fd, const QByteArray& data)
{
    const char* p = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, p, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += written;
        left -= written;
    }
    return true;
}

// Whether `path` names a plain file (not a link) that holds exactly `data`.
bool holdsExactly(const QString& path, const QByteArray& data)
{
    // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps it from hanging on a named
    // pipe that has no writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info
    {
    };
    // Comparing sizes first settles most mismatches without reading. Empty data matches an empty
    // file, and the loop below then does not run.
    bool same = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == data.size();
    QByteArray chunk(qsizetype(1) << 20, Qt::Uninitialized);
    for (qint64 offset = 0; same && offset < data.size();) {
        const ssize_t got = ::read(fd, chunk.data(), size_t(std::min<qint64>(chunk.size(), data.size() - offset)));
        if (got < 0 && errno == EINTR)
            continue;
        // A read of 0 means the file ended early, for instance because it shrank after fstat, and
        // counts as a difference.
        same = got > 0 && std::memcmp(chunk.constData(), data.constData() + offset, size_t(got)) == 0;
        offset += got;
    }
    ::close(fd);
    return same;
}

} // namespace

QString safeMediaFileName(const QString& storedName, const QString& fallback)
{
    QString name = storedName;
    // Both separators are cut on any platform, since the stored path may come from another one:
    // "C:\tex\wood?.png" becomes "wood?.png", and the filter below makes it "wood.png".
    const int slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (slash >= 0)
        name = name.mid(slash + 1);
    // A bare drive ("C:name") leaves its letter behind the colon.
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':'))
        name = name.mid(2);
    QString clean;
    clean.reserve(name.size());
    for (const QChar c : std::as_const(name)) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control
            || c.category() == QChar::Other_Format || QStringLiteral(":*?\"<>|").contains(c))
            continue;
        clean.append(c);
    }
    // Removing leading dots avoids hidden files and reduces "." and ".." to nothing, which ends in
    // the fallback.
    while (clean.startsWith(QLatin1Char('.')) || clean.startsWith(QLatin1Char(' ')))
        clean.remove(0, 1);
    while (clean.endsWith(QLatin1Char('.')) || clean.endsWith(QLatin1Char(' ')))
        clean.chop(1);
    // Cuts from the front so that the suffix survives. A name of 100 characters of three bytes
    // each shrinks to its last 66, which is 198 bytes.
    while (clean.toUtf8().size() > MaxNameLength)
        clean.remove(0, 1);
    return clean.isEmpty() ? fallback : clean;
}

// Returns the path written or reused, or an empty string with `error` set. `error` must not be
// null; `taken` may be, and then an existing file is never reused.
QString writeMediaFile(const QString& folder, const QString& fileName, const QByteArray& data, QString* error,
                       QSet<QString>* taken)
{
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot create folder %1").arg(TerminalText::shownName(folder));
        return QString();
    }
    const QFileInfo info(fileName);
    // Only the last suffix is split off, so "wood.tar.gz" is followed by "wood.tar-1.gz".
    const QString stem = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int attempt = 0; attempt < MaxAttempts; ++attempt) {
        const QString candidate = attempt == 0 ? fileName
                                               : QStringLiteral("%1-%2%3").arg(stem, QString::number(attempt), suffix);
        const QString path = QDir(folder).filePath(candidate);
        // Skipped even if the data is the same, so each path in the set is handed out once.
        if (taken && taken->contains(path))
            continue;
        const QByteArray native = QFile::encodeName(path);
        // O_EXCL refuses any existing entry, a link included, so nothing outside the folder is touched.
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno != EEXIST) {
                *error = QStringLiteral("cannot create %1: %2")
                             .arg(TerminalText::shownName(path), QString::fromLocal8Bit(std::strerror(errno)));
                return QString();
            }
            // An identical file that was there before is adopted instead of duplicated, so writing
            // the same media to the same folder again gives the same names. Any other existing
            // entry moves on to the next number.
            if (taken && holdsExactly(path, data)) {
                taken->insert(path);
                return path;
            }
            continue;
        }
        const bool ok = writeAll(fd, data);
        // Saved at once because close and unlink below may overwrite errno.
        const int savedErrno = errno;
        // close is checked too, as some file systems report a failed write only then. Either
        // failure removes the partial file, and the path is not added to `taken`.
        if (::close(fd) != 0 || !ok) {
            ::unlink(native.constData());
            *error = QStringLiteral("cannot write %1: %2")
                         .arg(TerminalText::shownName(path),
                              QString::fromLocal8Bit(std::strerror(ok ? errno : savedErrno)));
            return QString();
        }
        if (taken)
            taken->insert(path);
        return path;
    }
    *error = QStringLiteral("no free file name for %1 in %2")
                 .arg(TerminalText::shownName(fileName), TerminalText::shownName(folder));
    return QString();
}

} // namespace fbxscene

} // namespace vx
