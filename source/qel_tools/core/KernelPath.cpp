#include "qel_tools/core/KernelPath.h"

#include "qel_tools/core/FileTools.h"
#include "qel_tools/core/TerminalText.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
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

// A folder or file that is there, by its device and inode, and the names below it still to be made.
struct Place
{
    dev_t device = 0;
    ino_t inode = 0;
    QList<QByteArray> below;

    bool operator==(const Place& other) const
    {
        return device == other.device && inode == other.inode && below == other.below;
    }
};

// A name walked step by step as the kernel walks it: each step opened from the folder before it (never a
// whole path, which the system takes only up to kMaxBytes), a link's target read as bytes and walked from
// the link's folder, ".." taken from where the steps before it lead. Beside the steps as the file system
// reaches them it keeps the name as written with its ".." resolved: after a folder by text, after a link
// from where the link leads. Past a step that is not there, and past a refused one, it goes on by text; a
// refused step keeps its name among the places reached, so that the name stays apart from the one without it.
// The kernel follows at most kMaxLinks links in a name, so the few copies made at a link keep each walk
// linear in the name's length; a name longer than the system takes is walked by text alone.
class Walk
{
public:
    // `towards` (optional) is a place, as reached() gives its parts: after each step of `path` (and once
    // before the first), `stepped` is told the index of the next part of `path` split at "/" and how deep
    // the place reached lies where it holds that place (itself or a folder above it), else -1.
    explicit Walk(const QByteArray& path, const QList<QByteArray>* towards = nullptr,
                  const std::function<void(qsizetype next, qsizetype holding)>& stepped = {});
    ~Walk() { close(); }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    // The first step the walk cannot go: its errno and the part of the name up to it; 0 where it takes all.
    int error = 0;
    QByteArray refusedAt;
    // The name with its ".." resolved, each link before a ".." replaced by where it leads.
    QByteArray named() const;
    // Every link resolved; what is not there yet is taken as folders to be made.
    QByteArray reached() const;
    // The deepest place the steps reached that is there, by its device and inode, and the names walked below
    // it, as bytes: one place however the file system names it (a bind mount shows one folder under two
    // paths). Empty where the walk was refused.
    std::optional<Place> place() const;

private:
    struct Step
    {
        QByteArray name;
        bool link = false;
    };

    void close();
    void lose();
    void toRoot();
    int up();
    bool isLink(const QByteArray& name) const;
    int into(const QByteArray& name);
    int follow(const QByteArray& target);
    void refuse(int cause, const QByteArray& at);
    void push(const QByteArray& name);
    void pop();
    void setParts(QList<QByteArray> parts, qsizetype matched);
    qsizetype holding() const;

    bool mAbsolute = false;
    QList<Step> mKept;
    QList<QByteArray> mParts; // where the steps lead, from the root
    bool mKnown = true;       // mParts names that place (not so below a current folder that cannot be named)
    int mFd = -1;             // that place, opened; -1 where it is not there (or no longer followed)
    bool mFolder = true;
    int mLinks = 0;
    const QList<QByteArray>* mTowards = nullptr;
    qsizetype mMatched = 0; // how many of mParts lead along mTowards
    // The last place opened before the walk lost it, and how many of mParts name it (-1: not lost). A ".."
    // past a step that is not there is refused, so the parts below it never climb above that place.
    struct stat mLastThere
    {
    };
    qsizetype mThereDepth = -1;
};

