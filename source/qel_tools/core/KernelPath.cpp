#include "qel_tools/core/KernelPath.h"

#include "qel_tools/core/FileTools.h"
#include "qel_tools/core/TerminalText.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace vx {

namespace {

constexpr QLatin1String kUp("..");
// The links the kernel follows in one name before it gives up (ELOOP).
constexpr int kMaxLinks = 40;

QList<QByteArray> partsOf(const QByteArray& path)
{
    return path.split('/').toList();
}

QByteArray linkTarget(int folder, const QByteArray& name)
{
    QByteArray target(256, Qt::Uninitialized);
    for (;;) {
        const ssize_t used = ::readlinkat(folder, name.constData(), target.data(), size_t(target.size()));
        if (used < 0)
            return QByteArray();
        if (used < target.size())
            return target.left(used);
        target.resize(target.size() * 2);
    }
}

// A name walked step by step as the kernel walks it: each step opened from the folder before it (never a
// whole path, which the system takes only up to kMaxBytes), a link's target read as bytes and walked from
// the link's folder, ".." taken from where the steps before it lead. Beside the steps as the file system
// reaches them it keeps the name as written with its ".." resolved: after a folder by text, after a link
// from where the link leads. Past a step that is not there, and past a refused one, it goes on by text.
class Walk
{
public:
    explicit Walk(const QByteArray& path);
    ~Walk() { close(); }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    // The first step the kernel refuses: its errno and the part of the name up to it; 0 where it takes all.
    int error = 0;
    QByteArray refusedAt;
    // The name with its ".." resolved, each link before a ".." replaced by where it leads.
    QByteArray named() const;
    // Every link resolved; what is not there yet is taken as folders to be made.
    QByteArray reached() const;

private:
    struct Step
    {
        QByteArray name;
        bool link = false;
    };

    void close();
    void lose();
    void toRoot();
    void up();
    bool isLink(const QByteArray& name) const;
    int into(const QByteArray& name);
    int follow(const QByteArray& target);
    void refuse(int cause, const QByteArray& at);

