#include "qel_tools/core/FileTools.h"

#include "qel_tools/core/DirectoryScanner.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/core/KernelPath.h"
#include "qel_tools/core/MadeFolders.h"
#include "qel_tools/core/TerminalText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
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

void atStep(const FileTools::FileIdentity* judged, FileTools::WriteStep step, const QString& path)
{
    if (judged && writeSeam())
        writeSeam()(step, path);
}

[[noreturn]] void throwWriteError(const QString& path, int error)
{
    throw writeError(path, systemReason(error));
}

bool sameKindOfFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT);
}

// A folder that someone else than this user (and root) may add names to: a link found there may be theirs.
bool othersMayWrite(const struct stat& folder)
{
    if (folder.st_mode & (S_IWGRP | S_IWOTH))
        return true;
    return folder.st_uid != ::geteuid() && folder.st_uid != 0 && (folder.st_mode & S_IWUSR);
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
    // A link followed to here lies in a folder others may write.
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
    // `info` is what the open file is. 0, or the errno of the open.
    int hold(FileTools::FileIdentity* identity)
    {
        const int fd = ::openat(folder.get(), name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            there = false;
            *identity = {};
            return errno == ENOENT ? 0 : errno;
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
        place.linkFromOthers = place.linkFromOthers || othersMayWrite(folderInfo);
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
// it is one: a write killed before its rename leaves nothing, and nobody can open the file by a name
// before it replaces the old one. Elsewhere it has a name of its own beside the target.
struct Temporary
{
    Descriptor file{-1};
    QByteArray name; // empty while it has none
};

// A name beside the target for the temporary file: the start of the target's name, short so that a name
// the folder just takes still gets its temporary file, and cut where a character starts, for file systems
// that refuse names that are not UTF-8.
QByteArray temporaryName(const QByteArray& target)
{
    qsizetype cut = std::min<qsizetype>(target.size(), 32);
    while (cut > 0 && cut < target.size() && (uchar(target.at(cut)) & 0xC0) == 0x80)
        --cut;
    return "." + target.left(cut) + "." + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
}

// Names are tried until one is free; -1 with errno set when none is.
template <typename MakeName>
int withFreeName(const QByteArray& target, QByteArray* name, MakeName make)
{
    for (int attempt = 0;; ++attempt) {
        *name = temporaryName(target);
        const int result = make(name->constData());
        if (result >= 0)
            return result;
        // A name that was not made is not ours to remove.
        name->clear();
        if (errno != EEXIST || attempt == 100)
            return result;
    }
}

// The mode is given at creation, never wider than the file replaced: nobody that may not read that file
// opens this one at any moment (an open descriptor outlives a later chmod).
bool makeTemporaryFile(const WritePlace& place, mode_t mode, Temporary* temporary)
{
    // The file is given its name through /proc, which an ordinary user may do (unlike linkat's
    // AT_EMPTY_PATH).
    static const bool canLink = ::access("/proc/self/fd", X_OK) == 0;
    if (canLink) {
        const int fd = ::openat(place.folder.get(), ".", O_TMPFILE | O_WRONLY | O_NOCTTY | O_CLOEXEC, mode);
        if (fd >= 0) {
            temporary->file.reset(fd);
            return true;
        }
        // Any other refusal is the folder's, and a named file would meet it too.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return false;
    }
    const int fd = withFreeName(place.name, &temporary->name, [&](const char* name) {
        return ::openat(place.folder.get(), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                        mode);
    });
    temporary->file.reset(fd);
    return fd >= 0;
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

// Puts the written temporary file under the place's name: where nothing stood, only if nothing stands there
// still; else in place of `found`, which the last look saw there.
void replaceByTemporary(const QString& path, const WritePlace& place, Temporary* temporary, bool found)
{
    const int folder = place.folder.get();
    const char* target = place.name.constData();
    const auto putThere = [&path] {
        throw writeError(path, QStringLiteral("a file was put under the name while it was written; nothing was "
                                              "written"));
    };
    if (temporary->name.isEmpty()) {
        // A link never replaces: where nothing stood, it is the whole write.
        if (!found) {
            if (linkTemporary(place, *temporary, target) == 0)
                return;
            if (errno == EEXIST)
                putThere();
            throwWriteError(path, errno);
        }
        if (withFreeName(place.name, &temporary->name,
                         [&](const char* name) { return linkTemporary(place, *temporary, name); })
            != 0)
            throwWriteError(path, errno);
    }
    int renamed = -1;
    if (!found) {
        // Where nothing stood, nothing put there since is replaced.
        renamed = ::renameat2(folder, temporary->name.constData(), folder, target, RENAME_NOREPLACE);
        if (renamed != 0 && errno == EEXIST)
            putThere();
    }
    if (renamed != 0 && ::renameat(folder, temporary->name.constData(), folder, target) != 0)
        throwWriteError(path, errno);
}

void writeInPlace(const QString& path, const QByteArray& data, const FileTools::FileIdentity* judged)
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
    // The rename would replace a file the user made read-only, which a plain open refuses: so is it here.
    // Asked without opening it: an open for writing copies a file on an overlay's lower layer up.
    if (place.there
        && ::faccessat(place.folder.get(), place.name.constData(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
        throwWriteError(path, errno);

    Temporary temporary;
    if (!makeTemporaryFile(place, place.there ? place.info.st_mode & 0777 : 0666, &temporary))
        throwWriteError(path, errno);
    try {
        atStep(judged, FileTools::WriteStep::Created, path);
        // The file replaced keeps its permissions, its set-id bits too.
        if (place.there && ::fchmod(temporary.file.get(), place.info.st_mode & 07777) != 0)
            throwWriteError(path, errno);
        // Until the rename the previous file is untouched: a full disk fails here.
        if (!writeWhole(temporary.file.get(), data))
            throwWriteError(path, errno);
        atStep(judged, FileTools::WriteStep::Syncing, path);
        if (::fsync(temporary.file.get()) != 0)
            throwWriteError(path, errno);
        atStep(judged, FileTools::WriteStep::BeforeReplacing, path);
        // The entry is still the one resolved; what changes it after this look is replaced, never written
        // through: a rename does not follow a link.
        if (const int error = place.look())
            throwWriteError(path, error);
        if (place.there != found.there || (found.there && !found.is(place.info)))
            throw writeError(path, QStringLiteral("the file was replaced while it was written; nothing was "
                                                  "written"));
        replaceByTemporary(path, place, &temporary, found.there);
    } catch (...) {
        if (!temporary.name.isEmpty())
            ::unlinkat(place.folder.get(), temporary.name.constData(), 0);
        throw;
    }
    // The new name itself is kept through a power loss only once its folder is synced. A folder that may not
    // be read cannot be opened to be synced; the file is in place all the same.
    const Descriptor synced(::openat(place.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (synced.get() >= 0 && ::fsync(synced.get()) != 0 && errno != EINVAL)
        throwWriteError(path, errno);
}

// The folders still to be made are made step by step where the kernel takes their names (QDir::mkpath
// cleans "link/.." away and makes them beside the link); a write that fails leaves none of them behind,
// and never removes one it did not make.
void writeMakingFolders(const QString& path, const QByteArray& data, const FileTools::FileIdentity* judged)
{
    int madeError = 0;
    QString failedAt;
    MadeFolders made = MadeFolders::make(KernelPath::folderOf(path), &madeError, &failedAt);
    try {
        // The write that would follow fails for a folder not there: the cause is the step that failed.
        if (madeError != 0)
            throw writeError(path, MadeFolders::whyNotMade(madeError, failedAt));
        writeInPlace(path, data, judged);
    } catch (...) {
        made.removeEmpty();
        throw;
    }
}

} // namespace

// On this system the text mode writes the bytes as they are.
void FileTools::writeAll(const QString& path, const QByteArray& data, OpenMode /*mode*/)
{
    writeMakingFolders(path, data, nullptr);
}

void FileTools::writeAll(const QString& path, const QByteArray& data, OpenMode /*mode*/, const FileIdentity& judged)
{
    writeMakingFolders(path, data, &judged);
}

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
