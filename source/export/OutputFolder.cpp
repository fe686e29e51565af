#include "export/OutputFolder.h"

#include "qel_tools/core/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx {

namespace {

const char kLockName[] = ".vellumix3d-lock";
const char kTextures[] = "textures";

QString reasonOf(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

FileError linkInTheWay(const QString& path)
{
    return FileError(QStringLiteral("is a symbolic link where the packing run writes; a run never writes through "
                                    "a link it did not make: remove it or choose another output folder"),
                     path, -1);
}

// A short random name for a file or folder of the run: ".vx-" and eight letters or digits.
QByteArray randomName()
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name(".vx-");
    for (int i = 0; i < 8; ++i)
        name.append(kLetters[QRandomGenerator::global()->bounded(int(sizeof(kLetters) - 1))]);
    return name;
}

// The names of a folder given by its descriptor, "." and ".." left out.
QList<QByteArray> entriesOf(int folder)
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

bool isPlainComponent(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

} // namespace

OutputFolder::OutputFolder(const QString& path)
    : mPath(QDir::cleanPath(QFileInfo(path).absoluteFilePath()))
{
    // The missing folders of the path, outermost first; each made here is removed again when the run
    // does not finish.
    QStringList missing;
    for (QString folder = mPath; !QFileInfo::exists(folder) && !QFileInfo(folder).isSymLink();) {
        missing.prepend(folder);
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            break;
        folder = parent;
    }
    try {
        for (const QString& folder : std::as_const(missing)) {
            if (::mkdir(QFile::encodeName(folder).constData(), 0777) != 0 && errno != EEXIST)
                throw FileError(QStringLiteral("Failed to create folder: ") + reasonOf(errno), folder, -1);
            mCreatedFolders.prepend(folder);
        }
        mFolder = ::open(QFile::encodeName(mPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (mFolder < 0) {
            // A file where the folder must be.
            const QString text = errno == ENOTDIR ? QStringLiteral("Failed to create folder: ")
                                                  : QStringLiteral("Failed to open folder: ");
            throw FileError(text + reasonOf(errno), mPath, -1);
        }

        // The lock: a file that stays while its holder runs. A holder removes it before it lets go, so
        // a lock taken on a file that is no longer the one under the name is taken again.
        for (int attempt = 0; mLock < 0; ++attempt) {
            const int lock = ::openat(mFolder, kLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (lock < 0) {
                if (errno == ELOOP)
                    throw linkInTheWay(filePath(QString::fromLatin1(kLockName)));
                throw FileError(QStringLiteral("Failed to write into the folder: ") + reasonOf(errno), mPath, -1);
            }
            if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
                const int error = errno;
                ::close(lock);
                if (error == EWOULDBLOCK)
                    throw FileError(QStringLiteral("Another packing run is writing into this folder; wait until it "
                                                   "has finished or choose another output folder"),
                                    mPath, -1);
                throw FileError(QStringLiteral("Failed to lock the folder: ") + reasonOf(error), mPath, -1);
            }
            struct stat held
            {
            };
            struct stat named
            {
            };
            if (::fstat(lock, &held) == 0 && ::fstatat(mFolder, kLockName, &named, AT_SYMLINK_NOFOLLOW) == 0
                && held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
                mLock = lock;
            } else {
                ::close(lock);
                if (attempt >= 100)
                    throw FileError(QStringLiteral("Failed to lock the folder"), mPath, -1);
            }
        }

        struct stat textures
        {
        };
        if (::fstatat(mFolder, kTextures, &textures, AT_SYMLINK_NOFOLLOW) == 0)
            openTextures();
    } catch (...) {
        release();
        throw;
    }
}

OutputFolder::~OutputFolder()
{
    release();
}

void OutputFolder::release()
{
    if (mStaging >= 0) {
        undoPlacements();
        removeStagingFolder();
    }
    if (mTextures >= 0)
        ::close(mTextures);
    mTextures = -1;
    if (mCreatedTextures && !mKeep && mFolder >= 0)
        ::unlinkat(mFolder, kTextures, AT_REMOVEDIR); // only when empty
    mCreatedTextures = false;
    if (mLock >= 0) {
        // Removed while still held: a run waiting for it finds the name gone and makes a new one.
        ::unlinkat(mFolder, kLockName, 0);
        ::close(mLock);
        mLock = -1;
    }
    if (mFolder >= 0)
        ::close(mFolder);
    mFolder = -1;
    if (!mKeep) {
        for (const QString& folder : std::as_const(mCreatedFolders))
            ::rmdir(QFile::encodeName(folder).constData()); // only when empty
    }
    mCreatedFolders.clear();
}

QString OutputFolder::lockFileName()
{
    return QString::fromLatin1(kLockName);
}

QString OutputFolder::texturesFolderName()
{
    return QString::fromLatin1(kTextures);
}

QString OutputFolder::filePath(const QString& name) const
{
    return mPath + QLatin1Char('/') + name;
}

int OutputFolder::folderOf(const QString& name, QByteArray* leaf) const
{
    const qsizetype slash = name.indexOf(QLatin1Char('/'));
    if (slash < 0) {
        if (!isPlainComponent(name))
            return -1;
        *leaf = QFile::encodeName(name);
        return mFolder;
    }
    const QString rest = name.mid(slash + 1);
    if (name.left(slash) != QLatin1String(kTextures) || !isPlainComponent(rest))
        return -1;
    *leaf = QFile::encodeName(rest);
    return mTextures;
}

int OutputFolder::openTextures()
{
    if (mTextures >= 0)
        return mTextures;
    const int textures = ::openat(mFolder, kTextures, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (textures < 0) {
        const int error = errno;
        struct stat info
        {
        };
        if (::fstatat(mFolder, kTextures, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
            throw linkInTheWay(filePath(texturesFolderName()));
        throw FileError(QStringLiteral("Failed to create folder: ") + reasonOf(error), filePath(texturesFolderName()),
                        -1);
    }
    mTextures = textures;
    return mTextures;
}

void OutputFolder::makeTexturesFolder()
{
    if (mTextures >= 0)
        return;
    if (::mkdirat(mFolder, kTextures, 0777) == 0)
        mCreatedTextures = true;
    else if (errno != EEXIST)
        throw FileError(QStringLiteral("Failed to create folder: ") + reasonOf(errno), filePath(texturesFolderName()),
                        -1);
    openTextures();
}

OutputFolder::Kind OutputFolder::kind(const QString& name) const
{
    QByteArray leaf;
    const int folder = folderOf(name, &leaf);
    struct stat info
    {
    };
    if (folder < 0 || ::fstatat(folder, leaf.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return Kind::Missing;
    if (S_ISREG(info.st_mode))
        return Kind::File;
    if (S_ISDIR(info.st_mode))
        return Kind::Folder;
    if (S_ISLNK(info.st_mode))
        return Kind::Link;
    return Kind::Other;
}

QStringList OutputFolder::textureNames() const
{
    QStringList names;
    if (mTextures < 0)
        return names;
    for (const QByteArray& name : entriesOf(mTextures))
        names.append(QFile::decodeName(name));
    return names;
}

QByteArray OutputFolder::readFile(const QString& name, qint64 maxBytes, bool* ok) const
{
    *ok = false;
    QByteArray leaf;
    const int folder = folderOf(name, &leaf);
    if (folder < 0)
        return {};
    const int file = ::openat(folder, leaf.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file < 0)
        return {};
    QByteArray bytes;
    struct stat info
    {
    };
    if (::fstat(file, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= maxBytes) {
        bytes.resize(qsizetype(info.st_size));
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(file, bytes.data() + done, size_t(bytes.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        *ok = done == bytes.size();
    }
    ::close(file);
    return *ok ? bytes : QByteArray();
}

bool OutputFolder::writeFile(const QString& name, const QByteArray& bytes, QString* reason)
{
    QByteArray leaf;
    const int folder = folderOf(name, &leaf);
    if (folder < 0) {
        *reason = reasonOf(ENOENT);
        return false;
    }
    QByteArray temporary;
    int file = -1;
    for (int attempt = 0; file < 0 && attempt < 100; ++attempt) {
        temporary = randomName();
        file = ::openat(folder, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (file < 0 && errno != EEXIST)
            break;
    }
    if (file < 0) {
        *reason = reasonOf(errno);
        return false;
    }
    qsizetype done = 0;
    int error = 0;
    while (done < bytes.size() && error == 0) {
        const ssize_t n = ::write(file, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0)
            error = errno;
        else
            done += n;
    }
    if (error == 0 && ::fsync(file) != 0)
        error = errno;
    if (::close(file) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::renameat(folder, temporary.constData(), folder, leaf.constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlinkat(folder, temporary.constData(), 0);
        *reason = reasonOf(error);
        return false;
    }
    return true;
}

bool OutputFolder::removeFile(const QString& name)
{
    QByteArray leaf;
    const int folder = folderOf(name, &leaf);
    struct stat info
    {
    };
    if (folder < 0 || ::fstatat(folder, leaf.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
        return false;
    return ::unlinkat(folder, leaf.constData(), 0) == 0;
}

QString OutputFolder::stagingFolder()
{
    if (mStaging < 0) {
        for (int attempt = 0; mStaging < 0; ++attempt) {
            const QByteArray name = randomName();
            if (::mkdirat(mFolder, name.constData(), 0700) != 0) {
                if (errno == EEXIST && attempt < 100)
                    continue;
                throw FileError(QStringLiteral("Failed to write into the folder: ") + reasonOf(errno), mPath, -1);
            }
            mStaging = ::openat(mFolder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (mStaging < 0) {
                const int error = errno;
                ::unlinkat(mFolder, name.constData(), AT_REMOVEDIR);
                throw FileError(QStringLiteral("Failed to write into the folder: ") + reasonOf(error), mPath, -1);
            }
            mStagingName = name;
        }
    }
    return mPath + QLatin1Char('/') + QFile::decodeName(mStagingName);
}

void OutputFolder::removeStagingFolder()
{
    if (mStaging < 0)
        return;
    for (const QByteArray& name : entriesOf(mStaging)) {
        if (::unlinkat(mStaging, name.constData(), 0) != 0)
            ::unlinkat(mStaging, name.constData(), AT_REMOVEDIR);
    }
    ::close(mStaging);
    mStaging = -1;
    ::unlinkat(mFolder, mStagingName.constData(), AT_REMOVEDIR);
    mStagingName.clear();
    mPlacements.clear();
}

bool OutputFolder::place(const QString& stagedName, const QString& name, bool replace, QString* reason)
{
    QByteArray leaf;
    const int folder = folderOf(name, &leaf);
    if (folder < 0 || mStaging < 0) {
        *reason = reasonOf(ENOENT);
        return false;
    }
    const QByteArray staged = QFile::encodeName(stagedName);
    Placement placement{name, {}};
    struct stat info
    {
    };
    if (::fstatat(folder, leaf.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        // Only a plain file of an earlier run is replaced; it stays in the staging folder until the
        // run is complete.
        if (!replace || !S_ISREG(info.st_mode)) {
            *reason = S_ISLNK(info.st_mode) ? QStringLiteral("a symbolic link is in the way")
                                            : QStringLiteral("a file the program did not write is in the way");
            return false;
        }
        placement.backup = "b" + QByteArray::number(mBackups++);
        if (::linkat(folder, leaf.constData(), mStaging, placement.backup.constData(), 0) == 0) {
            // rename(2) replaces the earlier file in one step.
            if (::renameat(mStaging, staged.constData(), folder, leaf.constData()) != 0) {
                *reason = reasonOf(errno);
                ::unlinkat(mStaging, placement.backup.constData(), 0);
                return false;
            }
        } else {
            // A file system without hard links: the earlier file moves aside first.
            if (::renameat(folder, leaf.constData(), mStaging, placement.backup.constData()) != 0) {
                *reason = reasonOf(errno);
                return false;
            }
            if (::renameat(mStaging, staged.constData(), folder, leaf.constData()) != 0) {
                *reason = reasonOf(errno);
                ::renameat(mStaging, placement.backup.constData(), folder, leaf.constData());
                return false;
            }
        }
    } else if (::renameat2(mStaging, staged.constData(), folder, leaf.constData(), RENAME_NOREPLACE) != 0) {
        // File systems that cannot refuse to replace: the name was free a moment ago.
        if (errno != EINVAL || ::renameat(mStaging, staged.constData(), folder, leaf.constData()) != 0) {
            *reason = reasonOf(errno);
            return false;
        }
    }
    mPlacements.append(placement);
    return true;
}

void OutputFolder::undoPlacements()
{
    for (auto it = mPlacements.crbegin(); it != mPlacements.crend(); ++it) {
        QByteArray leaf;
        const int folder = folderOf(it->name, &leaf);
        if (folder < 0)
            continue;
        if (it->backup.isEmpty())
            ::unlinkat(folder, leaf.constData(), 0);
        else
            ::renameat(mStaging, it->backup.constData(), folder, leaf.constData());
    }
    mPlacements.clear();
}

void OutputFolder::keepPlacements()
{
    mPlacements.clear();
}

} // namespace vx
