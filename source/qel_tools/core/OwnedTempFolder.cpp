#include "qel_tools/core/OwnedTempFolder.h"

#include "qel_tools/core/FileTools.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx {

namespace {

// Deeper than anything the program makes; a planted tree deeper still is left where it passes this.
constexpr int kMaxDepth = 16;

int openFolderAt(int parent, const char* name)
{
    return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// What the system tells of an entry (of the folder itself for an empty name), never through a link;
// false when it cannot be read.
bool inspect(int folder, const char* name, struct statx* info)
{
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (*name ? 0 : AT_EMPTY_PATH);
    return ::statx(folder, name, flags, STATX_TYPE | STATX_MODE | STATX_UID | STATX_INO | STATX_SIZE | STATX_MNT_ID,
                   info)
           == 0;
}

// True when an entry is on the mount of its folder. A bind mount of a folder of the same file system
// has the same device: the mount id and the mark of a mount's root tell it apart (Linux 5.8 on; before,
// only the device is compared).
bool onSameMount(const struct statx& folder, const struct statx& entry)
{
    if (folder.stx_dev_major != entry.stx_dev_major || folder.stx_dev_minor != entry.stx_dev_minor)
        return false;
    if ((entry.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (entry.stx_attributes & STATX_ATTR_MOUNT_ROOT))
        return false;
    return !(folder.stx_mask & STATX_MNT_ID) || !(entry.stx_mask & STATX_MNT_ID)
           || folder.stx_mnt_id == entry.stx_mnt_id;
}

// Removes the plain files and the folders below `folder` (of which `place` tells the device and mount),
// never through a link or into another mount and leaving anything else, with every folder that then
// holds nothing; the entry named `last` in `folder` itself goes only once everything else there has, and
// only with `removeLast`. True when `folder` is empty after it, but for `last` where it stays.
bool removeContents(int folder, const struct statx& place, qint64* bytes, int depth, const char* last = nullptr,
                    bool removeLast = true)
{
    bool empty = true;
    for (const QByteArray& name : FileTools::entriesAt(folder)) {
        if (last && name == last)
            continue;
        struct statx entry
        {
        };
        if (!inspect(folder, name.constData(), &entry) || !onSameMount(place, entry)) {
            empty = false;
        } else if (S_ISREG(entry.stx_mode)) {
            if (::unlinkat(folder, name.constData(), 0) == 0)
                *bytes += qint64(entry.stx_size);
            else
                empty = false;
        } else if (S_ISDIR(entry.stx_mode) && depth < kMaxDepth) {
            const int child = openFolderAt(folder, name.constData());
            struct statx opened
            {
            };
            // The folder opened is the one inspected, on the same mount: nothing was mounted over it since.
            const bool same = child >= 0 && inspect(child, "", &opened) && opened.stx_ino == entry.stx_ino
                              && onSameMount(place, opened);
            const bool childEmpty = same && removeContents(child, place, bytes, depth + 1);
            if (child >= 0)
                ::close(child);
            if (!childEmpty || ::unlinkat(folder, name.constData(), AT_REMOVEDIR) != 0)
                empty = false;
        } else {
            empty = false;
        }
    }
    if (empty && last && removeLast) {
        struct stat mark
        {
        };
        if (::fstatat(folder, last, &mark, AT_SYMLINK_NOFOLLOW) == 0 && ::unlinkat(folder, last, 0) != 0)
            empty = false;
    }
    return empty;
}

// "<prefix>-" and six random letters or digits, as mkdtemp makes them.
QByteArray randomName(const QByteArray& prefix)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name = prefix + '-';
    for (int i = 0; i < 6; ++i)
        name += letters[QRandomGenerator::global()->bounded(int(sizeof(letters) - 1))];
    return name;
}

// Renames the folder `from` (a path, or a name in the folder open as `at`) to a random name
// "<prefix>-XXXXXX" that nothing has, in the folder `base` (a path; empty for the one open as `at`); the
// new path or name, empty when it could not be renamed.
QByteArray renameToFreeName(int at, const QByteArray& from, const QByteArray& base, const QByteArray& prefix)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray to = base.isEmpty() ? randomName(prefix) : base + '/' + randomName(prefix);
        if (::renameat2(at, from.constData(), at, to.constData(), RENAME_NOREPLACE) == 0)
            return to;
        if (errno == EEXIST)
            continue;
        if (errno != EINVAL)
            return {};
        // A file system that cannot refuse to replace: an empty folder of that name would be replaced.
        struct stat taken
        {
        };
        if (::fstatat(at, to.constData(), &taken, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        return ::renameat(at, from.constData(), at, to.constData()) == 0 ? to : QByteArray();
    }
    return {};
}

OwnedTempFolder::StepHook gStepHook = nullptr;

} // namespace

OwnedTempFolder::OwnedTempFolder(const QString& base, const QString& prefix)
{
    const QByteArray encodedBase = QFile::encodeName(base);
    const QByteArray pattern = encodedBase + "/." + QFile::encodeName(prefix) + "-XXXXXX";
    const auto fail = [this](const QByteArray& path, int error) {
        mFailure = QStringLiteral("%1: %2").arg(QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(error)));
    };
    // A new folder when another process's start took the lock of the one made to remove it, or removed
    // it (see the class's comment).
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray name = pattern;
        if (!::mkdtemp(name.data())) {
            fail(pattern, errno);
            return;
        }
        const int descriptor = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (descriptor < 0 && errno == ENOENT)
            continue;
        if (descriptor < 0) {
            fail(name, errno);
            ::rmdir(name.constData());
            return;
        }
        const bool locked = ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
        if (!locked && errno == EWOULDBLOCK) {
            ::close(descriptor);
            continue;
        }
        // Without locks on this file system the folder is this process's all the same, without a mark.
        // With them, the lock first, the mark after it: a folder with the mark is locked while its
        // process lives.
        if (locked) {
            const int mark = ::openat(descriptor, kMarkName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                      0600);
            if (mark < 0) {
                const int error = errno;
                ::close(descriptor);
                if (error == ENOENT)
                    continue;
                fail(name, error);
                ::rmdir(name.constData());
                return;
            }
            ::close(mark);
        }
        // Into place under its name; where that fails it works as well under the name it was made with.
        const QByteArray placed = renameToFreeName(AT_FDCWD, name, encodedBase, QFile::encodeName(prefix));
        mDescriptor = descriptor;
        mPath = QFile::decodeName(placed.isEmpty() ? name : placed);
        return;
    }
    fail(pattern, EWOULDBLOCK);
}

