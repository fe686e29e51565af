#include "export/OutputFolder.h"

#include "export/OutputFiles.h"
#include "qel_tools/core/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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
const char kJournalName[] = ".vellumix3d-journal";
const char kTextures[] = "textures";
// Far above the journal of a run of thousands of models.
constexpr qint64 kMaxJournalSize = 256 * 1024 * 1024;

OutputFolder::StepHook gStepHook = nullptr;

void step(const char* name)
{
    if (gStepHook)
        gStepHook(name);
}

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

// A name randomName makes.
bool isRunName(const QByteArray& name)
{
    if (name.size() != 12 || !name.startsWith(".vx-"))
        return false;
    for (int i = 4; i < name.size(); ++i) {
        const char c = name.at(i);
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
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
        struct stat folder
        {
        };
        if (::fstat(mFolder, &folder) == 0)
            mDevice = quint64(folder.st_dev);
        recover();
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

void OutputFolder::setStepHook(StepHook hook)
{
    gStepHook = hook;
}

QString OutputFolder::lockFileName()
{
    return QString::fromLatin1(kLockName);
}

QString OutputFolder::journalFileName()
{
    return QString::fromLatin1(kJournalName);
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
    if (!OutputFiles::writeAll(file, bytes, reason)) {
        ::close(file);
        ::unlinkat(folder, temporary.constData(), 0);
        return false;
    }
    int error = ::fsync(file) != 0 ? errno : 0;
    if (::close(file) != 0 && error == 0)
        error = errno;
    if (error == 0)
        step("write");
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

int OutputFolder::stagingFolder()
{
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
    return mStaging;
}

bool OutputFolder::writeStaged(const QString& stagedName, const std::function<bool(int, QString*)>& write,
                               QString* reason)
{
    const int staging = stagingFolder();
    const QByteArray name = QFile::encodeName(stagedName);
    const int file = ::openat(staging, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (file < 0) {
        *reason = reasonOf(errno);
        return false;
    }
    step("stage");
    bool ok = false;
    try {
        ok = write(file, reason);
    } catch (...) {
        ::close(file);
        ::unlinkat(staging, name.constData(), 0);
        throw;
    }
    // Synced before it is moved into place: a rename that outlives a power loss names whole bytes.
    if (ok && ::fsync(file) != 0) {
        *reason = reasonOf(errno);
        ok = false;
    }
    if (::close(file) != 0 && ok) {
        *reason = reasonOf(errno);
        ok = false;
    }
    if (!ok)
        ::unlinkat(staging, name.constData(), 0);
    return ok;
}

void OutputFolder::removeStagingFolder()
{
    if (mStaging < 0)
        return;
    step("clean");
    for (const QByteArray& name : entriesOf(mStaging)) {
        if (::unlinkat(mStaging, name.constData(), 0) != 0)
            ::unlinkat(mStaging, name.constData(), AT_REMOVEDIR);
    }
    ::close(mStaging);
    mStaging = -1;
    ::unlinkat(mFolder, mStagingName.constData(), AT_REMOVEDIR);
    mStagingName.clear();
}

void OutputFolder::sync(int folder)
{
    if (folder >= 0) {
        step("sync");
        ::fsync(folder);
    }
}

bool OutputFolder::isFile(int folder, const QByteArray& leaf, quint64 inode) const
{
    struct stat info
    {
    };
    return inode != 0 && folder >= 0 && ::fstatat(folder, leaf.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
           && S_ISREG(info.st_mode) && quint64(info.st_ino) == inode && quint64(info.st_dev) == mDevice;
}

bool OutputFolder::noteInodes()
{
    bool noted = false;
    const auto note = [&](Placement& placement) {
        struct stat info
        {
        };
        if (placement.inode == 0 && mStaging >= 0
            && ::fstatat(mStaging, QFile::encodeName(placement.staged).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(info.st_mode)) {
            placement.inode = quint64(info.st_ino);
            noted = true;
        }
    };
    for (Placement& placement : mPlan)
        note(placement);
    note(mCommit);
    return noted;
}

namespace {

QJsonObject toJson(const QString& staged, const QString& name, const QByteArray& backup, quint64 inode)
{
    QJsonObject move;
    move.insert(QStringLiteral("from"), staged);
    move.insert(QStringLiteral("to"), name);
    move.insert(QStringLiteral("backup"), QString::fromLatin1(backup));
    move.insert(QStringLiteral("inode"), QString::number(inode));
    return move;
}

} // namespace

void OutputFolder::writeJournal()
{
    QJsonArray moves;
    for (const Placement& placement : std::as_const(mPlan))
        moves.append(toJson(placement.staged, placement.name, placement.backup, placement.inode));
    QJsonObject journal;
    journal.insert(QStringLiteral("staging"), QString::fromLatin1(mStagingName));
    journal.insert(QStringLiteral("texturesFolder"), mPlanMakesTextures);
    journal.insert(QStringLiteral("moves"), moves);
    journal.insert(QStringLiteral("commit"), toJson(mCommit.staged, mCommit.name, {}, mCommit.inode));
    journal.insert(QStringLiteral("remove"), QJsonArray::fromStringList(mRemovals));
    QString reason;
    // writeFile syncs the journal before it names it; the folder is synced for the name.
    if (!writeFile(journalFileName(), QJsonDocument(journal).toJson(QJsonDocument::Compact), &reason))
        throw FileError(QStringLiteral("Failed to write into the folder: ") + reason, mPath, -1);
    sync(mFolder);
}

bool OutputFolder::readJournal(const QByteArray& bytes)
{
    const QJsonObject journal = QJsonDocument::fromJson(bytes).object();
    const auto placementOf = [](const QJsonObject& move, Placement* placement) {
        placement->staged = move.value(QStringLiteral("from")).toString();
        placement->name = move.value(QStringLiteral("to")).toString();
        placement->backup = move.value(QStringLiteral("backup")).toString().toLatin1();
        placement->inode = move.value(QStringLiteral("inode")).toString().toULongLong();
        return isPlainComponent(placement->staged)
               && (placement->backup.isEmpty() || isPlainComponent(QString::fromLatin1(placement->backup)));
    };
    mStagingName = journal.value(QStringLiteral("staging")).toString().toLatin1();
    if (!isRunName(mStagingName) || !placementOf(journal.value(QStringLiteral("commit")).toObject(), &mCommit))
        return false;
    mPlanMakesTextures = journal.value(QStringLiteral("texturesFolder")).toBool();
    const QJsonArray moves = journal.value(QStringLiteral("moves")).toArray();
    for (const auto& value : moves) {
        Placement placement;
        if (!placementOf(value.toObject(), &placement))
            return false;
        mPlan.append(placement);
    }
    const QJsonArray removals = journal.value(QStringLiteral("remove")).toArray();
    for (const auto& value : removals)
        mRemovals.append(value.toString());
    return true;
}

void OutputFolder::removeJournal()
{
    struct stat info
    {
    };
    if (::fstatat(mFolder, kJournalName, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
        return;
    step("journal");
    ::unlinkat(mFolder, kJournalName, 0);
    sync(mFolder);
}

void OutputFolder::beginPlacement(const QList<Move>& moves, const Move& commit, const QStringList& removals)
{
    stagingFolder();
    mPlan.clear();
    mPlanIndex.clear();
    mPlanMakesTextures = mTextures < 0;
    for (const Move& move : moves) {
        // Each file a move replaces has a name of its own in the staging folder while the run lasts.
        mPlanIndex.insert(move.staged, int(mPlan.size()));
        mPlan.append({move.staged, move.name, move.replace ? "b" + QByteArray::number(mPlan.size()) : QByteArray(), 0});
    }
    mCommit = {commit.staged, commit.name, {}, 0};
    mRemovals = removals;
    noteInodes();
    // The staged commit file is how a later run tells a committed placement from one to roll back.
    if (mCommit.inode == 0)
        throw FileError(QStringLiteral("Failed to write into the folder: ") + reasonOf(ENOENT), mPath, -1);
    sync(mStaging);
    writeJournal();
}

bool OutputFolder::place(const QString& stagedName, QString* reason)
{
    const int index = mPlanIndex.value(stagedName, -1);
    QByteArray leaf;
    const int folder = index < 0 ? -1 : folderOf(mPlan.at(index).name, &leaf);
    if (folder < 0 || mStaging < 0) {
        *reason = reasonOf(ENOENT);
        return false;
    }
    // Files staged after the journal was written (models that embed the placed textures) are noted
    // before they move, so that a later run can tell them from files of others.
    if (mPlan.at(index).inode == 0 && noteInodes()) {
        try {
            writeJournal();
        } catch (const FileError& error) {
            *reason = error.errorMessage();
            return false;
        }
    }
    const Placement& placement = mPlan.at(index);
    const QByteArray staged = QFile::encodeName(stagedName);
    struct stat info
    {
    };
    if (::fstatat(folder, leaf.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        // Only a plain file of an earlier run is replaced; it stays in the staging folder until the
        // run is complete.
        if (placement.backup.isEmpty() || !S_ISREG(info.st_mode)) {
            *reason = S_ISLNK(info.st_mode) ? QStringLiteral("a symbolic link is in the way")
                                            : QStringLiteral("a file the program did not write is in the way");
            return false;
        }
        step("link");
        if (::linkat(folder, leaf.constData(), mStaging, placement.backup.constData(), 0) == 0) {
            // rename(2) replaces the earlier file in one step.
            step("rename");
            if (::renameat(mStaging, staged.constData(), folder, leaf.constData()) != 0) {
                *reason = reasonOf(errno);
                ::unlinkat(mStaging, placement.backup.constData(), 0);
                return false;
            }
        } else {
            // A file system without hard links: the earlier file moves aside first.
            step("rename");
            if (::renameat(folder, leaf.constData(), mStaging, placement.backup.constData()) != 0) {
                *reason = reasonOf(errno);
                return false;
            }
            step("rename");
            if (::renameat(mStaging, staged.constData(), folder, leaf.constData()) != 0) {
                *reason = reasonOf(errno);
                ::renameat(mStaging, placement.backup.constData(), folder, leaf.constData());
                return false;
            }
        }
    } else {
        step("rename");
        if (::renameat2(mStaging, staged.constData(), folder, leaf.constData(), RENAME_NOREPLACE) != 0) {
            // File systems that cannot refuse to replace: the name was free a moment ago.
            if (errno != EINVAL || ::renameat(mStaging, staged.constData(), folder, leaf.constData()) != 0) {
                *reason = reasonOf(errno);
                return false;
            }
        }
    }
    return true;
}

bool OutputFolder::commit(QString* reason)
{
    QByteArray leaf;
    const int folder = folderOf(mCommit.name, &leaf);
    if (folder < 0 || mStaging < 0) {
        *reason = reasonOf(ENOENT);
        return false;
    }
    // Every move is on disk before the commit can be.
    sync(mTextures);
    sync(mFolder);
    step("commit");
    if (::renameat(mStaging, QFile::encodeName(mCommit.staged).constData(), folder, leaf.constData()) != 0) {
        *reason = reasonOf(errno);
        return false;
    }
    sync(folder);
    finishCommit();
    return true;
}

void OutputFolder::finishCommit()
{
    for (const QString& name : std::as_const(mRemovals)) {
        step("remove");
        removeFile(name);
    }
    sync(mTextures);
    mPlan.clear();
    mPlanIndex.clear();
    mRemovals.clear();
    removeStagingFolder();
    removeJournal();
}

void OutputFolder::undo(const Placement& placement)
{
    QByteArray leaf;
    const int folder = folderOf(placement.name, &leaf);
    if (folder < 0)
        return;
    struct stat info
    {
    };
    if (!placement.backup.isEmpty() && mStaging >= 0
        && ::fstatat(mStaging, placement.backup.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        // Over the new file, or onto the earlier one itself when the move was not made.
        step("undo");
        ::renameat(mStaging, placement.backup.constData(), folder, leaf.constData());
    } else if (isFile(folder, leaf, placement.inode)) {
        step("undo");
        ::unlinkat(folder, leaf.constData(), 0);
    }
}

void OutputFolder::undoPlacements()
{
    if (mPlan.isEmpty() && mCommit.name.isEmpty())
        return;
    for (auto it = mPlan.crbegin(); it != mPlan.crend(); ++it)
        undo(*it);
    if (mPlanMakesTextures && mTextures >= 0) {
        ::close(mTextures);
        mTextures = -1;
        ::unlinkat(mFolder, kTextures, AT_REMOVEDIR); // only when empty
        mCreatedTextures = false;
    }
    sync(mTextures);
    sync(mFolder);
    mPlan.clear();
    mPlanIndex.clear();
    mCommit = {};
    mRemovals.clear();
    removeJournal();
}

void OutputFolder::recover()
{
    struct stat info
    {
    };
    // Only a journal this user wrote: one of another user's is no run of this user's to finish.
    if (::fstatat(mFolder, kJournalName, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)
        && info.st_uid == ::geteuid()) {
        bool ok = false;
        const QByteArray bytes = readFile(journalFileName(), kMaxJournalSize, &ok);
        if (ok && readJournal(bytes)) {
            const int staging = ::openat(mFolder, mStagingName.constData(),
                                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            struct stat folder
            {
            };
            if (staging >= 0 && ::fstat(staging, &folder) == 0 && folder.st_uid == ::geteuid())
                mStaging = staging;
            else if (staging >= 0)
                ::close(staging);
            QByteArray leaf;
            const int commitFolder = folderOf(mCommit.name, &leaf);
            // The commit move was made when the commit's name holds the file staged for it.
            if (isFile(commitFolder, leaf, mCommit.inode))
                finishCommit();
            else
                undoPlacements();
            removeStagingFolder();
        }
        removeJournal();
    }
    mPlan.clear();
    mPlanIndex.clear();
    mCommit = {};
    mRemovals.clear();
    mStagingName.clear();

    // What killed runs left: their staging folders and temporary files, by their names and owner.
    bool removed = false;
    for (const QByteArray& name : entriesOf(mFolder)) {
        if (!isRunName(name) || ::fstatat(mFolder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0
            || info.st_uid != ::geteuid())
            continue;
        if (S_ISDIR(info.st_mode)) {
            const int folder = ::openat(mFolder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (folder < 0)
                continue;
            for (const QByteArray& entry : entriesOf(folder))
                ::unlinkat(folder, entry.constData(), 0);
            ::close(folder);
            removed = ::unlinkat(mFolder, name.constData(), AT_REMOVEDIR) == 0 || removed;
        } else if (S_ISREG(info.st_mode)) {
            removed = ::unlinkat(mFolder, name.constData(), 0) == 0 || removed;
        }
    }
    if (removed)
        sync(mFolder);
}

} // namespace vx
