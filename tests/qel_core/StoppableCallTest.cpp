#include "qel_tools/core/StoppableCall.h"

#include <gtest/gtest.h>

#include <QSemaphore>
#include <QThreadPool>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace vx {
namespace {

TEST(StoppableCall, GivesTheWorksResultOrWhatItThrewWithOrWithoutACheck)
{
    std::atomic<bool> never{false};
    const FlagAbortCheck check(&never);
    for (const IAbortCheck* asked :
         {static_cast<const IAbortCheck*>(nullptr), static_cast<const IAbortCheck*>(&check)}) {
        EXPECT_EQ(callStoppable(asked, [] { return std::string("made"); }), "made");
        EXPECT_THROW(callStoppable(asked, []() -> int { throw std::runtime_error("broken"); }), std::runtime_error);
    }
}

TEST(StoppableCall, AStopAlreadyAskedRunsNoWork)
{
    std::atomic<bool> stop{true};
    const FlagAbortCheck check(&stop);
    bool ran = false;
    EXPECT_THROW(callStoppable(&check,
                               [&ran] {
                                   ran = true;
                                   return 0;
                               }),
                 AbortedError);
    EXPECT_FALSE(ran);
}

// The work is held at a gate the test opens only after the caller has been told of the stop: the
// caller goes on without waiting for it, and the work still ends on its own with what it owns. Meanwhile
// it is counted as left running, for a program that ends then. The count is the whole process's: work an
// earlier test left running ends first, so that only this test's work changes it.
TEST(StoppableCall, AStopEndsTheWaitWhileTheWorkGoesOnOnItsOwn)
{
    while (stoppableWorkLeftRunning() > 0)
        std::this_thread::yield();
    std::atomic<bool> stop{false};
    const FlagAbortCheck check(&stop);
    auto started = std::make_shared<std::promise<void>>();
    auto gate = std::make_shared<std::promise<void>>();
    auto ended = std::make_shared<std::promise<int>>();
    std::shared_future<void> opened = gate->get_future().share();
    std::future<int> result = ended->get_future();
    std::future<void> running = started->get_future();

    std::future<bool> caller = std::async(std::launch::async, [&check, started, opened, ended] {
        try {
            callStoppable(&check, [started, opened, ended] {
                started->set_value();
                opened.wait();
                ended->set_value(42);
                return 42;
            });
        } catch (const AbortedError&) {
            return true;
        }
        return false;
    });
    running.wait();
    stop = true;
    EXPECT_TRUE(caller.get());
    EXPECT_EQ(stoppableWorkLeftRunning(), 1);
    gate->set_value();
    EXPECT_EQ(result.get(), 42);
    while (stoppableWorkLeftRunning() > 0)
        std::this_thread::yield();
}

// Regression: a run on a pool of one thread (one processor, or --threads 1) waited for good: the pool's
// thread waited here for work that needed the pool itself (Qt's raster engine hands the pieces of a large
// fill to it). The waiting pool thread lends its place, so work that waits for a task of the pool ends.
TEST(StoppableCall, APoolThreadLendsItsPlaceToTheWorkWhileItWaits)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    std::atomic<bool> never{false};
    const FlagAbortCheck check(&never);
    auto ended = std::make_shared<QSemaphore>();
    auto result = std::make_shared<std::atomic<int>>(0);
    pool->start([&check, ended, result] {
        result->store(callStoppable(&check, [] {
            auto done = std::make_shared<QSemaphore>();
            QThreadPool::globalInstance()->start([done] { done->release(); });
            done->acquire();
            return 7;
        }));
        ended->release();
    });
    // Only a guard against a hang: the limit given back lets a waiting task run, and the pool ends.
    const bool inTime = ended->tryAcquire(1, 120000);
    pool->setMaxThreadCount(threads);
    if (!inTime)
        ended->acquire();
    EXPECT_TRUE(inTime);
    EXPECT_EQ(result->load(), 7);
}

// The place is lent only by a thread of the pool, which holds one, and taken back after the wait. The
// pool's count is the whole process's: it is read once the tasks of earlier tests have ended, so that only
// this test's task changes it.
TEST(LentPoolPlace, OnlyAPoolThreadLendsItsPlace)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->waitForDone();
    ASSERT_EQ(pool->activeThreadCount(), 0);
    {
        const LentPoolPlace lent;
        EXPECT_EQ(pool->activeThreadCount(), 0);
    }
    auto counts = std::make_shared<std::pair<std::atomic<int>, std::atomic<int>>>();
    QSemaphore ended;
    pool->start([counts, &ended] {
        QThreadPool* own = QThreadPool::globalInstance();
        {
            const LentPoolPlace lent;
            counts->first = own->activeThreadCount();
        }
        counts->second = own->activeThreadCount();
        ended.release();
    });
    ended.acquire();
    EXPECT_EQ(counts->first.load(), 0);
    EXPECT_EQ(counts->second.load(), 1);
    pool->waitForDone();
    EXPECT_EQ(pool->activeThreadCount(), 0);
}

} // namespace
} // namespace vx
