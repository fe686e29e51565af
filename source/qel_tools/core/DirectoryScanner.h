#pragma once

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

namespace vx {

class IAbortCheck;
class IProgressListener;

// Lists the files below a folder, depth-first: each folder's own selected files in name order
// (case-insensitive), then the results of its sub-folders in name order. Filters are anchored
// expressions matched against a file's whole absolute path. Links count as what they point at;
// a link back to a folder on the current descent is not followed, so link cycles end, while a folder
// reached both directly and through a link is listed under each path.
// Reports no errors: an unreadable folder contributes nothing.
class DirectoryScanner
{
public:
    DirectoryScanner();
    explicit DirectoryScanner(const QString& filter);
    DirectoryScanner(const QStringList& filters, const QStringList& excludeDirs);

    void setFilters(const QStringList& wildcards);
    void setFilters(const QList<QRegularExpression>& filters);
    void setExcludeFilters(const QStringList& wildcards);
    void setExcludeFilters(const QList<QRegularExpression>& filters);
    // Folder names (exact, case-sensitive) that are not descended into, at any depth.
    void setExcludeDirs(const QStringList& names);
    // One case-insensitive "*.<ext>" filter per extension ("png", not ".png"); none: every file.
    void setExtensions(const QStringList& extensions);
    void setReturnHidden(bool returnHidden);
    // Asked before each folder is listed; not owned, may be null.
    void setAbortCheck(IAbortCheck* check);
    // Told the folder being entered; not owned, may be null.
    void setProgressListener(IProgressListener* listener);

    static QList<QRegularExpression> stringListToRegExp(const QStringList& wildcards);

    QStringList findFilesRecursive(const QString& path) const;
    QList<QFileInfo> fileInfoRecursive(const QString& path) const;

    // Every entry of one folder, sorted; hidden ones (and "." and "..") only with return hidden.
    QList<QFileInfo> allEntries(const QDir& dir) const;
    QList<QFileInfo> fileEntries(const QList<QFileInfo>& entries) const;
    QList<QFileInfo> dirEntries(const QList<QFileInfo>& entries) const;
    QList<QFileInfo> fileEntries(const QDir& dir) const;
    QList<QFileInfo> dirEntries(const QDir& dir) const;

private:
    // descent: the canonical paths of the folders being scanned, from the start down to this one.
    void scan(const QString& path, QSet<QString>& descent, QList<QFileInfo>& result) const;
    QString progressText(const QString& path) const;

    QList<QRegularExpression> mFilters;
    QStringList mExcludeDirs;
    QList<QRegularExpression> mExcludeFilters;
    bool mReturnHidden = false;
    IAbortCheck* mAbortCheck = nullptr;
    IProgressListener* mProgressListener = nullptr;
};

} // namespace vx
