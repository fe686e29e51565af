/*
 * Puts the export's images and copied files on disk, and supplies the name, path and identity
 * checks around that. An image written by path goes to a temporary file beside its target and is
 * then moved into place; the overload for a descriptor writes into a file the caller has opened,
 * as copyFile does. Both of these send their bytes through writeAll. A FileVersion taken by
 * fileVersion can be handed to copyFile, which refuses a source that has changed since, while
 * digestAt describes a file by its size and BLAKE2b hash. Failures come back as a return value
 * with an optional reason, but an abort passes through as AbortedError.
 */
#include "export/OutputFiles.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/core/FileTools.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/core/KernelPath.h"
#include "qel_tools/core/MadeFolders.h"
#include "qel_tools/core/TerminalText.h"
#include "qel_tools/image/ImageLoader.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx {

namespace {

bool isUnsafeCharacter(QChar c)
{
    switch (c.unicode()) {
    case '/':
    case '\\':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
        return true;
    default:
        // Line breaks and invisible marks count too, such as U+202E, which reverses the direction
        // of the text shown after it.
        return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
    }
}

// A name in the target's folder for the bytes being written; the ".part" ending keeps it apart from
// every name the export writes.
QString temporaryPathFor(const QString& path)
{
    return path + QStringLiteral(".part");
}

bool moveIntoPlace(const QString& temporary, const QString& path, QString* reason)
{
    // QFile::rename does not replace an existing file, so the old target has to go first.
    // Whichever step fails, the temporary file is removed and the reason is that step's own.
    QFile target(path);
    if (target.exists() && !target.remove()) {
        if (reason)
            *reason = target.errorString();
        QFile::remove(temporary);
        return false;
    }
    QFile written(temporary);
    if (!written.rename(path)) {
        if (reason)
            *reason = written.errorString();
        QFile::remove(temporary);
        return false;
    }
    return true;
}

// The system's reason from a writer's error text, without the writer's own "Failed to write <file>: "
// or "<file>: Failed to write file: ": the temporary file is no name the user knows.
QString systemReason(const Error& error, const QString& temporary)
{
    const QString text = error.toString();
    for (const QString& prefix : {QStringLiteral("Failed to write ") + temporary + QStringLiteral(": "),
                                  temporary + QStringLiteral(": Failed to write file: ")}) {
        if (text.startsWith(prefix))
            return text.mid(prefix.size());
    }
    return text.startsWith(temporary + QStringLiteral(": ")) ? text.mid(temporary.size() + 2) : text;
}

void setReason(QString* reason, const QString& text)
{
    if (reason)
        *reason = text;
}

} // namespace

void FileDigest::writeTo(QJsonObject& object) const
{
    object.insert(QStringLiteral("size"), size);
    object.insert(QStringLiteral("blake2b"), QString::fromLatin1(blake2b));
}

FileDigest FileDigest::readFrom(const QJsonObject& object)
{
    FileDigest digest;
    const QJsonValue sizeValue = object.value(QStringLiteral("size"));
    // A missing size, one that is not a number and a fraction such as 1.5 all become -1, which the
    // test below rejects.
    const qint64 size = sizeValue.isDouble() ? sizeValue.toInteger(-1) : -1;
    const QByteArray hash = object.value(QStringLiteral("blake2b")).toString().toLatin1();
    // The hash must have two hex digits per byte. Decoding and encoding it again catches the rest:
    // fromHex skips characters that are not hex digits and toHex writes lower case, so "AB" comes
    // back as "ab" and is refused. Accepted hashes thus have the form digestAt produces and can be
    // compared as text. Anything refused gives a default digest.
    if (size < 0 || hash.size() != 2 * crypto_generichash_BYTES || QByteArray::fromHex(hash).toHex() != hash)
        return digest;
    digest.size = size;
    digest.blake2b = hash;
    return digest;
}

