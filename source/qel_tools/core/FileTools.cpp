#include "qel_tools/core/FileTools.h"

#include "qel_tools/core/DirectoryScanner.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/core/FileAccess.h"
#include "qel_tools/core/KernelPath.h"
#include "qel_tools/core/MadeFolders.h"
#include "qel_tools/core/TerminalText.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <tuple>
#include <unistd.h>
#include <utility>

namespace vx {

namespace {

QIODevice::OpenMode withTextFlag(QIODevice::OpenMode flags, FileTools::OpenMode mode)
{
    return mode == FileTools::Binary ? flags : flags | QIODevice::Text;
}

// Both arguments are filled in one substitution, so "%1" inside a path stays as it is.
Error fileError(const char* text, const QString& path, const QString& reason)
{
    return Error(QCoreApplication::translate("FileTools", text).arg(TerminalText::shownName(path), reason));
}

Error writeError(const QString& path, const QString& reason)
{
    return fileError(QT_TRANSLATE_NOOP("FileTools", "Failed to write %1: %2"), path, reason);
}

Error loadError(const QString& path, const QString& reason)
{
    return fileError(QT_TRANSLATE_NOOP("FileTools", "Failed to load %1: %2"), path, reason);
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Why a file of this mode is not read, or an empty text for a regular file.
QString kindReason(mode_t mode)
{
    if (S_ISREG(mode))
        return QString();
    if (S_ISDIR(mode))
        return QStringLiteral("a folder, not a file");
    if (S_ISFIFO(mode))
        return QStringLiteral("not a regular file (a pipe)");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("not a regular file (a device)");
    if (S_ISSOCK(mode))
        return QStringLiteral("not a regular file (a socket)");
    return QStringLiteral("not a regular file");
}

QString tooLarge(qint64 maxBytes)
{
    return QStringLiteral("larger than the limit of %1 bytes").arg(maxBytes);
}

class Descriptor
{
public:
    explicit Descriptor(int fd)
        : mFd(fd)
    {
    }
    ~Descriptor()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return mFd; }
    int release() { return std::exchange(mFd, -1); }
    void reset(int fd)
    {
        if (mFd >= 0)
            ::close(mFd);
        mFd = fd;
    }

private:
    int mFd;
};

} // namespace

class FileTools::HeldFile
{
public:
    explicit HeldFile(int fd)
        : mFd(fd)
    {
    }
    int fd() const { return mFd.get(); }

private:
    Descriptor mFd;
};

QString FileTools::whyNotRegularFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (path.isEmpty() || native.contains('\0'))
        return QStringLiteral("No such file or directory");
    struct stat info;
    if (::stat(native.constData(), &info) != 0)
        return systemReason(errno);
    return kindReason(info.st_mode);
}

namespace {

// Opens a regular file of at most maxBytes for reading, without waiting (see readRegularFile); -1 with
// the cause in reason otherwise. info receives what fstat says of the open file.
int openRegularFile(const QString& path, qint64 maxBytes, struct stat* info, QString* reason)
{
    *reason = FileTools::whyNotRegularFile(path);
    if (!reason->isEmpty())
        return -1;
    const QByteArray native = QFile::encodeName(path);
    const int file = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file < 0 || ::fstat(file, info) != 0) {
        *reason = systemReason(errno);
        if (file >= 0)
            ::close(file);
        return -1;
    }
    *reason = kindReason(info->st_mode);
    if (reason->isEmpty() && info->st_size > maxBytes)
        *reason = tooLarge(maxBytes);
    if (!reason->isEmpty()) {
        ::close(file);
        return -1;
    }
    return file;
}

} // namespace

std::optional<QByteArray> FileTools::tryReadRegularFileStart(const QString& path, qint64 count, qint64 maxBytes,
                                                             QString* reason)
{
    struct stat info;
    const Descriptor file(openRegularFile(path, maxBytes, &info, reason));
    if (file.get() < 0)
        return std::nullopt;
    QByteArray data(qsizetype(std::max<qint64>(0, std::min<qint64>(count, info.st_size))), Qt::Uninitialized);
    qsizetype used = 0;
    while (used < data.size()) {
        const ssize_t got = ::read(file.get(), data.data() + used, size_t(data.size() - used));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            *reason = systemReason(errno);
            return std::nullopt;
        }
        if (got == 0)
            break;
        used += got;
    }
    data.resize(used);
    return data;
}

std::optional<QByteArray> FileTools::tryReadRegularFile(const QString& path, qint64 maxBytes, QString* reason)
{
    struct stat info;
    const Descriptor file(openRegularFile(path, maxBytes, &info, reason));
    if (file.get() < 0)
        return std::nullopt;
    // One byte more than the cap shows a file that grew past it while being read.
    QByteArray data(qsizetype(info.st_size) + 1, Qt::Uninitialized);
    qsizetype used = 0;
    for (;;) {
        if (used == data.size()) {
            if (used > maxBytes)
                break;
            data.resize(qsizetype(std::min<qint64>(maxBytes + 1, qint64(data.size()) * 2 + 4096)));
        }
        const ssize_t got = ::read(file.get(), data.data() + used, size_t(data.size() - used));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            *reason = systemReason(errno);
            return std::nullopt;
        }
        if (got == 0)
            break;
        used += got;
    }
    if (used > maxBytes) {
        *reason = tooLarge(maxBytes);
        return std::nullopt;
    }
    data.resize(used);
    return data;
}

QByteArray FileTools::readRegularFile(const QString& path, qint64 maxBytes)
{
    QString reason;
    std::optional<QByteArray> data = tryReadRegularFile(path, maxBytes, &reason);
    if (!data)
        throw loadError(path, reason);
    return std::move(*data);
}

