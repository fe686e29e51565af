#include "export/OutputFolder.h"

#include "export/OutputFiles.h"
#include "export/OutputJournal.h"
#include "export/OutputRecord.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/core/FileTools.h"
#include "qel_tools/core/KernelPath.h"
#include "qel_tools/core/MadeFolders.h"
#include "qel_tools/core/TerminalText.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx {

namespace {

const char kLockName[] = ".vellumix3d-lock";
const char kJournalName[] = ".vellumix3d-journal";
const char kTextures[] = "textures";
// Where a journal that is not followed is kept (a number added when the name is taken).
const char kJournalAside[] = ".vellumix3d-journal-set-aside";
// The file a run writes first into each staging folder it makes: only a folder holding it, signed for
// the folder's name, is taken for a killed run's leftover. The user's own ".vx-" names are never
// touched, nor one holding a copy of another folder's mark.
const char kMarkName[] = ".vellumix3d-staging";
const char kMark[] = "A folder of a Vellumix3D packing run; removed when the run ends.\n";
const char kMarkPurpose[] = "staging mark";
// A staging folder's name is ".vx-", four random letters or digits, and four made from their keyed
// hash: an empty folder that a kill left before its mark was written, or after it was removed, is
// shown by its name alone to be a run's of this user.
const char kNamePurpose[] = "staging name";
const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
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

// Letters or digits drawn at random.
QByteArray randomLetters(int count)
{
    QByteArray letters;
    for (int i = 0; i < count; ++i)
        letters.append(kLetters[QRandomGenerator::global()->bounded(int(sizeof(kLetters) - 1))]);
    return letters;
}

// Removes the files of a run's folder, its mark last: a folder left half emptied by a kill is still
// known as the run's.
void emptyRunFolder(int folder)
{
    for (const QByteArray& name : FileTools::entriesAt(folder)) {
        if (name != kMarkName && ::unlinkat(folder, name.constData(), 0) != 0)
            ::unlinkat(folder, name.constData(), AT_REMOVEDIR);
    }
    ::unlinkat(folder, kMarkName, 0);
}

// Moves an entry to a name only while nothing is there; false with errno set otherwise.
bool moveToFreeName(int fromFolder, const char* from, int toFolder, const char* to)
{
    if (::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL)
        return false;
    // File systems that cannot refuse to replace: the run holds the folder, so a name free now stays
    // free for the rename.
    struct stat info
    {
    };
    if (::fstatat(toFolder, to, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::renameat(fromFolder, from, toFolder, to) == 0;
}

// The folder as named, made absolute. One that holds the key's folder (the root, the home folder) is
// refused: the run signs its own state there with that key, and a key inside the folder it signs
// travels with every copy of it.
QString outsideTheKey(const QString& path)
{
    const QString folder = KernelPath::absolute(path);
    if (OutputKey::liesInside(folder)) {
        throw FileError(QStringLiteral("cannot be the output folder: it holds %1, the folder of the key that signs "
                                       "the packing runs' own files, and a run cannot keep its own state in the "
                                       "folder it writes into; choose another output folder")
                            .arg(TerminalText::shownName(QFileInfo(OutputKey::location()).path())),
                        folder, -1);
    }
    return folder;
}

} // namespace

OutputFolder::OutputFolder(const QString& path)
    : mPath(outsideTheKey(path))
    , mKey(OutputKey::forThisUser(mPath))
{
    if (!mKey.isUsable()) {
        mKeyWarning = QStringLiteral("No key signs the output folder's own files (%1): nothing in the folder is taken "
                                     "as written by a packing run%2")
                          .arg(mKey.problem(),
                               mKey.mend().isEmpty() ? QString() : QStringLiteral("; to mend the key, ") + mKey.mend());
    }
    try {
        // The missing folders of the path; each made here is removed again when the run does not finish.
        int error = 0;
        QString failedAt;
        mMadeFolders = MadeFolders::make(mPath, &error, &failedAt);
        if (error != 0)
            throw FileError(QStringLiteral("Failed to create folder: ") + reasonOf(error), failedAt, -1);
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
            mLock = lock;
            if (!holdsLock()) {
                ::close(lock);
                mLock = -1;
                if (attempt >= 100)
                    throw FileError(QStringLiteral("Failed to lock the folder"), mPath, -1);
            }
        }

        struct stat info
        {
        };
        if (::fstatat(mFolder, kTextures, &info, AT_SYMLINK_NOFOLLOW) == 0)
            openTextures();
        // A key made just now checks nothing an earlier key signed: said where the folder holds such state.
        if (mKey.isNew()
            && (::fstatat(mFolder, kJournalName, &info, AT_SYMLINK_NOFOLLOW) == 0
                || ::fstatat(mFolder, QFile::encodeName(OutputRecord::fileName()).constData(), &info,
                             AT_SYMLINK_NOFOLLOW)
                       == 0)) {
            mKeyWarning = QStringLiteral("The key that signs the output folder's own files, %1, was made by this run: "
                                         "nothing in the folder that a run signed with an earlier key is taken as "
                                         "written by a packing run; if that key is kept elsewhere, put it back at %1")
                              .arg(TerminalText::shownName(OutputKey::location()));
        }
        if (!mKeyWarning.isEmpty())
            mWarnings.append(mKeyWarning);
        recover();
        if (!holdsLock())
            throw FileError(QStringLiteral("Failed to lock the folder"), mPath, -1);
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
    if (!mKeep)
        mMadeTextures.removeEmpty();
    mMadeTextures.keep();
    if (mLock >= 0) {
        // Removed while still held: a run waiting for it finds the name gone and makes a new one. A
        // file put under the name meanwhile is not the run's to remove.
        if (holdsLock())
            ::unlinkat(mFolder, kLockName, 0);
        ::close(mLock);
        mLock = -1;
    }
    if (mFolder >= 0)
        ::close(mFolder);
    mFolder = -1;
    if (!mKeep)
        mMadeFolders.removeEmpty();
    mMadeFolders.keep();
}

bool OutputFolder::holdsLock() const
{
    struct stat held
    {
    };
    struct stat named
    {
    };
    return mLock >= 0 && ::fstat(mLock, &held) == 0 && ::fstatat(mFolder, kLockName, &named, AT_SYMLINK_NOFOLLOW) == 0
           && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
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

QString OutputFolder::stagingMarkName()
{
    return QString::fromLatin1(kMarkName);
}

QByteArray OutputFolder::markOf(const QByteArray& folderName) const
{
    return kMark + mKey.sign(kMarkPurpose, folderName) + '\n';
}

bool OutputFolder::isMarked(int folder, const QByteArray& folderName) const
{
    if (!mKey.isUsable())
        return false;
    const QByteArray expected = markOf(folderName);
    const int mark = ::openat(folder, kMarkName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (mark < 0)
        return false;
    // One byte more than the mark, to see that nothing follows it.
    QByteArray bytes(expected.size() + 1, '\0');
    const ssize_t n = ::read(mark, bytes.data(), size_t(bytes.size()));
    ::close(mark);
    return n == ssize_t(expected.size()) && bytes.left(expected.size()) == expected;
}

QString OutputFolder::filePath(const QString& name) const
{
    return mPath + QLatin1Char('/') + name;
}

int OutputFolder::folderOf(const QString& name, QByteArray* leaf) const
{
    const qsizetype slash = name.indexOf(QLatin1Char('/'));
    if (slash < 0) {
        if (!OutputJournal::isPlainComponent(name))
            return -1;
        *leaf = QFile::encodeName(name);
        return mFolder;
    }
    const QString rest = name.mid(slash + 1);
    if (name.left(slash) != QLatin1String(kTextures) || !OutputJournal::isPlainComponent(rest))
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
    if (!mMadeTextures.makeIn(mFolder, kTextures, filePath(texturesFolderName()), 0777))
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
    for (const QByteArray& name : FileTools::entriesAt(mTextures))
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
    // Written in the run's staging folder, so that a kill leaves no file of its own among the user's.
    int staging = -1;
    try {
        staging = stagingFolder();
    } catch (const FileError& error) {
        *reason = error.errorMessage();
        return false;
    }
    const char temporary[] = "w";
    ::unlinkat(staging, temporary, 0);
    const int file = ::openat(staging, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (file < 0) {
        *reason = reasonOf(errno);
        return false;
    }
    if (!OutputFiles::writeAll(file, bytes, reason)) {
        ::close(file);
        ::unlinkat(staging, temporary, 0);
        return false;
    }
    int error = ::fsync(file) != 0 ? errno : 0;
    if (::close(file) != 0 && error == 0)
        error = errno;
    if (error == 0)
        step("write");
    if (error == 0 && ::renameat(staging, temporary, folder, leaf.constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlinkat(staging, temporary, 0);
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
        const QByteArray name = newStagingName();
        if (::mkdirat(mFolder, name.constData(), 0700) != 0) {
            if (errno == EEXIST && attempt < 100)
                continue;
            throw FileError(QStringLiteral("Failed to write into the folder: ") + reasonOf(errno), mPath, -1);
        }
        step("mark");
        const int staging = ::openat(mFolder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int mark = staging < 0
                             ? -1
                             : ::openat(staging, kMarkName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        QString reason;
        if (mark < 0 || !OutputFiles::writeAll(mark, markOf(name), &reason)) {
            const int error = errno;
            if (mark >= 0) {
                ::close(mark);
                ::unlinkat(staging, kMarkName, 0);
            }
            if (staging >= 0)
                ::close(staging);
            ::unlinkat(mFolder, name.constData(), AT_REMOVEDIR);
            throw FileError(QStringLiteral("Failed to write into the folder: ")
                                + (reason.isEmpty() ? reasonOf(error) : reason),
                            mPath, -1);
        }
        ::close(mark);
        mStaging = staging;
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
    emptyRunFolder(mStaging);
    ::close(mStaging);
    mStaging = -1;
    // A kill here leaves the folder empty and unmarked: its name shows the next run that it is a run's.
    step("clean");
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

bool OutputFolder::holds(int folder, const QByteArray& leaf, const FileDigest& digest) const
{
    return digest.isKnown() && folder >= 0 && OutputFiles::digestAt(folder, leaf, digest) == digest;
}

FileDigest OutputFolder::digest(const QString& name, const FileDigest& expected) const
{
    QByteArray leaf;
    const int folder = folderOf(name, &leaf);
    return folder < 0 ? FileDigest() : OutputFiles::digestAt(folder, leaf, expected);
}

QStringList OutputFolder::takeWarnings()
{
    return std::exchange(mWarnings, {});
}

QString OutputFolder::leftInPlace(const QString& name, bool changed) const
{
    const QString shown = TerminalText::shownName(filePath(name));
    return changed ? QStringLiteral("%1 was left in place: it has changed since a packing run wrote it").arg(shown)
                   : QStringLiteral("%1 was left in place: nothing shows it is the file a packing run wrote there")
                         .arg(shown);
}

QString OutputFolder::keyFault() const
{
    if (!mKey.isUsable()) {
        return QStringLiteral("no key checks the folder's record (%1)%2")
            .arg(mKey.problem(), mKey.mend().isEmpty()
                                     ? QString()
                                     : QStringLiteral(". To mend the key, %1, then run again").arg(mKey.mend()));
    }
    if (mKey.isNew()) {
        return QStringLiteral("the key %1 was made by this run, so nothing signed with an earlier key checks out. If "
                              "that key is kept elsewhere, put it back at %1 and run again")
            .arg(TerminalText::shownName(OutputKey::location()));
    }
    return QString();
}

QByteArray OutputFolder::nameSignature(const QByteArray& letters) const
{
    const QByteArray hash = QByteArray::fromHex(mKey.sign(kNamePurpose, letters));
    QByteArray signature;
    for (int i = 0; i < 4 && i < hash.size(); ++i)
        signature.append(kLetters[quint8(hash.at(i)) % (sizeof(kLetters) - 1)]);
    return signature;
}

QByteArray OutputFolder::newStagingName() const
{
    const QByteArray letters = randomLetters(4);
    return ".vx-" + letters + (mKey.isUsable() ? nameSignature(letters) : randomLetters(4));
}

bool OutputFolder::isSignedName(const QByteArray& name) const
{
    return mKey.isUsable() && OutputJournal::isRunName(name) && name.mid(8) == nameSignature(name.mid(4, 4));
}

bool OutputFolder::noteDigests()
{
    bool noted = false;
    const auto note = [&](Placement& placement) {
        if (placement.digest.isKnown() || mStaging < 0)
            return;
        placement.digest = OutputFiles::digestAt(mStaging, QFile::encodeName(placement.staged));
        noted = placement.digest.isKnown() || noted;
    };
    for (Placement& placement : mPlan)
        note(placement);
    note(mCommit);
    return noted;
}

FileDigest OutputFolder::stagedDigest(const QString& stagedName) const
{
    if (stagedName == mCommit.staged)
        return mCommit.digest;
    const int index = mPlanIndex.value(stagedName, -1);
    return index < 0 ? FileDigest() : mPlan.at(index).digest;
}

void OutputFolder::writeJournal()
{
    OutputJournal journal;
    journal.staging = mStagingName;
    journal.makesTextures = mPlanMakesTextures;
    for (const Placement& placement : std::as_const(mPlan))
        journal.moves.append(placement);
    journal.commit = mCommit;
    journal.removals = mRemovals;
    QString reason;
    // writeFile syncs the journal before it names it; the folder is synced for the name.
    if (!writeFile(journalFileName(), journal.toBytes(mKey), &reason))
        throw FileError(QStringLiteral("Failed to write into the folder: ") + reason, mPath, -1);
    sync(mFolder);
}

bool OutputFolder::readJournal(const QByteArray& bytes)
{
    const std::optional<OutputJournal> journal = OutputJournal::read(bytes, mKey);
    if (!journal)
        return false;
    mStagingName = journal->staging;
    mPlanMakesTextures = journal->makesTextures;
    mPlanRecovered = true;
    for (const OutputJournal::Entry& entry : journal->moves) {
        Placement placement;
        static_cast<OutputJournal::Entry&>(placement) = entry;
        mPlan.append(placement);
    }
    static_cast<OutputJournal::Entry&>(mCommit) = journal->commit;
    mRemovals = journal->removals;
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

void OutputFolder::setJournalAside(const QByteArray& bytes)
{
    const QString why = OutputJournal::isSignedBy(bytes, mKey)
                            ? QStringLiteral("it names files that are not the outputs of a packing run, or not as a "
                                             "run wrote them")
                            : QStringLiteral("nothing shows that a packing run of this user wrote it");
    // The staging folder it names stays as it is: after a kill it may hold the only copies of the
    // earlier outputs the placement had replaced.
    QString staging;
    const QByteArray stagingName = OutputJournal::stagingNamed(bytes);
    struct stat info
    {
    };
    if (!stagingName.isEmpty() && ::fstatat(mFolder, stagingName.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISDIR(info.st_mode))
        staging = QStringLiteral("; the staging folder it names, %1, is left as it is: it may hold the earlier outputs "
                                 "that the interrupted run had moved aside")
                      .arg(TerminalText::shownName(filePath(QString::fromLatin1(stagingName))));
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const QByteArray aside = attempt == 1 ? QByteArray(kJournalAside)
                                              : kJournalAside + ("-" + QByteArray::number(attempt));
        if (moveToFreeName(mFolder, kJournalName, mFolder, aside.constData())) {
            sync(mFolder);
            mSetAsideNow.append(aside);
            mWarnings.append(QStringLiteral("%1 was not followed: %2; it is kept as %3%4")
                                 .arg(TerminalText::shownName(filePath(journalFileName())), why,
                                      TerminalText::shownName(filePath(QString::fromLatin1(aside))), staging));
            return;
        }
        if (errno != EEXIST)
            break;
    }
    mWarnings.append(QStringLiteral("%1 was not followed: %2%3")
                         .arg(TerminalText::shownName(filePath(journalFileName())), why, staging));
}

QList<QByteArray> OutputFolder::stagingOfJournalsSetAside()
{
    QList<QByteArray> staging;
    for (const QByteArray& name : FileTools::entriesAt(mFolder)) {
        const QByteArray number = name.mid(int(sizeof(kJournalAside)));
        const bool numbered = name.startsWith(QByteArray(kJournalAside) + '-') && !number.isEmpty()
                              && number.size() <= 3 && std::all_of(number.cbegin(), number.cend(), [](char c) {
                                     return c >= '0' && c <= '9';
                                 });
        if (name != kJournalAside && !numbered)
            continue;
        bool ok = false;
        const QByteArray bytes = readFile(QFile::decodeName(name), kMaxJournalSize, &ok);
        const QByteArray stagingName = ok ? OutputJournal::stagingNamed(bytes) : QByteArray();
        struct stat info
        {
        };
        if (stagingName.isEmpty() || !OutputJournal::isRunName(stagingName)
            || ::fstatat(mFolder, stagingName.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode))
            continue;
        staging.append(stagingName);
        // The run that set it aside said so already.
        if (!mSetAsideNow.contains(name)) {
            mWarnings.append(
                QStringLiteral("%1, a journal an interrupted run left and an earlier run set aside, and the "
                               "staging folder it names, %2, are still in the output folder: the staging "
                               "folder may hold the only copies of the earlier outputs that the "
                               "interrupted run had moved aside; look at them, then remove both")
                    .arg(TerminalText::shownName(filePath(QFile::decodeName(name))),
                         TerminalText::shownName(filePath(QFile::decodeName(stagingName)))));
        }
    }
    return staging;
}

void OutputFolder::beginPlacement(const QList<Move>& moves, const Move& commit, const QList<Removal>& removals)
{
    stagingFolder();
    mPlan.clear();
    mPlanIndex.clear();
    mPlanMakesTextures = mTextures < 0;
    mPlanRecovered = false;
    for (const Move& move : moves) {
        // Each file a move replaces has a name of its own in the staging folder while the run lasts.
        mPlanIndex.insert(move.staged, int(mPlan.size()));
        Placement placement;
        placement.staged = move.staged;
        placement.name = move.name;
        placement.backup = move.replace ? "b" + QByteArray::number(mPlan.size()) : QByteArray();
        placement.earlier = move.earlier;
        mPlan.append(placement);
    }
    mCommit = {};
    mCommit.staged = commit.staged;
    mCommit.name = commit.name;
    mRemovals = removals;
    noteDigests();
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
    if (!mPlan.at(index).digest.isKnown() && noteDigests()) {
        try {
            writeJournal();
        } catch (const FileError& error) {
            *reason = error.errorMessage();
            return false;
        }
    }
    const Placement& placement = mPlan.at(index);
    if (!placement.digest.isKnown()) {
        *reason = reasonOf(ENOENT);
        return false;
    }
    const QByteArray staged = QFile::encodeName(stagedName);
    struct stat info
    {
    };
    if (::fstatat(folder, leaf.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        // Only a plain file of an earlier run, as it wrote it, is replaced; it stays in the staging
        // folder until the run is complete.
        if (placement.backup.isEmpty() || !S_ISREG(info.st_mode) || !placement.earlier.isKnown()
            || !holds(folder, leaf, placement.earlier)) {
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
        if (!moveToFreeName(mStaging, staged.constData(), folder, leaf.constData())) {
            *reason = reasonOf(errno);
            return false;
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
    // The journal holds the staged commit file before it moves: a later run tells a committed
    // placement from one to roll back by what the commit's name holds.
    if (noteDigests()) {
        try {
            writeJournal();
        } catch (const FileError& error) {
            *reason = error.errorMessage();
            return false;
        }
    }
    if (!mCommit.digest.isKnown()) {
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
    for (const Removal& removal : std::as_const(mRemovals)) {
        step("remove");
        removeIfUnchanged(removal.name, removal.digest);
    }
    sync(mTextures);
    mPlan.clear();
    mPlanIndex.clear();
    mRemovals.clear();
    removeStagingFolder();
    removeJournal();
}

void OutputFolder::removeIfUnchanged(const QString& name, const FileDigest& digest)
{
    QByteArray leaf;
    const int folder = folderOf(name, &leaf);
    struct stat info
    {
    };
    if (folder < 0 || ::fstatat(folder, leaf.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return; // gone already
    if (holds(folder, leaf, digest))
        ::unlinkat(folder, leaf.constData(), 0);
    else
        mWarnings.append(leftInPlace(name, true));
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
    const bool taken = ::fstatat(folder, leaf.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    if (placement.backup.isEmpty()) {
        // A name the move added: the staged file goes again, anything else there stays.
        if (taken && holds(folder, leaf, placement.digest)) {
            step("undo");
            ::unlinkat(folder, leaf.constData(), 0);
        }
        return;
    }
    if (mStaging < 0 || ::fstatat(mStaging, placement.backup.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0
        || !S_ISREG(info.st_mode))
        return; // the move was not begun: the earlier file is where it was
    // The earlier file goes back only over the staged file, or onto the free name when the move had
    // set it aside; over anything else (the earlier file itself, when the hard link was made and the
    // move was not) never.
    if (!taken) {
        step("undo");
        moveToFreeName(mStaging, placement.backup.constData(), folder, leaf.constData());
    } else if (holds(folder, leaf, placement.digest)) {
        step("undo");
        ::renameat(mStaging, placement.backup.constData(), folder, leaf.constData());
    } else if (OutputFiles::digestAt(folder, leaf) != OutputFiles::digestAt(mStaging, placement.backup)) {
        mWarnings.append(leftInPlace(placement.name));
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
        // The folder this run made is removed as the one made, never one made meanwhile by another
        // process; a killed run's, known only by its journal, when it is empty.
        if (mPlanRecovered)
            ::unlinkat(mFolder, kTextures, AT_REMOVEDIR);
        mMadeTextures.removeEmpty();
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
            // Its earlier files are taken back only from a folder a run made: one that holds the mark.
            struct stat folder
            {
            };
            if (staging >= 0 && ::fstat(staging, &folder) == 0 && folder.st_uid == ::geteuid()
                && isMarked(staging, mStagingName))
                mStaging = staging;
            else if (staging >= 0)
                ::close(staging);
            QByteArray leaf;
            const int commitFolder = folderOf(mCommit.name, &leaf);
            // The commit move was made when the commit's name holds the file staged for it; then the
            // placement is finished, never undone. A move that a file system without hard links had
            // left half made (the earlier file aside, the name free) is completed.
            if (holds(commitFolder, leaf, mCommit.digest)) {
                for (const Placement& placement : std::as_const(mPlan)) {
                    QByteArray name;
                    const int target = folderOf(placement.name, &name);
                    if (target >= 0 && mStaging >= 0
                        && ::fstatat(target, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0
                        && holds(mStaging, QFile::encodeName(placement.staged), placement.digest)) {
                        step("undo");
                        moveToFreeName(mStaging, QFile::encodeName(placement.staged).constData(), target,
                                       name.constData());
                    }
                }
                finishCommit();
            } else {
                undoPlacements();
            }
            removeStagingFolder();
        } else {
            setJournalAside(bytes);
        }
        removeJournal();
    }
    mPlan.clear();
    mPlanIndex.clear();
    mCommit = {};
    mRemovals.clear();
    mStagingName.clear();

    const QList<QByteArray> keptStaging = stagingOfJournalsSetAside();
    // What killed runs left: their staging folders, known by the mark each holds from its start; not
    // one a journal set aside names, which may hold the only copies of earlier outputs.
    bool removed = false;
    for (const QByteArray& name : FileTools::entriesAt(mFolder)) {
        if (!OutputJournal::isRunName(name) || keptStaging.contains(name)
            || ::fstatat(mFolder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 || info.st_uid != ::geteuid()
            || !S_ISDIR(info.st_mode))
            continue;
        const int folder = ::openat(mFolder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0)
            continue;
        if (isMarked(folder, name)) {
            emptyRunFolder(folder);
            removed = ::unlinkat(mFolder, name.constData(), AT_REMOVEDIR) == 0 || removed;
        } else if (isSignedName(name)) {
            // Empty, unless the user put something there: rmdir removes nothing else.
            removed = ::unlinkat(mFolder, name.constData(), AT_REMOVEDIR) == 0 || removed;
        }
        ::close(folder);
    }
    if (removed)
        sync(mFolder);
}

} // namespace vx
