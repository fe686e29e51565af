#pragma once

#include <QFileInfo>
#include <QFutureWatcher>
#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

namespace vx {

class IAbortCheck;

// Watches folders by polling: each refresh scans them and compares the files found with the
// snapshot of the previous refresh. There is no timer; the owner calls refresh() or refreshAsync()
// (directly or from a timer). An asynchronous refresh scans on the global thread pool and reports
// on the watcher's thread; requests made while one runs collapse into one further run.
class FileWatcher : public QObject
{
    Q_OBJECT

public:
    struct ScannerData
    {
        QStringList watchDirs;
        QStringList filters;
        QStringList excludeFilters;
        QStringList excludeDirs;
        QHash<QString, QFileInfo> fileInfos;
        IAbortCheck* abortCheck = nullptr;
    };

    struct FileChanges
    {
        QStringList added;    // scan order
        QStringList modified; // scan order; modification time or size differs
        QStringList removed;  // no defined order
        QStringList allFiles; // scan order
        QHash<QString, QFileInfo> fileInfos;
    };

    FileWatcher();
    // Waits for a running asynchronous refresh; its result is not announced.
    ~FileWatcher() override;

    // Filters and exclude filters are wildcards matched against a file's whole absolute path;
    // excludeDirs are folder names not descended into.
    void setFilters(const QStringList& filters, const QStringList& excludeFilters, const QStringList& excludeDirs);
    void setWatchDirs(const QStringList& dirs);
    void addWatchDir(const QString& dir);
    void removeWatchDir(const QString& dir);
    // Not owned; called on the thread that runs a refresh (a pool thread for refreshAsync).
    void setAbortCheck(IAbortCheck* check);

public slots:
    void refresh();
    void refreshAsync();

signals:
    void filesChanged(const FileWatcher::FileChanges& changes);

private slots:
    void asyncRefreshFinished();

private:
    ScannerData scannerData() const;
    static FileChanges refreshInternal(FileWatcher::ScannerData data);
    void emitChanges(const FileWatcher::FileChanges& changes);

    QStringList mWatchDirs;
    QStringList mFilters;
    QStringList mExcludeDirs;
    QStringList mExcludeFilters;
    IAbortCheck* mAbortCheck = nullptr;
    bool mRefreshPending = false;
    QHash<QString, QFileInfo> mSnapshot;
    QFutureWatcher<FileChanges> mFutureWatcher;
};

} // namespace vx

Q_DECLARE_METATYPE(vx::FileWatcher::FileChanges)
