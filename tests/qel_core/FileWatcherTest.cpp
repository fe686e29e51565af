/*
 * Exercises FileWatcher against real files in temporary directories, comparing the change sets it
 * announces through filesChanged. The synchronous tests alter the disk or the watcher's settings
 * and then call the fixture's refresh(), so each result is relative to the snapshot left by the
 * call before. The asynchronous tests install an abort check that stops the first scan midway,
 * which lets the test thread act at a known point without sleeping. They must open the gate before
 * waiting for a result or destroying the watcher.
 */
#include "FileTestHelpers.h"

#include "qel_tools/core/FileWatcher.h"
#include "qel_tools/core/IAbortCheck.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <memory>

using namespace vx;

using filetest::put;

namespace {

// Holds the first refresh inside its scan until released, and notes where it was asked.
class GateAbortCheck : public IAbortCheck
{
public:
    int shouldAbort() const override
    {
        // Overwritten on every call, so it ends up holding the thread of the latest scan.
        askedOn.store(QThread::currentThread());
        // Later calls pass straight through, so one gate release is enough for a whole test.
        // Announcing entry before blocking lets the test know that the scan is really held.
        if (mCalls.fetch_add(1) == 0) {
            entered.release();
            gate.acquire();
        }
        return 0;
    }
    mutable QSemaphore entered;
    mutable QSemaphore gate;
    mutable std::atomic<QThread*> askedOn{nullptr};

private:
    mutable std::atomic<int> mCalls{0};
};

class FileWatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mTemp.isValid());
        mWatcher.setWatchDirs({mTemp.path()});
    }
    QString path(const char* relative) const { return mTemp.filePath(QString::fromUtf8(relative)); }
    FileWatcher::FileChanges refresh()
    {
        // The spy must exist before the refresh, and its count is read without running an event
        // loop, so the signal has to arrive during the call itself.
        QSignalSpy spy(&mWatcher, &FileWatcher::filesChanged);
        mWatcher.refresh();
        EXPECT_EQ(spy.count(), 1);
        // EXPECT_EQ doesn't stop the function, so an empty spy still gets here and must not be
        // asked for its first entry.
        return spy.isEmpty() ? FileWatcher::FileChanges() : spy.first().first().value<FileWatcher::FileChanges>();
    }

    // Declared before the watcher, so the watcher is destroyed first and the directory is deleted
    // after it.
    QTemporaryDir mTemp;
    FileWatcher mWatcher;
};

TEST_F(FileWatcherTest, ReportsAddedModifiedAndRemovedFiles)
{
    put(path("a.txt"), "aaaa");
    put(path("sub/b.txt"), "bb");
    FileWatcher::FileChanges first = refresh();
    EXPECT_EQ(first.added, QStringList({path("a.txt"), path("sub/b.txt")}));
    EXPECT_EQ(first.allFiles, first.added);
    EXPECT_TRUE(first.modified.isEmpty());
    EXPECT_TRUE(first.removed.isEmpty());

    FileWatcher::FileChanges unchanged = refresh();
    EXPECT_TRUE(unchanged.added.isEmpty());
    EXPECT_TRUE(unchanged.modified.isEmpty());
    EXPECT_TRUE(unchanged.removed.isEmpty());
    EXPECT_EQ(unchanged.allFiles, first.allFiles);

    // Same size, new modification time.
    {
        QFile file(path("a.txt"));
        // ReadWrite keeps the four bytes in place, and setFileTime needs an open file.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-2), QFileDevice::FileModificationTime));
    }
    QFile::remove(path("sub/b.txt"));
    put(path("c.txt"));
    FileWatcher::FileChanges changed = refresh();
    EXPECT_EQ(changed.added, QStringList({path("c.txt")}));
    EXPECT_EQ(changed.modified, QStringList({path("a.txt")}));
    EXPECT_EQ(changed.removed, QStringList({path("sub/b.txt")}));
    // Of three files seen so far, b.txt is gone, leaving a.txt and c.txt.
    EXPECT_EQ(changed.fileInfos.size(), 2);

    // A change of size alone counts too.
    put(path("c.txt"), "longer");
    EXPECT_EQ(refresh().modified, QStringList({path("c.txt")}));
}

