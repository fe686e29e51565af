#include "qel_tools/core/KernelPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <climits>
#include <sys/stat.h>

namespace vx {

namespace {

constexpr QLatin1String kUp("..");

bool exists(const QString& path)
{
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0;
}

// The longest leading part of `path` that exists, as realpath gives it, and the rest after it.
std::pair<QString, QString> existingPart(const QString& path)
{
    QString existing = path;
    QString rest;
    while (!exists(existing)) {
        // Taken off by text: the names taken off are put back after the part that exists.
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash < 0 || existing == QLatin1String("/"))
            return {QString(), path};
        const QString name = existing.mid(slash + 1);
        rest = rest.isEmpty() ? name : name + QLatin1Char('/') + rest;
        existing = slash == 0 ? QStringLiteral("/") : existing.left(slash);
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    return {canonical.isEmpty() ? existing : canonical, rest};
}

QString followedBy(const QString& folder, const QString& rest)
{
    if (rest.isEmpty())
        return folder;
    // What does not exist yet is made as folders, never links: there ".." is the step back by text.
    return QDir::cleanPath(folder + QLatin1Char('/') + rest);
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
    const QStringList parts = whole.split(QLatin1Char('/'));
    if (!parts.contains(kUp))
        return QDir::cleanPath(whole);
    // Each ".." steps back by text where the folder before it is a folder (or is not there: then
    // nothing opens through it, and a folder made there is no link), and from where the link leads
    // where it is a link, as the kernel goes.
    bool absolute = whole.startsWith(QLatin1Char('/'));
    QStringList kept;
    for (const QString& part : parts) {
        if (part.isEmpty())
            continue;
        if (part == kUp && kept.isEmpty() && absolute)
            continue; // the root's ".." is the root
        if (part != kUp || kept.isEmpty() || kept.constLast() == kUp) {
            kept.append(part);
            continue;
        }
        const QString before = (absolute ? QStringLiteral("/") : QString()) + kept.join(QLatin1Char('/'));
        struct stat info
        {
        };
        if (::lstat(QFile::encodeName(before).constData(), &info) == 0 && S_ISLNK(info.st_mode)) {
            const QString target = QFileInfo(before).canonicalFilePath();
            if (!target.isEmpty()) {
                kept = target.split(QLatin1Char('/'), Qt::SkipEmptyParts);
                absolute = true;
            }
        }
        kept.removeLast();
    }
    const QString joinedParts = kept.join(QLatin1Char('/'));
    return absolute ? QLatin1Char('/') + joinedParts : (joinedParts.isEmpty() ? QStringLiteral(".") : joinedParts);
}

QString KernelPath::physical(const QString& path)
{
    const auto [folder, rest] = existingPart(tidy(path));
    return folder.isEmpty() ? QDir::cleanPath(path) : followedBy(folder, rest);
}

QString KernelPath::relative(const QString& folder, const QString& path)
{
    const QString from = resolved(folder);
    const QString to = resolved(path);
    const QString lexical = QDir(from).relativeFilePath(to);
    const int climbs = climbsOf(lexical);
    if (climbs == 0)
        return lexical;
    // The steps up are taken from where the folder's links lead: the name holds where they reach the
    // folder the text names.
    QString climbed = from;
    QString common = from;
    for (int i = 0; i < climbs; ++i) {
        climbed += QLatin1String("/..");
        common = folderOf(common);
    }
    if (physical(climbed) == physical(common))
        return lexical;
    return QDir(physical(from)).relativeFilePath(physical(to));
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