namespace OutputFiles {

// Replaces first and trims afterwards: " ..a/b:c. " becomes " ..a_b_c. " and then "a_b_c". Dots
// and blanks inside the name stay. A text with nothing left, such as "..", gives "_", so the
// result is never empty.
QString fileNameComponent(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text)
        result.append(isUnsafeCharacter(c) ? QLatin1Char('_') : c);
    // "." and ".." (and names a file system would trim) must not survive as a whole component.
    qsizetype begin = 0;
    qsizetype end = result.size();
    while (begin < end && (result.at(begin).isSpace() || result.at(begin) == QLatin1Char('.')))
        ++begin;
    while (end > begin && (result.at(end - 1).isSpace() || result.at(end - 1) == QLatin1Char('.')))
        --end;
    result = result.mid(begin, end - begin);
    return result.isEmpty() ? QStringLiteral("_") : result;
}

QString listed(const QStringList& items)
{
    // Three items read "a, b and c", two read "a and b"; a single item stands alone and an empty
    // list gives an empty text.
    return items.size() < 2 ? items.join(QString())
                            : QStringList(items.mid(0, items.size() - 1)).join(QStringLiteral(", "))
                                  + QStringLiteral(" and ") + items.last();
}

// Explains in words what fileNameComponent does to the text, and is empty when it changes nothing.
// For "a/b/c:d" the slash is listed once, giving "'/' and ':' cannot be part of a file name on
// every system, so each became '_'". The two methods must change together, or the message no
// longer fits the name.
QString fileNameChanges(const QString& text)
{
    QStringList unsafe;
    for (const QChar c : text) {
        const QString quoted = QLatin1Char('\'') + c + QLatin1Char('\'');
        if (isUnsafeCharacter(c) && !unsafe.contains(quoted))
            unsafe.append(quoted);
    }
    QStringList causes;
    if (!unsafe.isEmpty()) {
        causes.append(
            QStringLiteral("%1 cannot be part of a file name on every system, so %2 '_'")
                .arg(listed(unsafe), unsafe.size() == 1 ? QStringLiteral("it became") : QStringLiteral("each became")));
    }
    const QString kept = fileNameComponent(text);
    // Repeats the replacement without the trimming, so a difference from the final name comes from
    // the trimming or from the "_" that stands in for an empty result.
    QString replaced;
    for (const QChar c : text)
        replaced.append(isUnsafeCharacter(c) ? QLatin1Char('_') : c);
    if (kept != replaced)
        causes.append(QStringLiteral("blanks and dots at either end of a file name are dropped"));
    return causes.join(QStringLiteral("; "));
}

QString normalizedPath(const QString& path)
{
    // An empty path stays empty, which isInsideFolder relies on to answer false.
    if (path.isEmpty())
        return QString();
    // The file the kernel reaches, its links and ".." resolved as far as it exists; what does not exist
    // yet is made as folders, where ".." steps back by text.
    return KernelPath::physical(KernelPath::absolute(path));
}

bool isInsideFolder(const QString& path, const QString& folder)
{
    const QString file = normalizedPath(path);
    QString base = normalizedPath(folder);
    if (file.isEmpty() || base.isEmpty())
        return false;
    // The slash makes the match end at a folder's name: without it "/output/a.png" would count as
    // inside "/out". The root already ends in one.
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
#if defined(Q_OS_MACOS) || defined(Q_OS_WIN)
    return file.startsWith(base, Qt::CaseInsensitive) && file.size() > base.size();
#else
    return file.startsWith(base) && file.size() > base.size();
#endif
}

bool samePath(const QString& a, const QString& b)
{
    // Links are resolved before the texts are compared, so a path through a symbolic link equals
    // the direct one; two hard links to one file stay different.
    return pathKey(a) == pathKey(b);
}

QString pathKey(const QString& path)
{
#if defined(Q_OS_MACOS) || defined(Q_OS_WIN)
    // Folding the case lets plain string comparison, or a set of keys, treat "/Out/A.png" and
    // "/out/a.png" as one file on these systems.
    return normalizedPath(path).toCaseFolded();
#else
    return normalizedPath(path);
#endif
}