    bool mAbsolute = false;
    QList<Step> mKept;
    QList<QByteArray> mParts; // where the steps lead, from the root
    bool mKnown = true;       // mParts names that place (not so below a current folder that cannot be named)
    int mFd = -1;             // that place, opened; -1 where it is not there (or no longer followed)
    bool mFolder = true;
    int mLinks = 0;
};

Walk::Walk(const QByteArray& path)
    : mAbsolute(path.startsWith('/'))
{
    if (path.size() > KernelPath::kMaxBytes)
        refuse(ENAMETOOLONG, path);
    if (mAbsolute) {
        toRoot();
    } else {
        const std::unique_ptr<char, decltype(&std::free)> current(::getcwd(nullptr, 0), &std::free);
        mKnown = current != nullptr;
        if (current)
            mParts = partsOf(QByteArray(current.get()));
        mParts.removeAll(QByteArray());
        if (error == 0)
            mFd = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    QList<QByteArray> parts = partsOf(path);
    // A name that ends in "/" names a folder, as one that ends in "/." does.
    if (path.endsWith('/'))
        parts.append(QByteArrayLiteral("."));
    QByteArray given = mAbsolute ? QByteArrayLiteral("/") : QByteArray();
    QByteArray before;
    for (const QByteArray& part : parts) {
        if (part.isEmpty())
            continue;
        before = given;
        given += (given.isEmpty() || given.endsWith('/') ? QByteArray() : QByteArrayLiteral("/")) + part;
        if (mFd >= 0 && !mFolder)
            refuse(ENOTDIR, before);
        if (part == ".")
            continue;
        if (part == "..") {
            if (mFd < 0 && error == 0)
                refuse(ENOENT, before);
            const bool afterLink = !mKept.isEmpty() && mKept.constLast().link;
            up();
            if (mKept.isEmpty() || mKept.constLast().name == "..") {
                if (!mAbsolute)
                    mKept.append({part, false});
            } else if (afterLink && mFd >= 0 && mKnown) {
                mKept.clear();
                for (const QByteArray& name : std::as_const(mParts))
                    mKept.append({name, false});
                mAbsolute = true;
            } else {
                mKept.removeLast();
            }
            continue;
        }
        mKept.append({part, isLink(part)});
        const int cause = into(part);
        if (cause != 0)
            refuse(cause, given);
    }
}

void Walk::close()
{
    if (mFd >= 0)
        ::close(mFd);
    mFd = -1;
}

void Walk::lose()
{
    close();
    mFolder = true;
}

void Walk::toRoot()
{
    close();
    mParts.clear();
    mKnown = true;
    if (error == 0)
        mFd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    mFolder = true;
}

void Walk::up()
{
    if (mFd < 0) {
        if (!mParts.isEmpty())
            mParts.removeLast();
        return;
    }
    if (mParts.isEmpty() && mKnown)
        return; // the root's ".." is the root
    const int parent = ::openat(mFd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    close();
    mFd = parent;
    if (!mParts.isEmpty())
        mParts.removeLast();
}

bool Walk::isLink(const QByteArray& name) const
{
    struct stat info
    {
    };
    return mFd >= 0 && ::fstatat(mFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

int Walk::into(const QByteArray& name)
{
    if (mFd < 0) {
        mParts.append(name);
        return 0;
    }
    struct stat info
    {
    };
    if (::fstatat(mFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        const int cause = errno;
        lose();
        mParts.append(name);
        return cause == ENOENT ? 0 : cause;
    }
    if (S_ISLNK(info.st_mode)) {
        if (++mLinks > kMaxLinks)
            return ELOOP;
        const QByteArray target = linkTarget(mFd, name);
        if (target.isEmpty())
            return ENOENT;
        return follow(target);
    }
    const int next = ::openat(mFd, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0)
        return errno;
    close();
    mFd = next;
    mParts.append(name);
    mFolder = S_ISDIR(info.st_mode);
    return 0;
}

int Walk::follow(const QByteArray& target)
{
    if (target.startsWith('/'))
        toRoot();
    QList<QByteArray> parts = partsOf(target);
    if (target.endsWith('/'))
        parts.append(QByteArrayLiteral("."));
    for (const QByteArray& part : parts) {
        if (part.isEmpty())
            continue;
        if (mFd >= 0 && !mFolder)
            return ENOTDIR;
        if (part == ".")
            continue;
        if (part == "..") {
            if (mFd < 0)
                return ENOENT;
            up();
            continue;
        }
        const int cause = into(part);
        if (cause != 0)
            return cause;
    }
    return 0;
}

void Walk::refuse(int cause, const QByteArray& at)
{
    if (error == 0) {
        error = cause;
        refusedAt = at;
    }
    lose();
}

QByteArray Walk::named() const
{
    QByteArrayList names;
    for (const Step& step : mKept)
        names.append(step.name);
    const QByteArray joinedNames = names.join('/');
    if (mAbsolute)
        return '/' + joinedNames;
    return joinedNames.isEmpty() ? QByteArrayLiteral(".") : joinedNames;
}

QByteArray Walk::reached() const
{
    const QByteArray joinedParts = QByteArrayList(mParts).join('/');
    return mKnown ? '/' + joinedParts : joinedParts;
}

// Bytes as text for comparing names: a byte that is not UTF-8 is held as a lone surrogate (U+DC80 to U+DCFF),
// which no name decoded from UTF-8 holds, so that two folders whose names differ there stay two names.
QString comparable(const QByteArray& name)
{
    if (FileTools::isUtf8(name))
        return QString::fromUtf8(name);
    QString text;
    for (qsizetype at = 0; at < name.size();) {
        qsizetype length = 1;
        while (length <= 4 && !FileTools::isUtf8(name.mid(at, length)))
            ++length;
        if (length <= 4) {
            text += QString::fromUtf8(name.mid(at, length));
            at += length;
        } else {
            text += QChar(ushort(0xDC00 + uchar(name.at(at))));
            ++at;
        }
    }
    return text;
}

// How many ".." a relative name starts with.
int climbsOf(const QString& relative)
{
    int count = 0;
    for (const QString& part : relative.split(QLatin1Char('/'))) {
        if (part != kUp)
            break;
        ++count;
    }
    return count;
}

} // namespace

QString KernelPath::tidy(const QString& path)
{
    if (path.isEmpty())
        return path;
    const bool absolute = path.startsWith(QLatin1Char('/'));
    QStringList kept;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == kUp && absolute && kept.isEmpty())
            continue; // the root's ".." is the root
        kept.append(part);
    }
    if (absolute)
        return QLatin1Char('/') + kept.join(QLatin1Char('/'));
    return kept.isEmpty() ? QStringLiteral(".") : kept.join(QLatin1Char('/'));
}

QString KernelPath::joined(const QString& folder, const QString& name)
{
    if (folder.isEmpty() || name.startsWith(QLatin1Char('/')))
        return tidy(name);
    return tidy(folder + QLatin1Char('/') + name);
}

QString KernelPath::absolute(const QString& path)
{
    return joined(QDir::currentPath(), path);
}

QString KernelPath::folderOf(const QString& path)
{
    const QString whole = tidy(path);
    if (whole == kUp || whole.endsWith(QLatin1String("/..")))
        return whole + QLatin1String("/..");
    const qsizetype slash = whole.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : whole.left(slash);
}

QString KernelPath::resolved(const QString& path)
{
    const QString whole = tidy(path);
    // Without "..", and without a last "/" or "." that asks for a folder, the tidied name is the same name.
    if (!whole.split(QLatin1Char('/')).contains(kUp) && !path.endsWith(QLatin1Char('/'))
        && !path.endsWith(QLatin1String("/.")))
        return whole;
    const Walk walk(QFile::encodeName(path));
    // Where the kernel refuses a step, the name stays as given, so that opening it fails with that cause.
    if (walk.error != 0)
        return path;
    // Bytes that are not UTF-8 have no text of their own (decoded, they name another folder), and a name
    // longer than the system takes opens nothing: the name as given opens the same file.
    const QByteArray named = walk.named();
    if (!FileTools::isUtf8(named) || named.size() > kMaxBytes)
        return whole;
    return QString::fromUtf8(named);
}

QString KernelPath::physical(const QString& path)
{
    return comparable(Walk(QFile::encodeName(path)).reached());
}

QString KernelPath::relative(const QString& folder, const QString& path)
{
    const QString from = resolved(folder);
    const QString to = resolved(path);
    const QStringList toParts = to.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!toParts.contains(kUp) && !from.split(QLatin1Char('/')).contains(kUp)) {
        const QString lexical = QDir(from).relativeFilePath(to);
        const int climbs = climbsOf(lexical);
        if (climbs == 0)
            return lexical;
        // The name holds where the steps up from the folder's links reach the folder the text names.
        QString climbed = from;
        QString common = from;
        for (int i = 0; i < climbs; ++i) {
            climbed += QLatin1String("/..");
            common = folderOf(common);
        }
        if (physical(climbed) == physical(common))
            return lexical;
    }
    // The steps up are taken from where the folder's links lead; the steps down keep the names of `path`,
    // its links too (a name that holds where the tree moves), from the deepest of its folders they reach.
    QString start = physical(from);
    if (!start.endsWith(QLatin1Char('/')))
        start += QLatin1Char('/');
    for (qsizetype kept = toParts.size(); kept >= 0; --kept) {
        QString reached = physical(QLatin1Char('/') + toParts.mid(0, kept).join(QLatin1Char('/')));
        if (!reached.endsWith(QLatin1Char('/')))
            reached += QLatin1Char('/');
        if (!start.startsWith(reached))
            continue;
        QStringList name(start.mid(reached.size()).count(QLatin1Char('/')), kUp);
        name += toParts.mid(kept);
        return name.isEmpty() ? QStringLiteral(".") : name.join(QLatin1Char('/'));
    }
    return to; // not reached: the root is where every path starts
}

QString KernelPath::whyRefused(const QString& path)
{
    const Walk walk(QFile::encodeName(path));
    const QString at = TerminalText::shownName(QFile::decodeName(walk.refusedAt));
    switch (walk.error) {
    case 0:
        return QString();
    case ENOENT:
        return QStringLiteral("File not found: the path goes on after %1, which is not there").arg(at);
    case ENOTDIR:
        return QStringLiteral("Not a folder: the path goes on after %1, which is not a folder").arg(at);
    case ELOOP:
        return QStringLiteral("Too many links: %1 leads through more than %2 links")
            .arg(at, QString::number(kMaxLinks));
    case ENAMETOOLONG: {
        const QString tooLong = whyTooLong(path);
        return tooLong.isEmpty() ? QStringLiteral("File name too long: %1").arg(at) : tooLong;
    }
    default:
        return QStringLiteral("%1: %2").arg(QString::fromLocal8Bit(std::strerror(walk.error)), at);
    }
}

QString KernelPath::whyTooLong(const QString& path)
{
    const QByteArray bytes = QFile::encodeName(path);
    if (bytes.size() > kMaxBytes) {
        return QStringLiteral("File name too long: the whole path takes %1 bytes, and the system takes at most %2")
            .arg(QString::number(bytes.size()), QString::number(kMaxBytes));
    }
    for (const QByteArray& name : bytes.split('/')) {
        if (name.size() > NAME_MAX) {
            return QStringLiteral("File name too long: a name in it takes %1 bytes, and a folder holds names of "
                                  "at most %2")
                .arg(QString::number(name.size()), QString::number(NAME_MAX));
        }
    }
    return QString();
}

} // namespace vx
