/*
 * Walks a folder tree and collects the files that pass the name filters. For each folder, scan
 * reads the entries once through allEntries, then fileEntries picks the files to return and
 * dirEntries the folders to enter next. The set of canonical paths passed down the recursion is
 * what ends link cycles. Settings are only read during a scan, and the abort check and progress
 * listener are consulted at each folder before it is read.
 */
#include "qel_tools/core/DirectoryScanner.h"
#include "qel_tools/core/KernelPath.h"

#include "qel_tools/core/FileTools.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/core/IProgressListener.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>

#include <dirent.h>
#include <sys/stat.h>

namespace vx {

namespace {

// Device and inode together identify a file. lstat looks at a link itself, not its target, so two
// links to one file do not count as the same entry. A name that cannot be examined gives false.
bool sameFile(const QByteArray& a, const QByteArray& b)
{
    struct stat sa;
    struct stat sb;
    return ::lstat(a.constData(), &sa) == 0 && ::lstat(b.constData(), &sb) == 0 && sa.st_dev == sb.st_dev
           && sa.st_ino == sb.st_ino;
}

// Names are brought to the composed form (NFC) so that they compare equal to names the program
// types or stores. File systems that keep names as plain bytes (ext4) would then no longer find a
// file stored decomposed, so the composed form is used only where it names the same file.
QString entryName(const QByteArray& folder, const char* rawName)
{
    const QString name = QString::fromUtf8(rawName);
    const QString composed = name.normalized(QString::NormalizationForm_C);
    if (composed == name)
        return name;
    // For a name stored as "e" plus a combining accent, the composed "é" is looked up as well.
    // Where the file system finds the same inode under both, the composed form is returned; where
    // the lookup fails, the stored form stays usable.
    const QByteArray prefix = folder + '/';
    return sameFile(prefix + rawName, prefix + composed.toUtf8()) ? composed : name;
}

bool isDotEntry(const QString& name)
{
    return name == QLatin1String(".") || name == QLatin1String("..");
}

// An empty list matches nothing, so fileEntries has to test for "no filters" separately.
bool anyMatches(const QList<QRegularExpression>& expressions, const QString& subject)
{
    return std::any_of(expressions.cbegin(), expressions.cend(),
                       [&](const QRegularExpression& e) { return e.match(subject).hasMatch(); });
}

} // namespace

DirectoryScanner::DirectoryScanner() = default;

DirectoryScanner::DirectoryScanner(const QString& filter)
{
    setFilters(QStringList{filter});
}

DirectoryScanner::DirectoryScanner(const QStringList& filters, const QStringList& excludeDirs)
{
    setFilters(filters);
    mExcludeDirs = excludeDirs;
}

void DirectoryScanner::setFilters(const QStringList& wildcards)
{
    mFilters = stringListToRegExp(wildcards);
}

void DirectoryScanner::setFilters(const QList<QRegularExpression>& filters)
{
    mFilters = filters;
}

void DirectoryScanner::setExcludeFilters(const QStringList& wildcards)
{
    mExcludeFilters = stringListToRegExp(wildcards);
}

void DirectoryScanner::setExcludeFilters(const QList<QRegularExpression>& filters)
{
    mExcludeFilters = filters;
}

void DirectoryScanner::setExcludeDirs(const QStringList& names)
{
    mExcludeDirs = names;
}

void DirectoryScanner::setExtensions(const QStringList& extensions)
{
    // Shares mFilters with setFilters, so whichever is called last decides.
    mFilters.clear();
    for (const QString& extension : extensions)
        mFilters.append(FileTools::wildcardToRegularExpression(QLatin1String("*.") + extension, Qt::CaseInsensitive));
}

void DirectoryScanner::setReturnHidden(bool returnHidden)
{
    mReturnHidden = returnHidden;
}

void DirectoryScanner::setAbortCheck(IAbortCheck* check)
{
    mAbortCheck = check;
}

void DirectoryScanner::setProgressListener(IProgressListener* listener)
{
    mProgressListener = listener;
}

QList<QRegularExpression> DirectoryScanner::stringListToRegExp(const QStringList& wildcards)
{
    QList<QRegularExpression> expressions;
    expressions.reserve(wildcards.size());
    for (const QString& wildcard : wildcards)
        expressions.append(FileTools::wildcardToRegularExpression(wildcard, Qt::CaseInsensitive));
    return expressions;
}

QStringList DirectoryScanner::findFilesRecursive(const QString& path) const
{
    QStringList paths;
    const QList<QFileInfo> infos = fileInfoRecursive(path);
    paths.reserve(infos.size());
    // filePath keeps the form of the start path: a scan of "src" gives "src/a.cpp", although the
    // filters are matched against the absolute path.
    for (const QFileInfo& info : infos)
        paths.append(info.filePath());
    return paths;
}

QList<QFileInfo> DirectoryScanner::fileInfoRecursive(const QString& path) const
{
    QList<QFileInfo> result;
    QSet<QString> descent;
    scan(path, descent, result);
    return result;
}

void DirectoryScanner::scan(const QString& path, QSet<QString>& descent, QList<QFileInfo>& result) const
{
    // Stopping is not reported: the files gathered so far stay in result, so a caller that must
    // tell a partial list from a full one has to ask its abort check.
    if (mAbortCheck && mAbortCheck->shouldAbort() != 0)
        return;
    if (mProgressListener)
        mProgressListener->setProgressText(progressText(path));

    // Only a link back to a folder on the current descent is cut: that ends link cycles. A folder
    // reached both directly and through a link elsewhere is listed under both paths, so neither
    // path loses its files to the other.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // The canonical path is empty when the path does not exist, and such a path is not tracked.
    if (!canonical.isEmpty()) {
        // With /a/b/link pointing to /a, descent holds /a and /a/b when the link is reached; it
        // resolves to /a and is cut. This return must leave the set alone, since the entry belongs
        // to a folder still being scanned.
        if (descent.contains(canonical))
            return;
        descent.insert(canonical);
    }

    const QList<QFileInfo> entries = allEntries(QDir(path));
    result.append(fileEntries(entries));
    const QList<QFileInfo> folders = dirEntries(entries);
    for (const QFileInfo& folder : folders)
        scan(folder.filePath(), descent, result);
    // Taken out on the way back, so the set holds only the current descent and a later link to
    // this folder is still followed.
    if (!canonical.isEmpty())
        descent.remove(canonical);
}

QString DirectoryScanner::progressText(const QString& path) const
{
    constexpr qsizetype maxShown = 40;
    // A path of 41 characters is shown as "..." and its last 40, because the end tells folders
    // apart best.
    const QString shown = path.size() <= maxShown ? path : QLatin1String("...") + path.right(maxShown);
    return QCoreApplication::translate("DirectoryScanner", "Scanning directory '%1'").arg(shown);
}

QList<QFileInfo> DirectoryScanner::allEntries(const QDir& dir) const
{
    QList<QFileInfo> entries;
    // As the kernel takes the folder's name (absolutePath would drop "link/.." by text).
    const QByteArray folder = KernelPath::absolute(dir.path()).toUtf8();
    DIR* stream = ::opendir(folder.constData());
    if (!stream)
        return entries;
    // The loop ends on null, which readdir returns both at the end and on an error, so a listing
    // that breaks off keeps what was read.
    while (const dirent* entry = ::readdir(stream)) {
        QFileInfo info(dir, entryName(folder, entry->d_name));
        // With hidden entries on, "." and ".." stay in the list; dirEntries drops them, or scan
        // would enter the folder itself and its parent.
        if (!mReturnHidden && (info.isHidden() || isDotEntry(info.fileName())))
            continue;
        entries.append(info);
    }
    ::closedir(stream);

    std::sort(entries.begin(), entries.end(), [](const QFileInfo& a, const QFileInfo& b) {
        const QString an = a.fileName();
        const QString bn = b.fileName();
        // "b", "B" and "a" sort as "a", "B", "b": case is ignored first, and the plain comparison
        // settles the tie.
        const int c = QString::compare(an, bn, Qt::CaseInsensitive);
        // Names equal but for case get a fixed order too, so scans repeat exactly.
        return c != 0 ? c < 0 : an < bn;
    });
    return entries;
}

QList<QFileInfo> DirectoryScanner::fileEntries(const QList<QFileInfo>& entries) const
{
    QList<QFileInfo> files;
    for (const QFileInfo& entry : entries) {
        const QString path = entry.absoluteFilePath();
        if (!mFilters.isEmpty() && !anyMatches(mFilters, path))
            continue;
        // Exclusion is tested after inclusion and wins when both match.
        if (anyMatches(mExcludeFilters, path))
            continue;
        // True for a link to a regular file too; folders, sockets and pipes are left out.
        if (entry.isFile())
            files.append(entry);
    }
    return files;
}

QList<QFileInfo> DirectoryScanner::dirEntries(const QList<QFileInfo>& entries) const
{
    QList<QFileInfo> folders;
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        // Only sub-folders are checked against mExcludeDirs, so a start folder with an excluded
        // name is still scanned.
        if (entry.isDir() && !isDotEntry(name) && !mExcludeDirs.contains(name))
            folders.append(entry);
    }
    return folders;
}

QList<QFileInfo> DirectoryScanner::fileEntries(const QDir& dir) const
{
    // Reads the folder anew on each call; to get both files and folders, call allEntries once and
    // pass its result to the list overloads.
    return fileEntries(allEntries(dir));
}

QList<QFileInfo> DirectoryScanner::dirEntries(const QDir& dir) const
{
    return dirEntries(allEntries(dir));
}

} // namespace vx