// Makes the folders, encodes into the temporary file, then moves it into place. An existing file
// at the path is not touched until the new image is completely written. The failure paths after
// the folders are made delete the temporary file before calling removeEmpty, because a folder
// still holding it would not be empty.
bool writeImage(const QImage& image, const QString& path, const QString& format, unsigned int quality, QString* reason,
                const IAbortCheck* abortCheck, const std::function<void(double share)>& progress)
{
    int error = 0;
    QString failedAt;
    MadeFolders made = MadeFolders::make(KernelPath::folderOf(path), &error, &failedAt);
    if (error != 0) {
        setReason(reason, MadeFolders::whyNotMade(error, failedAt));
        return false;
    }
    const QString temporary = temporaryPathFor(path);
    try {
        QtUniversalImageLoader::WriteOptions options;
        options.quality = quality;
        options.abortCheck = abortCheck;
        options.progress = progress;
        // The format is passed separately, as the temporary name ends in ".part" and does not show
        // it.
        QtUniversalImageLoader::ImageLoader::instance()->write(temporary, format, image, options);
    } catch (const AbortedError&) {
        QFile::remove(temporary);
        made.removeEmpty();
        throw;
    } catch (const Error& error) {
        setReason(reason, systemReason(error, temporary));
        QFile::remove(temporary);
        made.removeEmpty();
        return false;
    } catch (...) {
        setReason(reason, QStringLiteral("the image could not be encoded"));
        QFile::remove(temporary);
        made.removeEmpty();
        return false;
    }
    if (moveIntoPlace(temporary, path, reason))
        return true;
    // moveIntoPlace has already deleted the temporary file, so only the folders remain to be
    // cleared.
    made.removeEmpty();
    return false;
}

// A write may take fewer bytes than offered: if 6 of 10 go out, the next call starts at offset 6
// with the remaining 4. An empty array succeeds without a write. On failure the bytes already
// written stay in the file.
bool writeAll(int descriptor, const QByteArray& bytes, QString* reason)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(descriptor, bytes.constData() + done, size_t(bytes.size() - done));
        // A signal interrupted the call before anything was written, so the same bytes are offered
        // again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno and would repeat without end, so it is reported as
            // an input/output error.
            setReason(reason, QString::fromLocal8Bit(std::strerror(n < 0 ? errno : EIO)));
            return false;
        }
        done += n;
    }
    return true;
}

// No temporary file and no folders are made here, and the descriptor stays open. After a failure
// or an abort it may already hold part of the image, which is the caller's to discard.
bool writeImage(const QImage& image, int descriptor, const QString& path, const QString& format, unsigned int quality,
                QString* reason, const IAbortCheck* abortCheck, const std::function<void(double share)>& progress)
{
    QByteArray bytes;
    try {
        QtUniversalImageLoader::WriteOptions options;
        options.quality = quality;
        options.abortCheck = abortCheck;
        options.progress = progress;
        // A writer that can hands its bytes over as it makes them: an uncompressed atlas of 8192 pixels
        // is a quarter gigabyte, and its progress then counts the writing too.
        options.output = [descriptor](const QByteArray& part, QString* why) { return writeAll(descriptor, part, why); };
        bytes = QtUniversalImageLoader::ImageLoader::instance()->encode(path, format, image, options);
    } catch (const AbortedError&) {
        throw;
    } catch (const Error& error) {
        setReason(reason, systemReason(error, path));
        return false;
    } catch (...) {
        setReason(reason, QStringLiteral("the image could not be encoded"));
        return false;
    }
    // Writes what encode returned; an empty array adds nothing and counts as success.
    return writeAll(descriptor, bytes, reason);
}

bool FileVersion::operator==(const FileVersion& other) const
{
    // Device and inode tell which file it is, size and change time whether it was altered. Another
    // file moved under the same name differs by its inode even when the sizes match.
    return device == other.device && inode == other.inode && size == other.size
           && changedSeconds == other.changedSeconds && changedNanoseconds == other.changedNanoseconds;
}

namespace {

FileVersion versionOf(const struct stat& status)
{
    FileVersion version;
    version.device = quint64(status.st_dev);
    version.inode = quint64(status.st_ino);
    version.size = qint64(status.st_size);
    // The change time, not the modification time: programs can set the latter back, while the
    // system moves the former itself. It also moves when only the mode or the number of links
    // changes, so such a change makes a new version too.
    version.changedSeconds = qint64(status.st_ctim.tv_sec);
    version.changedNanoseconds = qint64(status.st_ctim.tv_nsec);
    return version;
}

} // namespace

