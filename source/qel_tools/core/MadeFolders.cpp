#include "qel_tools/core/MadeFolders.h"

#include "qel_tools/core/KernelPath.h"
#include "qel_tools/core/TerminalText.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx {

namespace {

MadeFolders::StepHook gStepHook = nullptr;

void step(const char* name, const QString& folder)
{
    if (gStepHook)
        gStepHook(name, folder);
}

QByteArray lastName(const QString& path)
{
    return QFile::encodeName(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
}

} // namespace

MadeFolders::~MadeFolders()
{
    close();
}

MadeFolders::MadeFolders(MadeFolders&& other) noexcept
    : mFolders(std::exchange(other.mFolders, {}))
{
}

MadeFolders& MadeFolders::operator=(MadeFolders&& other) noexcept
{
    if (this != &other) {
        close();
        mFolders = std::exchange(other.mFolders, {});
    }
    return *this;
}

MadeFolders MadeFolders::make(const QString& folder, int* error, QString* failedAt)
{
    MadeFolders made;
    *error = 0;
    const QStringList steps = KernelPath::foldersToMake(folder);
    if (steps.isEmpty())
        return made;
    // The folder that is there is opened as the kernel takes its name, the links on the way followed:
    // they are the user's choice. Below it each step is reached from the one before, never by a name
    // from the top again, so a link re-pointed meanwhile leads nothing astray.
    const QString top = KernelPath::folderOf(steps.constFirst());
    int parent = ::open(QFile::encodeName(top).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) {
        *error = errno;
        *failedAt = top;
        return made;
    }
    for (const QString& path : steps) {
        const QByteArray name = lastName(path);
        step("make", path);
        const bool madeHere = ::mkdirat(parent, name.constData(), 0777) == 0;
        // A folder made meanwhile by another process is used, as `mkdir -p` uses it, and is not ours.
        int next = -1;
        if (madeHere || errno == EEXIST) {
            // The folder made here is entered only as itself; one that was there is followed as any step
            // of a path is (a file there, or a link leading nowhere, fails with its cause).
            next = ::openat(parent, name.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC | (madeHere ? O_NOFOLLOW : 0));
        }
        if (next < 0) {
            *error = errno;
            *failedAt = path;
            ::close(parent);
            // A call that fails leaves none of its folders behind.
            made.removeEmpty();
            return made;
        }
        if (madeHere)
            made.add(parent, name, next, path);
        ::close(parent);
        parent = next;
    }
    ::close(parent);
    return made;
}

QString MadeFolders::whyNotMade(int error, const QString& failedAt)
{
    return QStringLiteral("%1 (making the folder %2)")
        .arg(QString::fromLocal8Bit(std::strerror(error)), TerminalText::shownName(failedAt));
}

bool MadeFolders::makeIn(int parent, const QByteArray& name, const QString& path, mode_t mode)
{
    step("make", path);
    if (::mkdirat(parent, name.constData(), mode) != 0)
        return errno == EEXIST;
    const int folder = ::openat(parent, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder >= 0) {
        add(parent, name, folder, path);
        ::close(folder);
    }
    return true;
}

void MadeFolders::add(int parent, const QByteArray& name, int folder, const QString& path)
{
    struct stat info
    {
    };
    if (::fstat(folder, &info) != 0)
        return;
    const int held = ::fcntl(parent, F_DUPFD_CLOEXEC, 0);
    if (held < 0)
        return;
    mFolders.append({held, name, info.st_dev, info.st_ino, path});
}

void MadeFolders::removeEmpty()
{
    for (auto it = mFolders.crbegin(); it != mFolders.crend(); ++it) {
        step("remove", it->path);
        struct stat info
        {
        };
        if (::fstatat(it->parent, it->name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode)
            && info.st_dev == it->device && info.st_ino == it->inode)
            ::unlinkat(it->parent, it->name.constData(), AT_REMOVEDIR); // only when empty
    }
    close();
}

void MadeFolders::keep()
{
    close();
}

void MadeFolders::close()
{
    for (const Made& made : std::as_const(mFolders))
        ::close(made.parent);
    mFolders.clear();
}

void MadeFolders::setStepHook(StepHook hook)
{
    gStepHook = hook;
}

} // namespace vx