QByteArray FileTools::readAll(const QString& path, OpenMode mode)
{
    if (!path.startsWith(QLatin1Char(':'))) {
        QByteArray data = readRegularFile(path);
        if (mode == Text)
            data.replace("\r\n", "\n");
        return data;
    }
    QFile file(path);
    if (!file.open(withTextFlag(QIODevice::ReadOnly, mode)))
        throw loadError(path, file.errorString());
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw fileError(QT_TRANSLATE_NOOP("FileTools", "Failed to read %1: %2"), path, file.errorString());
    return data;
}

namespace {

FileTools::WriteSeam& writeSeam()
{
    static FileTools::WriteSeam seam;
    return seam;
}

FileTools::WriteFailure& writeFailure()
{
    static FileTools::WriteFailure failure;
    return failure;
}

void atStep(const FileTools::FileIdentity* judged, FileTools::WriteStep step, const QString& path)
{
    if (judged && writeSeam())
        writeSeam()(step, path);
}

// The errno a test makes the call fail with, or 0 when it is to be made.
int failedCall(const FileTools::FileIdentity* judged, FileTools::WriteCall call)
{
    return judged && writeFailure() ? writeFailure()(call) : 0;
}

[[noreturn]] void throwWriteError(const QString& path, int error)
{
    throw writeError(path, systemReason(error));
}

bool sameKindOfFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT);
}

// A folder that someone else than this user (and root) may add names to.
bool othersMayWrite(const struct stat& folder)
{
    if (folder.st_mode & (S_IWGRP | S_IWOTH))
        return true;
    return folder.st_uid != ::geteuid() && folder.st_uid != 0 && (folder.st_mode & S_IWUSR);
}

// A link that someone else may have put where it lies, as the kernel's protected links judge one: in a sticky
// folder or one others may write, a link neither this user nor the folder's owner owns. A link of this user's
// own in its own group-writable folder is its own.
bool linkOfOthers(const struct stat& folder, const struct stat& link)
{
    if (link.st_uid == ::geteuid() || link.st_uid == folder.st_uid)
        return false;
    return (folder.st_mode & S_ISVTX) || othersMayWrite(folder);
}

// The place a write replaces: the folder its name leads to, held open, and the last name in it; a link
// at the end of the name is followed, as far as the kernel follows links, so that a save through a
// link replaces the file the link leads to and keeps the link.
struct WritePlace
{
    Descriptor folder{-1};
    QByteArray name;
    struct stat info
    {
    };
    bool there = false;
    // A link followed to here may be someone else's (linkOfOthers).
    bool linkFromOthers = false;

    // What stands under the name now, a link not followed: 0, or the errno of the look.
    int look()
    {
        if (::fstatat(folder.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
            there = true;
            return 0;
        }
        there = false;
        return errno == ENOENT ? 0 : errno;
    }
    // The file under the name, held open (never through a link) so that it stays the file judged later;
    // `info` is what the open file is. 0, or the errno of the open. A regular file the process may read is
    // held open for reading, so that its access control list is read through the descriptor itself, which
    // needs no /proc (FileAccess::of); opening it so acts on nothing, and copies no overlay's file up.
    int hold(FileTools::FileIdentity* identity)
    {
        int fd = ::openat(folder.get(), name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            there = false;
            *identity = {};
            return errno == ENOENT ? 0 : errno;
        }
        struct stat held
        {
        };
        struct stat readable
        {
        };
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode)) {
            const int reading = ::openat(folder.get(), name.constData(),
                                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (reading >= 0 && ::fstat(reading, &readable) == 0 && sameKindOfFile(readable, held)) {
                ::close(fd);
                fd = reading;
            } else if (reading >= 0) {
                ::close(reading);
            }
        }
        *identity = FileTools::identityOfOpen(fd);
        const int error = ::fstat(fd, &info) == 0 ? 0 : errno;
        ::close(fd);
        there = error == 0;
        return error;
    }
};

