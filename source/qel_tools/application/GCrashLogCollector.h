#pragma once

#include <QDateTime>
#include <QDir>
#include <QStringList>

#include <memory>

namespace vx {

// Where a platform keeps the crash logs of this application.
class GCrashLogCollectorImpl
{
public:
    virtual ~GCrashLogCollectorImpl() = default;
    virtual QStringList logsSince(const QDateTime& since) const = 0;
};

// Our own crash handler's per-user folder.
class GCrashLogCollectorImplDesktop : public GCrashLogCollectorImpl
{
public:
    QStringList logsSince(const QDateTime& since) const override;
    QStringList crashLogFolders() const;
    // The texts of the application's logs in the folder modified at or after since, in name order: only
    // regular files of this user, never read through a link, the end of a long one, the first few of many.
    QStringList collectLogs(const QDir& folder, const QDateTime& since) const;
};

// Finds the crash logs this application left since a time, or since the last look. It sends and
// deletes nothing; the crash-report dialog decides what to do with the texts.
class GCrashLogCollector
{
public:
    GCrashLogCollector();
    ~GCrashLogCollector();

    QStringList logsSince(const QDateTime& since) const;
    // Logs written since the previous call; none on the first call ever, so old logs of an earlier
    // installation are never offered.
    QStringList logsSinceLastCheck() const;

private:
    std::unique_ptr<GCrashLogCollectorImpl> mImpl;
};

} // namespace vx
