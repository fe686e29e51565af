#include "packer/WorkCrew.h"
#include "packer/ClaimedWork.h"

#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#if defined(__linux__)
#include <sched.h>
#endif

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace vx;

namespace {

struct Item : ClaimedWork
{
    std::atomic<int> runs{0};
    std::thread::id thread;
    Item() = default;
    Item(Item&& other) noexcept
        : ClaimedWork(std::move(other))
        , runs(other.runs.load())
        , thread(other.thread)
    {
    }
};

struct Nested : ClaimedWork
{
    std::vector<Item> inner;
};

constexpr int kItems = 64;

void resetPool()
{
    QThreadPool::globalInstance()->setMaxThreadCount(QThread::idealThreadCount());
}

} // namespace

TEST(WorkCrew, HoldsThePoolsIdleThreadsWhileAScopeLastsAndGivesThemBack)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->waitForDone();
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        pool->setMaxThreadCount(threads);
        // Opened on a pool thread, as a packer does: it keeps that thread, the crew takes the others.
        QtConcurrent::run([&]() {
            EXPECT_FALSE(WorkCrew::active());
            {
                const WorkCrew::Scope scope;
                EXPECT_EQ(WorkCrew::active(), threads > 1);
                EXPECT_EQ(pool->activeThreadCount(), threads);
                {
                    const WorkCrew::Scope nested;
                    EXPECT_EQ(pool->activeThreadCount(), threads);
                }
                EXPECT_EQ(WorkCrew::active(), threads > 1);
            }
            EXPECT_FALSE(WorkCrew::active());
            EXPECT_FALSE(WorkCrew::startIdle([]() {}));
        }).waitForFinished();
        // The workers have left: the pool is done with everything.
        EXPECT_TRUE(pool->waitForDone(20000));
        EXPECT_EQ(pool->activeThreadCount(), 0);
    }
    resetPool();
}

TEST(WorkCrew, ClaimedWorkRunsEveryItemOnceOnTheCrewWithNestedListsAndKeepsErrors)
{
    QThreadPool::globalInstance()->setMaxThreadCount(4);
    QtConcurrent::run([&]() {
        const WorkCrew::Scope scope;
        ASSERT_TRUE(WorkCrew::active());
        const std::thread::id caller = std::this_thread::get_id();

        // The caller's first item waits until a worker has run one: the crew takes items while the
        // caller works.
        std::vector<Item> items(kItems);
        std::atomic<bool> workerRan{false};
        runClaimedWork(
            items,
            [&](Item& item) {
                ++item.runs;
                item.thread = std::this_thread::get_id();
                if (item.thread != caller) {
                    workerRan = true;
                    return;
                }
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (!workerRan && std::chrono::steady_clock::now() < until)
                    std::this_thread::yield();
            },
            true, true);
        EXPECT_TRUE(workerRan.load());
        for (const Item& item : items)
            EXPECT_EQ(item.runs.load(), 1);

        // Lists inside items, and errors kept in the items that threw.
        std::vector<Nested> outer(16);
        runClaimedWork(
            outer,
            [](Nested& nested) {
                nested.inner = std::vector<Item>(kItems);
                runClaimedWork(
                    nested.inner, [](Item& item) { ++item.runs; }, true, false);
            },
            true, false);
        for (const Nested& nested : outer) {
            EXPECT_FALSE(nested.error);
            for (const Item& item : nested.inner)
                EXPECT_EQ(item.runs.load(), 1);
        }

        std::vector<Item> failing(kItems);
        runClaimedWork(
            failing,
            [&failing](Item& item) {
                if (&item == &failing[7])
                    throw std::runtime_error("item 7");
                ++item.runs;
            },
            true, false);
        for (int i = 0; i < kItems; ++i) {
            EXPECT_EQ(bool(failing[std::size_t(i)].error), i == 7);
            EXPECT_EQ(failing[std::size_t(i)].runs.load(), i == 7 ? 0 : 1);
        }

        // Abandoned: no item is started after the check answers true, and the call throws.
        std::vector<Item> later(kItems);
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
        for (const Item& item : later)
            EXPECT_LE(item.runs.load(), 1);
    }).waitForFinished();
    resetPool();
}