TEST_F(FileWatcherTest, VanishedWatchFolderReportsEverythingRemoved)
{
    put(path("w/a.txt"));
    put(path("w/b.txt"));
    mWatcher.setWatchDirs({path("w")});
    refresh();
    mWatcher.setWatchDirs({path("missing")});
    FileWatcher::FileChanges changes = refresh();
    // Sorted because the test doesn't depend on the order of removals.
    changes.removed.sort();
    EXPECT_EQ(changes.removed, QStringList({path("w/a.txt"), path("w/b.txt")}));
    EXPECT_TRUE(changes.allFiles.isEmpty());
}

TEST_F(FileWatcherTest, HiddenExcludedAndFilteredFilesAreNeverReported)
{
    put(path("a.png"));
    put(path("a.txt"));
    put(path(".hidden.png"));
    put(path(".git/x.png"));
    put(path("build/y.png"));
    put(path("skip-me.png"));
    // Each rejected file fails for its own reason: a.txt misses the name filter, skip-me.png
    // matches the path pattern and y.png lies in an excluded folder. No pattern here covers the
    // two dot names, so the watcher must drop them itself.
    mWatcher.setFilters({QStringLiteral("*.png")}, {QStringLiteral("*/skip-*")}, {QStringLiteral("build")});
    EXPECT_EQ(refresh().allFiles, QStringList({path("a.png")}));
}

TEST_F(FileWatcherTest, RemoveWatchDirRemovesEveryEqualEntry)
{
    put(path("one/a.txt"));
    put(path("two/b.txt"));
    mWatcher.setWatchDirs({path("one"), path("two")});
    mWatcher.addWatchDir(path("one"));
    mWatcher.removeWatchDir(path("one"));
    EXPECT_EQ(refresh().allFiles, QStringList({path("two/b.txt")}));
}

TEST_F(FileWatcherTest, AsyncRefreshScansOffThisThreadAndCollapsesRequests)
{
    put(path("a.txt"));
    GateAbortCheck check;
    mWatcher.setAbortCheck(&check);
    QSignalSpy spy(&mWatcher, &FileWatcher::filesChanged);

    mWatcher.refreshAsync();
    // Returns once the first scan is held. A scan on this thread would instead block inside
    // refreshAsync() and never get here.
    check.entered.acquire();
    put(path("b.txt"));
    mWatcher.refreshAsync();
    mWatcher.refreshAsync();
    mWatcher.refreshAsync();
    check.gate.release();

    // wait() returns after one signal, so the loop continues until both runs are announced.
    while (spy.count() < 2)
        ASSERT_TRUE(spy.wait(10000));
    // Lets surplus pool work finish and its queued signals arrive, so a third run would show in
    // the count.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    ASSERT_EQ(spy.count(), 2) << "three requests during one run lead to exactly one more run";
    EXPECT_NE(check.askedOn.load(), QThread::currentThread());

    const auto second = spy.at(1).first().value<FileWatcher::FileChanges>();
    EXPECT_EQ(second.allFiles, QStringList({path("a.txt"), path("b.txt")}));
    // b.txt was written while the first run was held, so that run must have listed it after its
    // release for the second to find nothing new.
    EXPECT_TRUE(second.added.isEmpty()) << "the second run starts from the first run's snapshot";
}

TEST(FileWatcherLifetime, DestructorWaitsForRunningRefreshWithoutAnnouncing)
{
    QTemporaryDir temp;
    put(temp.filePath(QStringLiteral("a.txt")));
    GateAbortCheck check;
    auto watcher = std::make_unique<FileWatcher>();
    watcher->setWatchDirs({temp.path()});
    watcher->setAbortCheck(&check);
    int announced = 0;
    QObject::connect(watcher.get(), &FileWatcher::filesChanged, [&] { ++announced; });

    watcher->refreshAsync();
    check.entered.acquire();
    // Opened before the reset, since a destructor waiting for a held scan would never return.
    check.gate.release();
    watcher.reset();
    // Gives a leftover queued announcement its chance to raise the counter.
    QCoreApplication::processEvents();
    EXPECT_EQ(announced, 0);
}

} // namespace