// Opens the folder `folderName` (taken in `from`) for WritePlace; false with errno set when it cannot.
bool holdFolder(WritePlace* place, int from, const QByteArray& folderName)
{
    const int folder = ::openat(from, folderName.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    place->folder.reset(folder);
    return true;
}

// The folder part and the last name of a name given as bytes; the name is empty where the name ends as a
// folder does ("/", ".", "..", a last slash): no file is written there.
std::pair<QByteArray, QByteArray> splitName(const QByteArray& given)
{
    const qsizetype slash = given.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : given.left(slash);
    const QByteArray name = given.mid(slash + 1);
    if (name == "." || name == "..")
        return {folder, QByteArray()};
    return {folder, name};
}

void placeOf(const QString& path, WritePlace& place)
{
    const QByteArray given = QFile::encodeName(path);
    QByteArray folder;
    QByteArray name;
    std::tie(folder, name) = splitName(given);
    if (name.isEmpty())
        throwWriteError(path, EISDIR);
    if (!holdFolder(&place, AT_FDCWD, folder))
        throwWriteError(path, errno);
    place.name = name;
    // The kernel follows 40 links in one name.
    for (int links = 0;; ++links) {
        if (const int error = place.look())
            throwWriteError(path, error);
        if (!place.there && place.linkFromOthers)
            throw writeError(path, QStringLiteral("a link to a file that is not there, in a folder others may "
                                                  "write; nothing was written"));
        if (!place.there || !S_ISLNK(place.info.st_mode))
            return;
        if (links == 40)
            throwWriteError(path, ELOOP);
        struct stat folderInfo
        {
        };
        if (::fstat(place.folder.get(), &folderInfo) != 0)
            throwWriteError(path, errno);
        place.linkFromOthers = place.linkFromOthers || linkOfOthers(folderInfo, place.info);
        QByteArray target(qsizetype(KernelPath::kMaxBytes) + 1, Qt::Uninitialized);
        const ssize_t size = ::readlinkat(place.folder.get(), place.name.constData(), target.data(),
                                          size_t(target.size()));
        if (size < 0)
            throwWriteError(path, errno);
        target.truncate(size);
        std::tie(folder, name) = splitName(target);
        if (name.isEmpty())
            throwWriteError(path, EISDIR);
        if (!holdFolder(&place, place.folder.get(), folder))
            throwWriteError(path, errno);
        place.name = name;
    }
}

// The temporary file a write fills. Where the folder's file system makes files without a name (O_TMPFILE)
// it is one: nobody can open the file by a name before it replaces the old one. Elsewhere it has a name of
// its own beside the target. It is locked (flock) while the write lives, so that another write of the name
// takes it for a killed one's only once its process has ended.
struct Temporary
{
    Descriptor file{-1};
    QByteArray name; // empty while it has none
};

// The names a write gives its temporary file: ".", the start of the target's name, ".", and 13 letters or
// digits. The start is short so that a name the folder just takes still gets its temporary file, and cut
// where a character starts, for file systems that refuse names that are not UTF-8. Names of two targets may
// share that start: the 13 letters or digits are made from the whole target's name as well, so that a write
// removes only what writes of its own name left.
constexpr qsizetype kTagLength = 13;

QByteArray temporaryStart(const QByteArray& target)
{
    qsizetype cut = std::min<qsizetype>(target.size(), 32);
    while (cut > 0 && cut < target.size() && (uchar(target.at(cut)) & 0xC0) == 0x80)
        --cut;
    return "." + target.left(cut) + ".";
}

QByteArray tagOf(quint64 value)
{
    return QByteArray::number(value, 36).rightJustified(kTagLength, '0');
}

// The number `tag` stands for, where it is one tagOf writes.
std::optional<quint64> valueOfTag(const QByteArray& tag)
{
    bool ok = false;
    const quint64 value = tag.toULongLong(&ok, 36);
    if (!ok || tagOf(value) != tag)
        return std::nullopt;
    return value;
}

// The first 64 bits of the SHA-256 of `kind`, the target's whole name and `fields`.
quint64 hashOf(const char* kind, const QByteArray& target, const quint64* fields, size_t count)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView(kind));
    const quint64 length = quint64(target.size());
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(&length), sizeof length));
    hash.addData(target);
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(fields), qsizetype(count * sizeof *fields)));
    quint64 value = 0;
    std::memcpy(&value, hash.result().constData(), sizeof value);
    return value;
}

// The 13 letters or digits that name the file `info` describes as a write of `target`'s own: made from the
// target's name and the file's device, inode and birth time, so that a file a write named so is known again
// after a kill, and a name that is not made from its file's inode, or made for another target, is no
// write's of this name.
QByteArray boundTag(const QByteArray& target, const struct statx& info)
{
    const quint64 fields[] = {info.stx_dev_major, info.stx_dev_minor, info.stx_ino,
                              (info.stx_mask & STATX_BTIME) ? quint64(info.stx_btime.tv_sec) : 0,
                              (info.stx_mask & STATX_BTIME) ? quint64(info.stx_btime.tv_nsec) : 0};
    return tagOf(hashOf("vellumix3d temporary file", target, fields, std::size(fields)));
}

// The 13 letters or digits a named temporary file of `target`'s has from its making until it is named from its
// inode: 32 random bits and 32 bits of a hash of them and the target's name, so that a name of that form is
// known for a write's of this name (a file the user named so by chance is not) without knowing its inode.
quint64 pendingCheck(const QByteArray& target, quint64 random)
{
    return hashOf("vellumix3d temporary file being made", target, &random, 1) & 0xFFFFFFFFu;
}

QByteArray pendingTag(const QByteArray& target)
{
    const quint64 random = QRandomGenerator::global()->generate();
    return tagOf((random << 32) | pendingCheck(target, random));
}

bool isPendingTag(const QByteArray& target, const QByteArray& tag)
{
    const std::optional<quint64> value = valueOfTag(tag);
    return value && (*value & 0xFFFFFFFFu) == pendingCheck(target, *value >> 32);
}

// The name of a write's own for its temporary file, open at `fd`; empty with errno set when its file cannot be
// looked at.
QByteArray boundName(const QByteArray& target, int fd)
{
    struct statx info
    {
    };
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &info) != 0)
        return QByteArray();
    return temporaryStart(target) + boundTag(target, info);
}