std::optional<FileVersion> fileVersion(const QString& path)
{
    struct stat status
    {
    };
    // stat follows links, so the version is that of the file reached, the same one copyFile opens.
    // On failure errno holds the cause, which whyNotAnImage reads.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return versionOf(status);
}

// Gives size and hash on success and a default digest when the file cannot be opened, is not a
// regular file or fails while being read. A size that differs from a known expected one gives that
// size without a hash.
FileDigest digestAt(int folder, const QByteArray& leaf, const FileDigest& expected)
{
    FileDigest digest;
    // A symbolic link as the last part of the name is refused, and opening a pipe does not wait
    // for a writer. The kind of file is then tested on the open descriptor, so the file tested is
    // the file read.
    const int file = ::openat(folder, leaf.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file < 0)
        return digest;
    struct stat status
    {
    };
    if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(file);
        return digest;
    }
    // Files of different sizes cannot have equal contents, so a large file need not be read to
    // learn that it differs.
    if (expected.isKnown() && qint64(status.st_size) != expected.size) {
        ::close(file);
        digest.size = qint64(status.st_size);
        return digest;
    }
    // sodium_init picks the fastest code for the processor; it may be called any number of times.
    static const bool initialised = sodium_init() >= 0;
    Q_UNUSED(initialised);
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    // Counts the bytes hashed instead of trusting st_size, so size and hash describe the same
    // bytes even if the file grows meanwhile.
    qint64 size = 0;
    for (;;) {
        const ssize_t n = ::read(file, buffer.data(), size_t(buffer.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(file);
            return digest;
        }
        if (n == 0)
            break;
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.constData()), size_t(n));
        size += n;
    }
    ::close(file);
    unsigned char hash[crypto_generichash_BYTES];
    crypto_generichash_final(&state, hash, sizeof hash);
    digest.size = size;
    digest.blake2b = QByteArray(reinterpret_cast<const char*>(hash), int(sizeof hash)).toHex();
    return digest;
}

// Copies from the source's current contents into the caller's descriptor, which stays open and may
// hold a partial copy after a failure. Without an expected version, neither check for a change is
// made.
bool copyFile(const QString& source, int descriptor, QString* reason, const FileVersion* expected)
{
    // Not blocking: a pipe or a device under the name must not hold the run.
    const int file = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file < 0) {
        setReason(reason, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat from
    {
    };
    struct stat to
    {
    };
    bool ok = ::fstat(file, &from) == 0 && ::fstat(descriptor, &to) == 0;
    if (ok && !S_ISREG(from.st_mode)) {
        setReason(reason, QStringLiteral("not a plain file"));
        ok = false;
    }
    const QString changed = QStringLiteral("the file changed after it was checked");
    // Compares the file now open, not the name again, so a file swapped in under the name after
    // the check is noticed before a byte is copied.
    if (ok && expected && versionOf(from) != *expected) {
        setReason(reason, changed);
        ok = false;
    }
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    while (ok) {
        const ssize_t n = ::read(file, buffer.data(), size_t(buffer.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            setReason(reason, QString::fromLocal8Bit(std::strerror(errno)));
            ok = false;
        } else if (n == 0) {
            break;
        } else {
            // fromRawData wraps the buffer without copying it, which holds because writeAll is
            // done with the bytes before the next read overwrites them.
            ok = writeAll(descriptor, QByteArray::fromRawData(buffer.constData(), n), reason);
        }
    }
    // A write during the copy shows in the change time, even where the size stays.
    struct stat after
    {
    };
    if (ok && expected && (::fstat(file, &after) != 0 || versionOf(after) != *expected)) {
        setReason(reason, changed);
        ok = false;
    }
    ::close(file);
    // Keeps only the permissions both files have: a source of 0600 and a target of 0644 give 0600,
    // while a source of 0755 leaves 0644 as it is. The mask drops the set-user-ID, set-group-ID
    // and sticky bits.
    if (ok && ::fchmod(descriptor, to.st_mode & from.st_mode & 0777) != 0) {
        setReason(reason, QString::fromLocal8Bit(std::strerror(errno)));
        ok = false;
    }
    return ok;
}

} // namespace OutputFiles

} // namespace vx