Walk::Walk(const QByteArray& path, const QList<QByteArray>* towards,
           const std::function<void(qsizetype next, qsizetype holding)>& stepped)
    : mAbsolute(path.startsWith('/'))
    , mTowards(towards)
{
    if (path.size() > KernelPath::kMaxBytes)
        refuse(ENAMETOOLONG, path);
    if (mAbsolute) {
        toRoot();
    } else {
        const std::unique_ptr<char, decltype(&std::free)> current(::getcwd(nullptr, 0), &std::free);
        mKnown = current != nullptr;
        QList<QByteArray> parts;
        if (current)
            parts = partsOf(QByteArray(current.get()));
        parts.removeAll(QByteArray());
        setParts(std::move(parts), 0);
        if (error == 0)
            mFd = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    QList<QByteArray> parts = partsOf(path);
    // A name that ends in "/" names a folder, as one that ends in "/." does.
    if (path.endsWith('/'))
        parts.append(QByteArrayLiteral("."));
    if (stepped)
        stepped(0, holding());
    // The name up to the step being gone, as its length in `path` (a copy at every step would make the
    // walk of a long name quadratic).
    qsizetype given = mAbsolute ? 1 : 0;
    qsizetype offset = 0;
    for (qsizetype index = 0; index < parts.size(); ++index) {
        const QByteArray& part = parts.at(index);
        const qsizetype end = std::min(path.size(), offset + part.size());
        offset += part.size() + 1;
        if (part.isEmpty())
            continue;
        const qsizetype before = given;
        given = end;
        if (mFd >= 0 && !mFolder)
            refuse(ENOTDIR, path.left(before));
        if (part == "..") {
            if (mFd < 0 && error == 0)
                refuse(ENOENT, path.left(before));
            const bool afterLink = !mKept.isEmpty() && mKept.constLast().link;
            const int cause = up();
            if (cause != 0)
                refuse(cause, path.left(given));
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
        } else if (part != ".") {
            const bool link = isLink(part);
            mKept.append({part, link});
            // A link's walk may lead anywhere before it is refused; the place before it is kept for that.
            const QList<QByteArray> beforeParts = link ? mParts : QList<QByteArray>();
            const qsizetype beforeMatched = mMatched;
            const bool beforeKnown = mKnown;
            const int cause = into(part);
            if (cause != 0) {
                refuse(cause, path.left(given));
                if (link) {
                    mKnown = beforeKnown;
                    setParts(beforeParts, beforeMatched);
                    push(part);
                }
            }
        }
        if (stepped)
            stepped(index + 1, holding());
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
    if (mFd >= 0 && ::fstat(mFd, &mLastThere) == 0)
        mThereDepth = mParts.size();
    close();
    mFolder = true;
}

void Walk::toRoot()
{
    close();
    setParts({}, 0);
    mKnown = true;
    if (error == 0)
        mFd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    mFolder = true;
}

void Walk::push(const QByteArray& name)
{
    if (mTowards && mMatched == mParts.size() && mMatched < mTowards->size() && mTowards->at(mMatched) == name)
        ++mMatched;
    mParts.append(name);
}

void Walk::pop()
{
    if (mParts.isEmpty())
        return;
    mParts.removeLast();
    mMatched = std::min(mMatched, mParts.size());
}

void Walk::setParts(QList<QByteArray> parts, qsizetype matched)
{
    mParts = std::move(parts);
    mMatched = matched;
}

qsizetype Walk::holding() const
{
    return mTowards && mKnown && mMatched == mParts.size() ? mParts.size() : -1;
}

// Where the kernel refuses "..", a folder that may not be searched, its cause: the walk does not go on by
// text from there as if it had gone up.
int Walk::up()
{
    if (mFd < 0) {
        pop();
        return 0;
    }
    if (mParts.isEmpty() && mKnown)
        return 0; // the root's ".." is the root
    const int parent = ::openat(mFd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int cause = parent < 0 ? errno : 0;
    close();
    mFd = parent;
    if (cause != 0) {
        push(QByteArrayLiteral(".."));
        return cause;
    }
    pop();
    return 0;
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
        push(name);
        return 0;
    }
    struct stat info
    {
    };
    if (::fstatat(mFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        const int cause = errno;
        lose();
        push(name);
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
    if (next < 0) {
        const int cause = errno;
        lose();
        push(name);
        return cause;
    }
    close();
    mFd = next;
    push(name);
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
            const int cause = up();
            if (cause != 0)
                return cause;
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

std::optional<Place> Walk::place() const
{
    if (error != 0)
        return std::nullopt;
    if (mFd >= 0) {
        struct stat info
        {
        };
        if (::fstat(mFd, &info) != 0)
            return std::nullopt;
        return Place{info.st_dev, info.st_ino, {}};
    }
    if (mThereDepth < 0)
        return std::nullopt;
    return Place{mLastThere.st_dev, mLastThere.st_ino, mParts.mid(mThereDepth)};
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

// The kernel's answer for a name, asked first: the name is stat-ed as given, and a refusal is the kernel's
// with its errno. Where the kernel finds no file, the walk tells a missing last name (no refusal: a file
// or folder to be made) from a missing step with more after it.
struct Verdict
{
    int error = 0;
    QByteArray at;
};

Verdict verdictOf(const QByteArray& path, const Walk& walk)
{
    struct stat info
    {
    };
    if (::stat(path.constData(), &info) == 0)
        return {};
    const int cause = errno;
    if (cause == ENOENT)
        return {walk.error, walk.refusedAt};
    return {cause, walk.error == cause ? walk.refusedAt : path};
}

// Whether two names open the same file (device and inode); where neither is there yet, whether both are
// taken by the kernel up to their last name and, every link resolved, name the same place.
bool sameFile(const QByteArray& a, const QByteArray& b)
{
    struct stat first
    {
    };
    struct stat second
    {
    };
    const bool hasFirst = ::stat(a.constData(), &first) == 0;
    const int firstCause = errno;
    const bool hasSecond = ::stat(b.constData(), &second) == 0;
    const int secondCause = errno;
    if (hasFirst && hasSecond)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    if (hasFirst || hasSecond || firstCause != ENOENT || secondCause != ENOENT)
        return false;
    const Walk firstWalk(a);
    const Walk secondWalk(b);
    return firstWalk.error == 0 && secondWalk.error == 0 && firstWalk.reached() == secondWalk.reached();
}

QList<QByteArray> placeOf(const QByteArray& path)
{
    QList<QByteArray> parts = partsOf(Walk(path).reached());
    parts.removeAll(QByteArray());
    return parts;
}

// `path` (absolute) named from the folder whose place is `from`: steps up from there to the deepest place
// that a leading part of `path` reaches and that holds the folder, then the names of `path` after that
// part as they are written, links and ".." kept. Where a leading part ending in a link and one before it
// both hold the folder, the one nearer the folder wins: the link stays in the name (it is the user's, and
// the steps up stay within what moves with the folder).
QString climbedName(const QList<QByteArray>& from, const QByteArray& path)
{
    qsizetype nearest = -1;
    qsizetype next = 0;
    const Walk walk(path, &from, [&](qsizetype index, qsizetype holding) {
        if (holding >= 0 && holding >= nearest) {
            nearest = holding;
            next = index;
        }
    });
    if (nearest < 0)
        return QString();
    QByteArrayList names(from.size() - nearest, QByteArrayLiteral(".."));
    const QList<QByteArray> parts = partsOf(path);
    for (qsizetype index = next; index < parts.size(); ++index) {
        if (!parts.at(index).isEmpty() && parts.at(index) != ".")
            names.append(parts.at(index));
    }
    return names.isEmpty() ? QStringLiteral(".") : QFile::decodeName(names.join('/'));
}

} // namespace

QString KernelPath::tidy(const QString& path)
{
    if (path.isEmpty())
        return path;
    const bool absolute = isWhole(path);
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
    if (folder.isEmpty() || isWhole(name))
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
    const QByteArray given = QFile::encodeName(path);
    QString candidate = tidy(path);
    const bool climbs = candidate.split(QLatin1Char('/')).contains(kUp);
    struct stat info
    {
    };
    // A name the kernel opens needs no walk to tell it is not refused: one is walked only to resolve its "..".
    const bool there = ::stat(given.constData(), &info) == 0;
    std::optional<Walk> walk;
    if (!there || climbs)
        walk.emplace(given);
    // Where the kernel refuses the name, it stays as given, so that opening it fails with that cause.
    if (!there && verdictOf(given, *walk).error != 0)
        return path;
    if (climbs) {
        // Bytes that are not UTF-8 have no text of their own (decoded, they name another folder), and a name
        // longer than the system takes opens nothing: the name as given opens the same file.
        const QByteArray named = walk->named();
        if (FileTools::isUtf8(named) && named.size() <= kMaxBytes)
            candidate = QString::fromUtf8(named);
    }
    // Only a name that opens the file the given one opens stands for it.
    if (candidate == path || !sameFile(QFile::encodeName(candidate), given))
        return path;
    return candidate;
}

QString KernelPath::followed(const QString& path, QString* undecodable)
{
    QByteArray name = QFile::encodeName(path);
    for (int links = 0; links < kMaxLinks; ++links) {
        struct stat info
        {
        };
        if (::lstat(name.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            break;
        const QByteArray target = linkTarget(AT_FDCWD, name);
        if (target.isEmpty())
            break;
        if (target.startsWith('/')) {
            name = target;
        } else {
            const qsizetype slash = name.lastIndexOf('/');
            name = slash < 0 ? target : name.left(slash + 1) + target;
        }
    }
    if (FileTools::isUtf8(name))
        return tidy(QFile::decodeName(name));
    if (undecodable)
        *undecodable = FileTools::escapedFileName(name);
    return QString();
}

QString KernelPath::physical(const QString& path)
{
    return comparable(Walk(QFile::encodeName(path)).reached());
}

bool KernelPath::sameFileOrPlace(const QString& first, const QString& second)
{
    if (first.isEmpty() || second.isEmpty())
        return false;
    struct stat one
    {
    };
    struct stat other
    {
    };
    if (::stat(QFile::encodeName(first).constData(), &one) == 0
        && ::stat(QFile::encodeName(second).constData(), &other) == 0)
        return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
    // A name not there is known by the folder the kernel reaches for it and the names below that folder: a
    // resolved path does not show that two folders are one (a bind mount), their device and inode do.
    const std::optional<Place> firstPlace = Walk(QFile::encodeName(first)).place();
    const std::optional<Place> secondPlace = Walk(QFile::encodeName(second)).place();
    if (firstPlace && secondPlace)
        return *firstPlace == *secondPlace;
    return physical(first) == physical(second);
}

namespace {

// A folder as the kernel finds it: there (or refused: the kernel is asked about it), else the nearest folder
// above it that is there and the names below that still to be made. `made` is empty where the steps still
// to be made are not plain names a save makes as folders (a ".." or a link that leads nowhere among them).
struct FolderToMake
{
    bool there = true;
    QString made;
    QStringList missing;
};

FolderToMake folderToMake(const QString& folder)
{
    FolderToMake result;
    QString at = KernelPath::tidy(folder);
    for (;;) {
        const QByteArray name = QFile::encodeName(at);
        struct stat info
        {
        };
        if (::stat(name.constData(), &info) == 0 || errno != ENOENT) {
            if (!result.missing.isEmpty())
                result.made = at;
            return result;
        }
        result.there = false;
        const QString last = at.mid(at.lastIndexOf(QLatin1Char('/')) + 1);
        if (last.isEmpty() || last == QLatin1String(".") || last == kUp || ::lstat(name.constData(), &info) == 0) {
            result.missing.clear();
            return result;
        }
        result.missing.prepend(last);
        at = KernelPath::folderOf(at);
    }
}

// The name `fromMade` (relative, from the folder that is there) taken from the folder `missing` below it:
// the steps that go down the folders still to be made are left out, the rest of those folders climbed.
QString climbedFrom(const QStringList& missing, const QString& fromMade)
{
    QStringList down = fromMade == QLatin1String(".") ? QStringList() : fromMade.split(QLatin1Char('/'));
    qsizetype shared = 0;
    while (shared < missing.size() && shared < down.size() && down.at(shared) == missing.at(shared))
        ++shared;
    down.remove(0, shared);
    const qsizetype climbs = missing.size() - shared;
    // A folder above is named as the made folder names it (QDir::relativeFilePath's "../" steps).
    if (down.isEmpty())
        return climbs == 0 ? QStringLiteral(".") : QStringLiteral("../").repeated(climbs);
    QStringList names(climbs, kUp);
    names.append(down);
    return names.join(QLatin1Char('/'));
}

QString relativeFrom(const QString& folder, const QString& path, bool folderMade)
{
    const QByteArray target = QFile::encodeName(path);
    // A name is stored only where the system takes it joined to the folder, and so joined opens the file. A
    // folder still to be made has nothing to ask the kernel: there the places the names lead to are compared.
    const auto reaches = [&](const QString& name) {
        const QString stored = folder + QLatin1Char('/') + name;
        if (name.isEmpty() || !KernelPath::whyTooLong(stored).isEmpty())
            return false;
        return folderMade ? sameFile(QFile::encodeName(stored), target)
                          : KernelPath::physical(stored) == KernelPath::physical(path);
    };
    const QString from = KernelPath::resolved(folder);
    const QString to = KernelPath::resolved(path);
    if (!to.split(QLatin1Char('/')).contains(kUp) && !from.split(QLatin1Char('/')).contains(kUp)) {
        const QString lexical = QDir(from).relativeFilePath(to);
        const int climbs = climbsOf(lexical);
        // The name holds where the steps up from the folder's links reach the folder the text names.
        qsizetype cut = from.size();
        for (int i = 0; i < climbs && cut > 0; ++i)
            cut = from.lastIndexOf(QLatin1Char('/'), cut - 1);
        const QString common = cut <= 0 ? QStringLiteral("/") : from.left(cut);
        const QString climbed = from + QStringLiteral("/..").repeated(climbs);
        if ((climbs == 0 || KernelPath::physical(climbed) == KernelPath::physical(common)) && reaches(lexical))
            return lexical;
    }
    // The steps up are taken from where the folder's links lead; the steps down keep the names of the file's
    // own name from the nearest place they reach: resolved, else as given (a name that resolved is longer
    // than the system takes may be short as given).
    const QList<QByteArray> start = placeOf(QFile::encodeName(from));
    for (const QString& name : {to, KernelPath::tidy(path)}) {
        const QString climbed = climbedName(start, QFile::encodeName(name));
        if (reaches(climbed))
            return climbed;
    }
    return path; // no name from the folder reaches it: the whole name, as given
}

} // namespace

QString KernelPath::relative(const QString& folder, const QString& path)
{
    // A folder still to be made holds no link below the nearest folder that is there: once made, a name from
    // it is a name from that folder with the steps still to be made climbed first (or, where the name goes
    // down them, left out). So it is the name a save into the made folder stores, and it holds when the tree
    // moves; comparing places from a folder not there would not see the links the name goes down.
    const FolderToMake toMake = folderToMake(folder);
    if (!toMake.there && !toMake.made.isEmpty()) {
        const QString fromMade = relativeFrom(toMake.made, path, true);
        if (!fromMade.isEmpty() && !fromMade.startsWith(QLatin1Char('/'))) {
            const QString name = climbedFrom(toMake.missing, fromMade);
            if (whyTooLong(folder + QLatin1Char('/') + name).isEmpty())
                return name;
        }
    }
    return relativeFrom(folder, path, toMake.there);
}

QStringList KernelPath::foldersToMake(const QString& folder)
{
    const FolderToMake toMake = folderToMake(folder);
    QStringList folders;
    if (toMake.made.isEmpty())
        return folders;
    QString at = toMake.made == QLatin1String("/") ? QString() : toMake.made;
    for (const QString& name : toMake.missing) {
        at += QLatin1Char('/') + name;
        folders.append(at);
    }
    return folders;
}

bool KernelPath::nothingAt(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty() || native.contains('\0'))
        return true;
    struct stat info
    {
    };
    return ::stat(native.constData(), &info) != 0 && nothingThere(errno);
}

QString KernelPath::whyRefused(const QString& path)
{
    const QByteArray given = QFile::encodeName(path);
    const Verdict verdict = verdictOf(given, Walk(given));
    const QString at = TerminalText::shownName(QFile::decodeName(verdict.at));
    switch (verdict.error) {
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
        return QStringLiteral("%1: %2").arg(QString::fromLocal8Bit(std::strerror(verdict.error)), at);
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