// Whether `name` in the place's folder is what a write of the place's very name left when it was killed: a plain
// file under a name a write of this name gives (named from its own inode before its rename, or the name it has
// while it is made, pendingTag), this user's (or, for root, the file's owner's, whom root's write gave a file
// named from its inode), whose lock no living write holds. Then it is removed.
void removeIfLeftover(const WritePlace& place, const QByteArray& name, const QByteArray& tag)
{
    const int folder = place.folder.get();
    struct statx info
    {
    };
    if (::statx(folder, name.constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &info) != 0
        || !S_ISREG(info.stx_mode))
        return;
    const uid_t me = ::geteuid();
    const bool bound = tag == boundTag(place.name, info);
    if (!bound && !isPendingTag(place.name, tag))
        return;
    const bool mine = info.stx_uid == me || (bound && me == 0 && place.there && info.stx_uid == place.info.st_uid);
    if (!mine)
        return;
    int fd = ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES)
        fd = ::openat(folder, name.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    const Descriptor file(fd);
    struct stat opened
    {
    };
    struct stat now
    {
    };
    if (file.get() < 0 || ::fstat(file.get(), &opened) != 0 || opened.st_ino != info.stx_ino
        || ::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
        return;
    if (::fstatat(folder, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 && sameKindOfFile(now, opened))
        ::unlinkat(folder, name.constData(), 0);
}

// Removes what writes of the place's name killed before their renames left (removeIfLeftover); a folder that
// may not be listed is left as it is.
void removeLeftovers(const WritePlace& place)
{
    const Descriptor listed(::openat(place.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (listed.get() < 0)
        return;
    const QByteArray start = temporaryStart(place.name);
    const QList<QByteArray> names = FileTools::entriesAt(listed.get());
    for (const QByteArray& name : names) {
        if (name.size() != start.size() + kTagLength || !name.startsWith(start))
            continue;
        const QByteArray tag = name.mid(start.size());
        if (std::all_of(tag.cbegin(), tag.cend(),
                        [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); }))
            removeIfLeftover(place, name, tag);
    }
}

// Whether the named file just made at `fd` is this write's to fill: locked by it before any other write took
// it for a killed one's (which may have opened it between its making and the lock), and still under its name.
bool lockedWhileNamed(const WritePlace& place, const QByteArray& name, int fd)
{
    struct stat opened
    {
    };
    struct stat named
    {
    };
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 && opened.st_nlink > 0
           && ::fstatat(place.folder.get(), name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
           && sameKindOfFile(named, opened);
}

// The mode is given at creation, never wider than `mode`: nobody else opens this file at any moment (an open
// descriptor outlives a later chmod). A named file is named from its inode (boundName) at once.
bool makeTemporaryFile(const WritePlace& place, mode_t mode, Temporary* temporary, const QString& path,
                       const FileTools::FileIdentity* judged)
{
    // The file is given its name through /proc, which an ordinary user may do (unlike linkat's
    // AT_EMPTY_PATH).
    static const bool canLink = ::access("/proc/self/fd", X_OK) == 0;
    if (canLink) {
        const int fd = ::openat(place.folder.get(), ".", O_TMPFILE | O_RDWR | O_NOCTTY | O_CLOEXEC, mode);
        if (fd >= 0) {
            temporary->file.reset(fd);
            ::flock(fd, LOCK_EX | LOCK_NB);
            return true;
        }
        // Any other refusal is the folder's, and a named file would meet it too.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return false;
    }
    const QByteArray start = temporaryStart(place.name);
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary->name = start + pendingTag(place.name);
        fd = ::openat(place.folder.get(), temporary->name.constData(),
                      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
            break;
        if (fd >= 0)
            atStep(judged, FileTools::WriteStep::Made, path);
        // Another write of the name took it for a killed one's before it was locked: that write removes it.
        if (fd >= 0 && !lockedWhileNamed(place, temporary->name, fd)) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) {
        // A name that was not made is not ours to remove.
        temporary->name.clear();
        return false;
    }
    temporary->file.reset(fd);
    const QByteArray bound = boundName(place.name, fd);
    if (!bound.isEmpty()
        && ::renameat2(place.folder.get(), temporary->name.constData(), place.folder.get(), bound.constData(),
                       RENAME_NOREPLACE)
               == 0)
        temporary->name = bound;
    return true;
}

// Gives the unnamed temporary file the name `name` in the place's folder; fails with EEXIST where something
// has it.
int linkTemporary(const WritePlace& place, const Temporary& temporary, const char* name)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(temporary.file.get());
    return ::linkat(AT_FDCWD, self.constData(), place.folder.get(), name, AT_SYMLINK_FOLLOW);
}

bool writeWhole(int fd, const QByteArray& data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += n;
    }
    return true;
}

[[noreturn]] void throwPutThere(const QString& path)
{
    throw writeError(path, QStringLiteral("a file was put under the name while it was written; nothing was written"));
}

// Puts the written temporary file under the place's name: where nothing stood, only if nothing stands there
// still; else in place of `found`, which the last look saw there.
void replaceByTemporary(const QString& path, const WritePlace& place, Temporary* temporary, bool found,
                        const FileTools::FileIdentity* judged)
{
    const int folder = place.folder.get();
    const char* target = place.name.constData();
    if (temporary->name.isEmpty()) {
        // A link never replaces: where nothing stood, it is the whole write.
        if (!found) {
            if (linkTemporary(place, *temporary, target) == 0)
                return;
            if (errno == EEXIST)
                throwPutThere(path);
            throwWriteError(path, errno);
        }
        // Named from its inode, so that the next write of the name knows it for ours if a kill comes now.
        const QByteArray bound = boundName(place.name, temporary->file.get());
        if (bound.isEmpty() || linkTemporary(place, *temporary, bound.constData()) != 0)
            throwWriteError(path, errno);
        temporary->name = bound;
    }
    atStep(judged, FileTools::WriteStep::Linked, path);
    int renamed = -1;
    if (!found) {
        // Where nothing stood, nothing put there since is replaced.
        renamed = ::renameat2(folder, temporary->name.constData(), folder, target, RENAME_NOREPLACE);
        if (renamed != 0 && errno == EEXIST)
            throwPutThere(path);
    }
    if (renamed != 0 && ::renameat(folder, temporary->name.constData(), folder, target) != 0)
        throwWriteError(path, errno);
}

// Whether the file under the place's name may be written by this process: 0, or the errno that says why not.
// Asked without opening it (an open for writing copies a file on an overlay's lower layer up), through
// faccessat2 itself (the C library's stand-in for it where the kernel lacks it judges by the mode bits alone
// and refuses what an access control list allows). Where the system refuses that call (a kernel before 5.8,
// a container's filter that answers EPERM), the file's access as held decides.
int mayWrite(const WritePlace& place, const FileAccess& access, const FileTools::FileIdentity* judged)
{
    int answer = failedCall(judged, FileTools::WriteCall::AccessCheck);
    if (answer == 0) {
        answer = ::syscall(SYS_faccessat2, place.folder.get(), place.name.constData(), W_OK,
                           AT_EACCESS | AT_SYMLINK_NOFOLLOW)
                         == 0
                     ? 0
                     : errno;
    }
    if (answer != ENOSYS && answer != EPERM)
        return answer;
    struct statvfs system
    {
    };
    if (::fstatvfs(place.folder.get(), &system) == 0 && (system.f_flag & ST_RDONLY))
        return EROFS;
    return (access.rightsOf(FileAccess::Actor::current()) & FileAccess::Write) ? 0 : EACCES;
}

// Why the rename that ends the write would be refused, or an empty text: a sticky folder (/tmp, a shared
// drop folder) lets only a file's owner, the folder's owner and root replace the file.
QString stickyRefusal(const WritePlace& place)
{
    struct stat folder
    {
    };
    const uid_t me = ::geteuid();
    if (::fstat(place.folder.get(), &folder) != 0 || !(folder.st_mode & S_ISVTX) || me == 0 || me == place.info.st_uid
        || me == folder.st_uid)
        return QString();
    return QCoreApplication::translate("FileTools", "the folder lets only the file's owner (user %1) and its own "
                                                    "owner (user %2) replace it, as its sticky bit says; nothing was "
                                                    "written")
        .arg(QString::number(place.info.st_uid), QString::number(folder.st_uid));
}

// Gives the temporary file at `fd` the access `old` of the file it replaces, as far as this process may
// (FileAccess::keptBy), and without the list where the file takes none; `lost` receives what could not be kept.
// The access given, or none with errno set.
std::optional<FileAccess> giveAccess(int fd, const FileAccess& old, bool setIds, QStringList* lost)
{
    struct stat made
    {
    };
    if (::fstat(fd, &made) != 0)
        return std::nullopt;
    FileAccess::Actor saver = FileAccess::Actor::current();
    const bool root = saver.user == 0;
    QStringList said;
    FileAccess given;
    FileAccess::Failed failed = FileAccess::Failed::Nothing;
    int error = 0;
    // A chown the system refuses does not end the write: root that may not give files away saves as anyone
    // would, and a group the system does not let the file have leaves it the group it was made with (an
    // export that squashes root, a user namespace that does not map the group). Only the file's owner may
    // set its list and mode, so the last try takes the user the file was made by for the saver.
    for (int attempt = 0;; ++attempt) {
        said.clear();
        given = old.keptBy(saver, made.st_gid, &said);
        error = given.applyTo(fd, setIds, &failed);
        if (error == 0 || failed != FileAccess::Failed::Ownership || attempt == 2)
            break;
        if (root && saver.givesAway) {
            saver.givesAway = false;
        } else {
            saver.user = made.st_uid;
            saver.groups = {made.st_gid};
        }
    }
    if (error != 0 && failed == FileAccess::Failed::List) {
        // A list the old file had none of only names the former owner.
        said.append(old.hasList() || !given.hasList()
                        ? QCoreApplication::translate("FileTools", "its access control list could not be "
                                                                   "kept: %1")
                              .arg(systemReason(error))
                        : QCoreApplication::translate("FileTools", "its former owner could not be named in "
                                                                   "an access control list: %1")
                              .arg(systemReason(error)));
        given = given.withoutList();
        error = given.applyTo(fd, setIds, &failed);
    }
    const QString owner = FileAccess::ownerNote(old, given, root);
    if (!owner.isEmpty())
        lost->append(owner);
    *lost += said;
    const QString narrowed = FileAccess::narrowing(old, old.handedTo(saver), given);
    if (!narrowed.isEmpty())
        lost->append(narrowed);
    if (error != 0) {
        errno = error;
        return std::nullopt;
    }
    return given;
}

// What the caller tells the user of the write of `path`, each naming the file.
QStringList namedNotes(const QString& path, const QStringList& notes)
{
    QStringList named;
    for (const QString& note : notes)
        named.append(TerminalText::shownName(path) + QStringLiteral(": ") + note);
    return named;
}

QStringList writeInPlace(const QString& path, const QByteArray& data, const FileTools::FileIdentity* judged)
{
    atStep(judged, FileTools::WriteStep::BeforeNameResolved, path);
    WritePlace place;
    placeOf(path, place);
    // Held from here to the rename, so that it cannot be taken for a file made later.
    FileTools::FileIdentity found;
    if (place.there) {
        if (const int error = place.hold(&found))
            throwWriteError(path, error);
    }
    if (judged && (place.there ? !judged->is(place.info) : judged->there))
        throw writeError(path, QStringLiteral("the name leads to another file than the one checked before the "
                                              "write; nothing was written"));
    if (place.there && S_ISDIR(place.info.st_mode))
        throwWriteError(path, EISDIR);
    if (place.there && !S_ISREG(place.info.st_mode))
        throw writeError(path, kindReason(place.info.st_mode));
    // Who may read and write the file replaced, as it stands now; asked again just before the rename.
    std::optional<FileAccess> old;
    if (place.there) {
        old = FileAccess::of(found.held->fd());
        if (!old)
            throwWriteError(path, errno);
        // The rename would replace a file the user made read-only, which a plain open refuses: so is it here.
        if (const int error = mayWrite(place, *old, judged))
            throwWriteError(path, error);
        // The rename would be refused only once the whole file is written.
        const QString refusal = stickyRefusal(place);
        if (!refusal.isEmpty())
            throw writeError(path, refusal);
    }
    removeLeftovers(place);

    Temporary temporary;
    // Only the owner's bits until the file has the old file's owner, group and list.
    if (!makeTemporaryFile(place, place.there ? old->mode() & S_IRWXU : 0666, &temporary, path, judged))
        throwWriteError(path, errno);
    QStringList lost;
    try {
        std::optional<FileAccess> given;
        if (place.there && !(given = giveAccess(temporary.file.get(), *old, false, &lost)))
            throwWriteError(path, errno);
        atStep(judged, FileTools::WriteStep::Created, path);
        // Until the rename the previous file is untouched: a full disk fails here.
        if (!writeWhole(temporary.file.get(), data))
            throwWriteError(path, errno);
        // A write clears the set-id bits: they are given after the last one.
        if (given && (given->mode() & (S_ISUID | S_ISGID)) && ::fchmod(temporary.file.get(), given->mode()) != 0)
            throwWriteError(path, errno);
        atStep(judged, FileTools::WriteStep::Syncing, path);
        if (::fsync(temporary.file.get()) != 0)
            throwWriteError(path, errno);
        atStep(judged, FileTools::WriteStep::BeforeReplacing, path);
        // The entry is still the one resolved; what changes it after this look is replaced, never written
        // through: a rename does not follow a link.
        if (const int error = place.look())
            throwWriteError(path, error);
        if (!found.there && place.there)
            throwPutThere(path);
        if (found.there && (!place.there || !found.is(place.info)))
            throw writeError(path, QStringLiteral("the file was replaced while it was written; nothing was "
                                                  "written"));
        // A chmod, chown or list changed while the file was written is the new file's.
        if (place.there) {
            const std::optional<FileAccess> now = FileAccess::of(found.held->fd());
            if (!now)
                throwWriteError(path, errno);
            if (*now != *old) {
                old = now;
                lost.clear();
                if (!giveAccess(temporary.file.get(), *old, true, &lost) || ::fsync(temporary.file.get()) != 0)
                    throwWriteError(path, errno);
            }
        }
        replaceByTemporary(path, place, &temporary, found.there, judged);
    } catch (...) {
        if (!temporary.name.isEmpty())
            ::unlinkat(place.folder.get(), temporary.name.constData(), 0);
        throw;
    }
    QStringList notes = namedNotes(path, lost);
    // One made between the last look and the rename reached the old file, now without a name.
    if (place.there) {
        const std::optional<FileAccess> atRename = FileAccess::of(found.held->fd());
        if (atRename && *atRename != *old) {
            QStringList lostAgain;
            if (giveAccess(temporary.file.get(), *atRename, true, &lostAgain) && ::fsync(temporary.file.get()) == 0) {
                notes = namedNotes(path, lostAgain);
            } else {
                notes += namedNotes(path, {QCoreApplication::translate(
                                               "FileTools", "saved, but the permissions it was given while it was "
                                                            "saved could not be given to it: %1")
                                               .arg(systemReason(errno))});
            }
        }
    }
    // The new name itself is kept through a power loss only once its folder is synced. A folder that may not
    // be read cannot be opened to be synced; the file is in place all the same, and so it is when the sync
    // fails.
    const Descriptor synced(::openat(place.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int syncError = failedCall(judged, FileTools::WriteCall::FolderSync);
    if (syncError == 0 && synced.get() >= 0 && ::fsync(synced.get()) != 0 && errno != EINVAL)
        syncError = errno;
    if (syncError != 0) {
        notes += namedNotes(path, {QCoreApplication::translate("FileTools", "saved, but its folder could not be "
                                                                            "synced (%1): its name may not "
                                                                            "survive a power loss")
                                       .arg(systemReason(syncError))});
    }
    return notes;
}

// The folders still to be made are made step by step where the kernel takes their names (QDir::mkpath
// cleans "link/.." away and makes them beside the link); a write that fails leaves none of them behind,
// and never removes one it did not make.
QStringList writeMakingFolders(const QString& path, const QByteArray& data, const FileTools::FileIdentity* judged)
{
    int madeError = 0;
    QString failedAt;
    MadeFolders made = MadeFolders::make(KernelPath::folderOf(path), &madeError, &failedAt);
    try {
        // The write that would follow fails for a folder not there: the cause is the step that failed.
        if (madeError != 0)
            throw writeError(path, MadeFolders::whyNotMade(madeError, failedAt));
        return writeInPlace(path, data, judged);
    } catch (...) {
        made.removeEmpty();
        throw;
    }
}

} // namespace

// On this system the text mode writes the bytes as they are.
QStringList FileTools::writeAll(const QString& path, const QByteArray& data, OpenMode /*mode*/)
{
    return writeMakingFolders(path, data, nullptr);
}

QStringList FileTools::writeAll(const QString& path, const QByteArray& data, OpenMode /*mode*/,
                                const FileIdentity& judged)
{
    return writeMakingFolders(path, data, &judged);
}

int FileTools::makeFileHolding(const QString& path, const QByteArray& bytes, mode_t mode)
{
    const FileIdentity nothingThere;
    const QByteArray given = QFile::encodeName(path);
    QByteArray folder;
    QByteArray name;
    std::tie(folder, name) = splitName(given);
    WritePlace place;
    if (name.isEmpty()) {
        errno = EISDIR;
        return -1;
    }
    if (!holdFolder(&place, AT_FDCWD, folder))
        return -1;
    place.name = name;
    removeLeftovers(place);
    Temporary temporary;
    if (!makeTemporaryFile(place, mode, &temporary, path, &nothingThere))
        return -1;
    const int fd = temporary.file.get();
    atStep(&nothingThere, WriteStep::Created, path);
    int error = writeWhole(fd, bytes) ? 0 : errno;
    if (error == 0 && temporary.name.isEmpty()) {
        // A link never replaces anything, nor follows a link where the name is.
        error = linkTemporary(place, temporary, name.constData()) == 0 ? 0 : errno;
    } else if (error == 0) {
        error = ::renameat2(place.folder.get(), temporary.name.constData(), place.folder.get(), name.constData(),
                            RENAME_NOREPLACE)
                        == 0
                    ? 0
                    : errno;
        // A file system that cannot rename so (NFS) may link: the temporary name goes after.
        if (error == EINVAL || error == ENOSYS) {
            error = ::linkat(place.folder.get(), temporary.name.constData(), place.folder.get(), name.constData(), 0)
                            == 0
                        ? 0
                        : errno;
            if (error == 0)
                ::unlinkat(place.folder.get(), temporary.name.constData(), 0);
        }
        if (error == 0)
            temporary.name.clear();
    }
    if (error != 0) {
        if (!temporary.name.isEmpty())
            ::unlinkat(place.folder.get(), temporary.name.constData(), 0);
        errno = error;
        return -1;
    }
    ::flock(fd, LOCK_UN);
    return temporary.file.release();
}

bool FileTools::FileIdentity::is(const struct stat& entry) const
{
    if (!there)
        return false;
    // The file held says what it is now: an overlay file system shows a file copied up from its lower layer
    // with another inode where the layers lie on different file systems.
    struct stat now
    {
    };
    if (held && ::fstat(held->fd(), &now) == 0)
        return sameKindOfFile(now, entry);
    return device == quint64(entry.st_dev) && inode == quint64(entry.st_ino) && kind == (entry.st_mode & S_IFMT);
}

FileTools::FileIdentity FileTools::identityOf(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_PATH | O_CLOEXEC);
    if (fd < 0)
        return {};
    FileIdentity identity = identityOfOpen(fd);
    ::close(fd);
    return identity;
}

FileTools::FileIdentity FileTools::identityOfOpen(int fd)
{
    struct stat info
    {
    };
    const int held = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (held < 0)
        return {};
    if (::fstat(held, &info) != 0) {
        ::close(held);
        return {};
    }
    return {true, quint64(info.st_dev), quint64(info.st_ino), quint32(info.st_mode & S_IFMT),
            std::make_shared<const HeldFile>(held)};
}

void FileTools::setWriteSeam(WriteSeam seam)
{
    writeSeam() = std::move(seam);
}

void FileTools::setWriteFailure(WriteFailure failure)
{
    writeFailure() = std::move(failure);
}

void FileTools::copyFile(const QString& source, const QString& target)
{
    writeAll(target, readAll(source, Binary), Binary);
}

void FileTools::copyFilesRecursive(const QString& sourceDir, const QString& targetDir)
{
    // The scan names each file after the source's path as given: the rest of its name is the file's
    // place below the folder.
    const QString source = KernelPath::absolute(sourceDir);
    const QList<QFileInfo> files = DirectoryScanner().fileInfoRecursive(source);
    for (const QFileInfo& file : files) {
        const QString path = KernelPath::absolute(file.filePath());
        const QString relative = path.mid(source.size() + (source.endsWith(QLatin1Char('/')) ? 0 : 1));
        writeAll(KernelPath::joined(KernelPath::absolute(targetDir), relative), readAll(path, Binary), Binary);
    }
}

void FileTools::deleteFiles(const QStringList& paths)
{
    for (const QString& path : paths) {
        if (path.isEmpty())
            throw Error(QStringLiteral("Delete file: No name given"));
        const QFileInfo info(path);
        // A link whose target is gone still exists as a name to delete.
        if (!info.exists() && !info.isSymLink())
            continue;
        if (!QFile::remove(path))
            throw Error(QStringLiteral("%1: Failed to delete file").arg(TerminalText::shownName(path)));
    }
}

void FileTools::touchFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return;
    char first = 0;
    if (file.read(&first, 1) == 1 && file.seek(0))
        file.write(&first, 1);
}

void FileTools::touchFiles(const QStringList& paths)
{
    for (const QString& path : paths)
        touchFile(path);
}

bool FileTools::removeDir(const QString& path)
{
    // Without trailing slashes ("link/" would be resolved through the link) and relative to the
    // current folder.
    const QFileInfo top(KernelPath::absolute(path));
    // Removing a link to a folder removes the link, never what it points at.
    if (top.isSymLink())
        return QFile::remove(top.filePath());
    if (!top.exists())
        return true;

    DirectoryScanner scanner;
    scanner.setReturnHidden(true);
    const QList<QFileInfo> entries = scanner.allEntries(QDir(top.filePath()));
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        if (entry.isDir() && !entry.isSymLink() && !removeDir(entry.filePath()))
            return false;
    }
    for (const QFileInfo& entry : entries) {
        if ((entry.isSymLink() || entry.isFile()) && !QFile::remove(entry.filePath()))
            return false;
    }
    return QDir().rmdir(top.filePath());
}

