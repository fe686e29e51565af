#include "qel_tools/core/OwnedTempFolder.h"

#include "qel_tools/core/FileTools.h"

#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstdlib>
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

// Removes the plain files and the folders below `folder` (on the device `device`), never through a
// link and leaving anything else, with every folder that then holds nothing; the entry named `last`
// in `folder` itself goes only once everything else there has. True when `folder` is empty after it.
bool removeContents(int folder, dev_t device, qint64* bytes, int depth, const char* last = nullptr)
{
    bool empty = true;
    for (const QByteArray& name : FileTools::entriesAt(folder)) {
        if (last && name == last)
            continue;
        struct stat entry
        {
        };
        if (::fstatat(folder, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0 || entry.st_dev != device) {
            empty = false;
        } else if (S_ISREG(entry.st_mode)) {
            if (::unlinkat(folder, name.constData(), 0) == 0)
                *bytes += entry.st_size;
            else
                empty = false;
        } else if (S_ISDIR(entry.st_mode) && depth < kMaxDepth) {
            const int child = openFolderAt(folder, name.constData());
            const bool childEmpty = child >= 0 && removeContents(child, device, bytes, depth + 1);
            if (child >= 0)
                ::close(child);
            if (!childEmpty || ::unlinkat(folder, name.constData(), AT_REMOVEDIR) != 0)
                empty = false;
        } else {
            empty = false;
        }
    }
    if (empty && last) {
        struct stat mark
        {
        };
        if (::fstatat(folder, last, &mark, AT_SYMLINK_NOFOLLOW) == 0 && ::unlinkat(folder, last, 0) != 0)
            empty = false;
    }
    return empty;
}

} // namespace

OwnedTempFolder::OwnedTempFolder(const QString& base, const QString& prefix)
{
    QByteArray name = QFile::encodeName(base + QLatin1Char('/') + prefix + QStringLiteral("-XXXXXX"));
    if (!::mkdtemp(name.data()))
        return;
    const int descriptor = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // The lock first, the mark after it: a folder with the mark is locked while its process lives.
    const int mark = descriptor >= 0 && ::flock(descriptor, LOCK_EX | LOCK_NB) == 0
                         ? ::openat(descriptor, kMarkName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)
                         : -1;
    if (mark < 0) {
        if (descriptor >= 0)
            ::close(descriptor);
        ::rmdir(name.constData());
        return;
    }
    ::close(mark);
    mDescriptor = descriptor;
    mPath = QFile::decodeName(name);
}

OwnedTempFolder::~OwnedTempFolder()
{
    remove();
}

void OwnedTempFolder::remove()
{
    if (mDescriptor < 0)
        return;
    struct stat own
    {
    };
    qint64 bytes = 0;
    if (::fstat(mDescriptor, &own) == 0 && removeContents(mDescriptor, own.st_dev, &bytes, 0, kMarkName))
        ::rmdir(QFile::encodeName(mPath).constData());
    ::close(mDescriptor);
    mDescriptor = -1;
    mPath.clear();
}

OwnedTempFolder::Removed OwnedTempFolder::removeEnded(const QString& base, const QString& prefix)
{
    Removed removed;
    const int folder = ::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return removed;
    // mkdtemp's six letters and digits after the prefix.
    static const QRegularExpression suffix(QStringLiteral("^-[A-Za-z0-9]{6}$"));
    for (const QByteArray& name : FileTools::entriesAt(folder)) {
        const QString decoded = QFile::decodeName(name);
        if (!decoded.startsWith(prefix) || !suffix.match(QStringView(decoded).mid(prefix.size())).hasMatch())
            continue;
        struct stat named
        {
        };
        if (::fstatat(folder, name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(named.st_mode)
            || named.st_uid != ::geteuid())
            continue;
        const int candidate = openFolderAt(folder, name.constData());
        if (candidate < 0)
            continue;
        struct stat opened
        {
        };
        struct stat mark
        {
        };
        // The lock is taken only where a mark shows that its owner took it before writing the mark.
        const bool ended = ::fstat(candidate, &opened) == 0 && opened.st_dev == named.st_dev
                           && opened.st_ino == named.st_ino && opened.st_uid == ::geteuid()
                           && ::fstatat(candidate, kMarkName, &mark, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(mark.st_mode)
                           && mark.st_uid == ::geteuid() && ::flock(candidate, LOCK_EX | LOCK_NB) == 0;
        if (ended && removeContents(candidate, opened.st_dev, &removed.bytes, 0, kMarkName)
            && ::unlinkat(folder, name.constData(), AT_REMOVEDIR) == 0)
            ++removed.folders;
        ::close(candidate);
    }
    ::close(folder);
    return removed;
}

} // namespace vx
