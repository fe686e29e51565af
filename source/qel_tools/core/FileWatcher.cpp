/*
 * Compares a fresh scan of the watched folders with the previous snapshot and announces the
 * difference. Settings and snapshot are copied into a ScannerData, a static function scans from
 * that copy, and its result becomes the new snapshot just before the signal goes out. The blocking
 * and the pool-thread refresh share this path. A pool run reports through the future watcher's
 * finished signal, so the watcher's thread needs a running event loop.
 */
#include "qel_tools/core/FileWatcher.h"
#include "qel_tools/core/KernelPath.h"

#include "qel_tools/core/DirectoryScanner.h"
#include "qel_tools/core/IAbortCheck.h"

#include <QPromise>
#include <QThreadPool>

#include <memory>

namespace vx {

FileWatcher::FileWatcher()
{
    qRegisterMetaType<FileWatcher::FileChanges>("FileWatcher::FileChanges");
    connect(&mFutureWatcher, &QFutureWatcher<FileChanges>::finished, this, &FileWatcher::asyncRefreshFinished);
}

FileWatcher::~FileWatcher()
{
    // The pool run still uses the bare abort check pointer, so the check must live until this wait
    // ends.
    mFutureWatcher.waitForFinished();
}

void FileWatcher::setFilters(const QStringList& filters, const QStringList& excludeFilters,
                             const QStringList& excludeDirs)
{
    mFilters = filters;
    mExcludeFilters = excludeFilters;
    mExcludeDirs = excludeDirs;
}

void FileWatcher::setWatchDirs(const QStringList& dirs)
{
    mWatchDirs = dirs;
}

void FileWatcher::addWatchDir(const QString& dir)
{
    mWatchDirs.append(dir);
}

void FileWatcher::removeWatchDir(const QString& dir)
{
    mWatchDirs.removeAll(dir);
}

void FileWatcher::setAbortCheck(IAbortCheck* check)
{
    mAbortCheck = check;
}

void FileWatcher::refresh()
{
    emitChanges(refreshInternal(scannerData()));
}

void FileWatcher::refreshAsync()
{
    if (mFutureWatcher.isRunning()) {
        mRefreshPending = true;
        return;
    }
    auto promise = std::make_shared<QPromise<FileChanges>>();
    // Started before the task is queued, so a second refreshAsync() finds isRunning() true even
    // while no pool thread has picked the task up.
    promise->start();
    mFutureWatcher.setFuture(promise->future());
    QThreadPool::globalInstance()->start([promise, data = scannerData()]() {
        promise->addResult(refreshInternal(data));
        promise->finish();
    });
}

void FileWatcher::asyncRefreshFinished()
{
    const QFuture<FileChanges> future = mFutureWatcher.future();
    if (future.resultCount() > 0)
        emitChanges(future.result());
    if (mRefreshPending) {
        // Cleared before the restart, which begins from the snapshot emitChanges() has just
        // stored.
        mRefreshPending = false;
        refreshAsync();
    }
}

FileWatcher::ScannerData FileWatcher::scannerData() const
{
    return ScannerData{mWatchDirs, mFilters, mExcludeFilters, mExcludeDirs, mSnapshot, mAbortCheck};
}

FileWatcher::FileChanges FileWatcher::refreshInternal(FileWatcher::ScannerData data)
{
    DirectoryScanner scanner;
    scanner.setFilters(data.filters);
    scanner.setExcludeFilters(data.excludeFilters);
    scanner.setExcludeDirs(data.excludeDirs);
    scanner.setAbortCheck(data.abortCheck);

    QList<QFileInfo> found;
    for (const QString& dir : std::as_const(data.watchDirs))
        found.append(scanner.fileInfoRecursive(dir));

    FileChanges changes;
    // Starts as the old snapshot and loses each path found again; what is left was removed. With a
    // and b in the snapshot and a and c found, c is added and b removed.
    QHash<QString, QFileInfo> unmatched = data.fileInfos;
    for (const QFileInfo& info : std::as_const(found)) {
        // Reading path, time and size here fills the entry's cache on this thread, so that the
        // snapshot handed back to the watcher's thread is only ever read from then on.
        const QString path = KernelPath::absolute(info.filePath());
        const QDateTime modified = info.fileTime(QFileDevice::FileModificationTime);
        const qint64 size = info.size();

        const auto old = unmatched.constFind(path);
        if (old != unmatched.cend()) {
            // A rewrite that keeps both size and modification time goes unnoticed.
            if (old->fileTime(QFileDevice::FileModificationTime) != modified || old->size() != size)
                changes.modified.append(path);
            unmatched.erase(old);
        } else {
            changes.added.append(path);
        }
        changes.fileInfos.insert(path, info);
        changes.allFiles.append(path);
        if (data.abortCheck && data.abortCheck->shouldAbort() != 0)
            break;
    }
    for (const QFileInfo& info : std::as_const(unmatched))
        changes.removed.append(KernelPath::absolute(info.filePath()));
    return changes;
}

void FileWatcher::emitChanges(const FileWatcher::FileChanges& changes)
{
    // Stored before the signal, so a slot that refreshes again compares with the new state. The
    // signal is sent even when nothing changed.
    mSnapshot = changes.fileInfos;
    emit filesChanged(changes);
}

} // namespace vx