QString FileTools::longestCommonPathPrefix(const QStringList& paths)
{
    if (paths.isEmpty())
        return QString();
    const QString& first = paths.first();
    QString result;
    for (qsizetype length = 1; length <= first.size(); ++length) {
        const QStringView candidate = QStringView(first).left(length);
        for (const QString& path : paths) {
            if (!path.startsWith(candidate, Qt::CaseSensitive))
                return result;
        }
        if (candidate.endsWith(QLatin1Char('/')))
            result = candidate.toString();
    }
    return result;
}

QRegularExpression FileTools::wildcardToRegularExpression(const QString& wildcard, Qt::CaseSensitivity cs)
{
    QString pattern;
    pattern.reserve(wildcard.size() * 2 + 2);
    pattern += QLatin1Char('^');
    for (const QChar c : wildcard) {
        switch (c.unicode()) {
        case '?':
            pattern += QLatin1Char('.');
            break;
        case '*':
            pattern += QLatin1String(".*");
            break;
        case '$':
        case '(':
        case ')':
        case '{':
        case '}':
        case '\\':
        case '+':
        case '.':
        case '^':
        case '|':
            pattern += QLatin1Char('\\');
            pattern += c;
            break;
        default:
            pattern += c;
        }
    }
    pattern += QLatin1Char('$');
    return QRegularExpression(pattern, cs == Qt::CaseSensitive ? QRegularExpression::NoPatternOption
                                                               : QRegularExpression::CaseInsensitiveOption);
}