TEST(WorkCrew, AnIdleTaskRunsOnAWorker)
{
    QThreadPool::globalInstance()->setMaxThreadCount(3);
    QtConcurrent::run([&]() {
        const WorkCrew::Scope scope;
        std::promise<std::thread::id> ran;
        std::future<std::thread::id> where = ran.get_future();
        ASSERT_TRUE(WorkCrew::startIdle([&ran]() { ran.set_value(std::this_thread::get_id()); }));
        ASSERT_EQ(where.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        EXPECT_NE(where.get(), std::this_thread::get_id());
    }).waitForFinished();
    resetPool();
}

// Copies of an idle task run side by side, and each learns when a job has been posted since it started.
TEST(WorkCrew, IdleTasksRunSideBySideAndAreToldToMakeWayForAJob)
{
    QThreadPool::globalInstance()->setMaxThreadCount(3);
    QtConcurrent::run([&]() {
        const WorkCrew::Scope scope;
        std::atomic<int> started{0};
        std::atomic<int> toldAtStart{0};
        std::atomic<int> toldLater{0};
        const auto waitFor = [](const std::function<bool()>& done) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!done() && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            return done();
        };
        ASSERT_TRUE(WorkCrew::startIdle(
            [&]() {
                toldAtStart += WorkCrew::makeWay() ? 1 : 0;
                ++started;
                toldLater += waitFor([]() { return WorkCrew::makeWay(); }) ? 1 : 0;
            },
            2));
        ASSERT_TRUE(waitFor([&]() { return started.load() == 2; }));
        WorkCrew::Job job;
        job.size = kItems;
        job.run = [](std::size_t) {};
        WorkCrew::post(job);
        EXPECT_TRUE(waitFor([&]() { return toldLater.load() == 2; }));
        WorkCrew::finish(job);
        EXPECT_EQ(toldAtStart.load(), 0);
    }).waitForFinished();
    resetPool();
}

// A crew opened right after another one ended (the packings of a job, sheet after sheet) gets its workers:
// the threads the last crew's workers held are idle again a moment after they left it.
TEST(WorkCrew, ACrewOpenedRightAfterAnotherGetsItsWorkers)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->waitForDone();
    pool->setMaxThreadCount(3);
    QtConcurrent::run([&]() {
        for (int round = 0; round < 50; ++round) {
            SCOPED_TRACE(round);
            // Declared before the crew: its end waits for the copies, which read them.
            std::atomic<int> started{0};
            std::atomic<bool> release{false};
            {
                const WorkCrew::Scope first;
            }
            const WorkCrew::Scope next;
            // Both copies start only when the crew has both of its workers.
            ASSERT_TRUE(WorkCrew::startIdle(
                [&]() {
                    ++started;
                    while (!release.load())
                        std::this_thread::yield();
                },
                2));
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (started.load() < 2 && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            EXPECT_EQ(started.load(), 2);
            release = true;
        }
    }).waitForFinished();
    resetPool();
}

#if defined(__linux__)
// A worker that starts on the core of the thread that opened the crew is moved off it, and may then run
// on every core it could before: the pool's threads serve everything else too.
TEST(WorkCrew, WorkersKeepTheCoresTheyMayRunOn)
{
    cpu_set_t process;
    ASSERT_EQ(sched_getaffinity(0, sizeof(process), &process), 0);
    if (CPU_COUNT(&process) < 2)
        GTEST_SKIP() << "one core";
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(2);
    // The worker starts on the opener's core often enough to be moved in some of the rounds.
    for (int round = 0; round < 10; ++round) {
        pool->waitForDone();
        QtConcurrent::run([&]() {
            const WorkCrew::Scope scope;
            std::promise<cpu_set_t> cores;
            std::future<cpu_set_t> seen = cores.get_future();
            ASSERT_TRUE(WorkCrew::startIdle([&cores]() {
                cpu_set_t set;
                sched_getaffinity(0, sizeof(set), &set);
                cores.set_value(set);
            }));
            ASSERT_EQ(seen.wait_for(std::chrono::seconds(20)), std::future_status::ready);
            const cpu_set_t worker = seen.get();
            EXPECT_TRUE(CPU_EQUAL(&worker, &process));
        }).waitForFinished();
    }
    resetPool();
}
#endif