void OwnedTempFolder::setStepHook(StepHook hook)
{
    gStepHook = hook;
}

OwnedTempFolder::~OwnedTempFolder()
{
    remove();
}

void OwnedTempFolder::remove()
{
    if (mDescriptor < 0)
        return;
    struct statx own
    {
    };
    qint64 bytes = 0;
    // Out of its place first, under a hidden name: a kill before the folder is gone leaves it where a
    // later start removes it, empty or not.
    QByteArray path = QFile::encodeName(mPath);
    const QString base = QFileInfo(mPath).path();
    const QString name = QFileInfo(mPath).fileName();
    if (!name.startsWith(QLatin1Char('.'))) {
        const QByteArray hidden = renameToFreeName(AT_FDCWD, path, QFile::encodeName(base),
                                                   "." + QFile::encodeName(name.left(name.size() - 7)));
        if (!hidden.isEmpty())
            path = hidden;
    }
    if (inspect(mDescriptor, "", &own) && removeContents(mDescriptor, own, &bytes, 0, kMarkName))
        ::rmdir(path.constData());
    ::close(mDescriptor);
    mDescriptor = -1;
    mPath.clear();
}

OwnedTempFolder::Removed OwnedTempFolder::removeEnded(const QString& base, const QString& prefix)
{
    Removed removed;
    const int folder = ::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct statx place
    {
    };
    if (folder < 0 || !inspect(folder, "", &place)) {
        if (folder >= 0)
            ::close(folder);
        return removed;
    }
    // mkdtemp's six letters and digits after the prefix, or after "." and the prefix.
    static const QRegularExpression suffix(QStringLiteral("^-[A-Za-z0-9]{6}$"));
    for (const QByteArray& name : FileTools::entriesAt(folder)) {
        const QString decoded = QFile::decodeName(name);
        const bool hidden = decoded.startsWith(QLatin1Char('.'));
        const QStringView visible = QStringView(decoded).mid(hidden ? 1 : 0);
        if (!visible.startsWith(prefix) || !suffix.match(visible.mid(prefix.size())).hasMatch())
            continue;
        struct statx named
        {
        };
        // Not a folder mounted over the name either.
        if (!inspect(folder, name.constData(), &named) || !S_ISDIR(named.stx_mode) || named.stx_uid != ::geteuid()
            || !onSameMount(place, named))
            continue;
        const int candidate = openFolderAt(folder, name.constData());
        if (candidate < 0)
            continue;
        struct statx opened
        {
        };
        struct stat mark
        {
        };
        const bool same = inspect(candidate, "", &opened) && onSameMount(named, opened)
                          && opened.stx_ino == named.stx_ino && opened.stx_uid == ::geteuid();
        // The lock is taken only where a mark shows that its owner took it before writing the mark, or
        // where a folder under a hidden name holds nothing (see the class's comment).
        const bool marked = same && ::fstatat(candidate, kMarkName, &mark, AT_SYMLINK_NOFOLLOW) == 0
                            && S_ISREG(mark.st_mode) && mark.st_uid == ::geteuid();
        if (!(marked || (same && hidden && FileTools::entriesAt(candidate).isEmpty()))
            || ::flock(candidate, LOCK_EX | LOCK_NB) != 0) {
            ::close(candidate);
            continue;
        }
        // Everything but the mark first; then, before the mark goes, the folder goes under a hidden name,
        // as its owner's does: a kill between the removal of the mark and of the folder leaves an empty
        // folder that the next start still knows for this kind. A folder that keeps anything (a link, a
        // mount) stays under its name, with its mark.
        if (!(marked ? removeContents(candidate, opened, &removed.bytes, 0, kMarkName, false)
                     : FileTools::entriesAt(candidate).isEmpty())) {
            ::close(candidate);
            continue;
        }
        QByteArray current = name;
        if (!hidden) {
            const QByteArray moved = renameToFreeName(folder, name, {}, '.' + QFile::encodeName(prefix));
            if (!moved.isEmpty())
                current = moved;
        }
        if (!marked || ::unlinkat(candidate, kMarkName, 0) == 0 || errno == ENOENT) {
            if (gStepHook)
                gStepHook("remove ended folder");
            if (::unlinkat(folder, current.constData(), AT_REMOVEDIR) == 0)
                ++removed.folders;
        }
        ::close(candidate);
    }
    ::close(folder);
    return removed;
}

} // namespace vx
