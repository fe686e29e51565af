/*
 * Checks that a batch of work items is run exactly once each by the calling thread and pool
 * workers, and that a caller whose abandon check turns true gets an exception instead of a
 * finished batch. The check is a scoped object, so the tests vary where it lives and which thread
 * makes the call. Both tests count runs per item.
 */
#include "packer/ClaimedWork.h"

#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace vx;

namespace {

struct Item : ClaimedWork
{
    // A second claim of the same item would show up here as 2.
    int runs = 0;
};

constexpr int kItems = 64;

} // namespace

TEST(ClaimedWork, EveryItemRunsOnceAndAnAbandonedCallerStartsNoMoreAndThrows)
{
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        // With a limit of 1 the caller itself occupies the only pool thread, so no worker can help
        // it.
        QThreadPool::globalInstance()->setMaxThreadCount(threads);
        // The caller runs on a pool thread, as the packer does.
        QtConcurrent::run([&]() {
            std::vector<Item> items(kItems);
            runClaimedWork(
                items, [](Item& item) { ++item.runs; }, true, false);
            for (const Item& item : items)
                EXPECT_EQ(item.runs, 1);

            // Given up after a few items: the call throws, and the items not started stay undone.
            std::vector<Item> later(kItems);
            // Atomic because several threads may raise it while the check reads it.
            std::atomic<int> started{0};
            const AbandonCheck check([&]() { return started.load() >= 3; });
            EXPECT_THROW(runClaimedWork(
                             later,
                             [&](Item& item) {
                                 ++started;
                                 ++item.runs;
                             },
                             true, true),
                         WorkAbandoned);
            int ran = 0;
            for (const Item& item : later) {
                EXPECT_LE(item.runs, 1);
                ran += item.runs;
            }
            // Alone, the caller stops at once; the pool's workers finish the items they take.
            if (threads == 1) {
                // The third item brings started to 3, so the check holds before a fourth begins.
                EXPECT_EQ(ran, 3);
            }
        }).waitForFinished();
    }
    // The global pool outlives this test, so its limit must not stay at 4.
    QThreadPool::globalInstance()->setMaxThreadCount(QThread::idealThreadCount());
}

TEST(ClaimedWork, AnAbandonCheckHoldsOnlyOnItsOwnThreadAndWhileItLives)
{
    std::vector<Item> items(kItems);
    {
        const AbandonCheck check([]() { return true; });
        EXPECT_THROW(runClaimedWork(
                         items, [](Item& item) { ++item.runs; }, false, false),
                     WorkAbandoned);
        // The check holds from the outset, so not even the first item runs.
        EXPECT_EQ(items.front().runs, 0);
        // Another thread is not concerned.
        std::thread([]() {
            std::vector<Item> other(kItems);
            runClaimedWork(
                other, [](Item& item) { ++item.runs; }, false, false);
            EXPECT_EQ(other.back().runs, 1);
        }).join();
    }
    // The check went out of scope above, so this call on the same thread must complete.
    std::vector<Item> after(kItems);
    runClaimedWork(
        after, [](Item& item) { ++item.runs; }, true, false);
    EXPECT_EQ(after.back().runs, 1);
}