namespace {

// The length of the well-formed UTF-8 sequence at the start of bytes (Unicode 15, table 3-7: no
// overlong forms, no surrogates, nothing above U+10FFFF), or 0 when there is none.
int utf8SequenceLength(const uchar* bytes, qsizetype available)
{
    const uchar lead = bytes[0];
    if (lead < 0x80)
        return 1;
    int length = 0;
    uchar low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (available < length || bytes[1] < low || bytes[1] > high)
        return 0;
    for (int i = 2; i < length; ++i)
        if (bytes[i] < 0x80 || bytes[i] > 0xBF)
            return 0;
    return length;
}

} // namespace

bool FileTools::isUtf8(const QByteArray& name)
{
    const auto* bytes = reinterpret_cast<const uchar*>(name.constData());
    for (qsizetype at = 0; at < name.size();) {
        const int length = utf8SequenceLength(bytes + at, name.size() - at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

QString FileTools::undecodableName(const QString& path)
{
    // Qt puts U+FFFD where the bytes were not UTF-8.
    if (!path.contains(QChar::ReplacementCharacter))
        return QString();
    const QFileInfo info(path);
    const QString folderPath = KernelPath::folderOf(KernelPath::absolute(path));
    DIR* folder = ::opendir(QFile::encodeName(folderPath).constData());
    if (!folder)
        return QString();
    const QString wanted = info.fileName();
    QString found;
    while (const dirent* entry = ::readdir(folder)) {
        const QByteArray name(entry->d_name);
        if (!isUtf8(name) && QFile::decodeName(name) == wanted) {
            found = folderPath + QLatin1Char('/') + escapedFileName(name);
            break;
        }
    }
    ::closedir(folder);
    return found;
}

QString FileTools::absoluteFromCurrentFolder(const QString& path)
{
    QString given = path;
    if (!KernelPath::isWhole(path)) {
        const std::unique_ptr<char, decltype(&std::free)> current(::getcwd(nullptr, 0), &std::free);
        if (!current)
            throw FileError(QStringLiteral("a relative path, and the current folder is gone or cannot be read; "
                                           "give the whole path, or run from a folder that exists"),
                            path, -1);
        const QByteArray folder(current.get());
        if (!isUtf8(folder)) {
            throw FileError(
                QStringLiteral("file name is not valid UTF-8 (the current folder, which the relative path %1 "
                               "is taken from); give the whole path, or run from another folder")
                    .arg(TerminalText::shownName(path)),
                escapedFileName(folder), -1);
        }
        given = QString::fromUtf8(folder) + QLatin1Char('/') + path;
    }
    const QString whole = KernelPath::tidy(given);
    // Past the system's limit every call on the path fails, and a file that is there would pass for
    // missing; the folder too deep to name whole is the cause, said once here.
    const QString tooLong = KernelPath::whyTooLong(whole);
    if (!tooLong.isEmpty())
        throw FileError(tooLong, whole, -1);
    // Checked as given: tidied, "file/" and "file/." would name the file.
    const QString refused = KernelPath::whyRefused(given);
    if (!refused.isEmpty())
        throw FileError(refused, given, -1);
    return whole;
}

QString FileTools::whyNotFound(const QString& path)
{
    const QString tooLong = KernelPath::whyTooLong(path);
    if (!tooLong.isEmpty())
        return tooLong;
    const QString refused = KernelPath::whyRefused(path);
    if (!refused.isEmpty())
        return refused;
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) == 0 || errno == ENOENT)
        return QStringLiteral("File not found");
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString FileTools::escapedFileName(const QByteArray& name)
{
    const auto* bytes = reinterpret_cast<const uchar*>(name.constData());
    QByteArray text;
    for (qsizetype at = 0; at < name.size();) {
        const int length = utf8SequenceLength(bytes + at, name.size() - at);
        if (length == 0) {
            text += "\\x" + QByteArray::number(bytes[at], 16).rightJustified(2, '0').toUpper();
            ++at;
            continue;
        }
        text += name.mid(at, length);
        at += length;
    }
    return QString::fromUtf8(text);
}

QList<QByteArray> FileTools::entriesAt(int folder)
{
    QList<QByteArray> names;
    const int copy = ::dup(folder);
    if (copy < 0)
        return names;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return names;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(dir);
    return names;
}

} // namespace vx
