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

// Waits until `done` holds, at most 20 s (room for a loaded machine); its last answer.
bool waitFor(const std::function<bool()>& done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    return done();
}

// Two copies of an idle task that count their starts and run until released: both start only when the
// crew has two workers.
bool startTwoCopies(std::atomic<int>& started, const std::atomic<bool>& release)
{
    return WorkCrew::startIdle(
        [&started, &release]() {
            ++started;
            while (!release.load())
                std::this_thread::yield();
        },
        2);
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
// the threads the last crew's workers held take them as soon as they are back, however long the handing
// back takes on a busy machine.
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
            ASSERT_TRUE(startTwoCopies(started, release));
            EXPECT_TRUE(waitFor([&]() { return started.load() == 2; }));
            release = true;
        }
    }).waitForFinished();
    resetPool();
}

// The threads the last crew's workers held come back late when other pool work takes them first: a crew
// opened meanwhile gets them when that work is done, and ends without waiting for them while it lasts.
TEST(WorkCrew, ACrewWhoseThreadsComeBackLateGetsThemThenAndEndsWithoutThem)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->waitForDone();
    pool->setMaxThreadCount(3);
    std::atomic<int> holding{0};
    std::atomic<int> heldDone{0};
    std::atomic<bool> letGo{false};
    // Two tasks of another pool user hold the two threads besides the test's own until they are let go
    // (or, should a crew wait for them, long after).
    const auto holdThreads = [&]() {
        holding = 0;
        heldDone = 0;
        letGo = false;
        for (int i = 0; i < 2; ++i) {
            pool->start([&]() {
                ++holding;
                waitFor([&]() { return letGo.load(); });
                ++heldDone;
            });
        }
        return waitFor([&]() { return holding.load() == 2; });
    };
    QtConcurrent::run([&]() {
        {
            const WorkCrew::Scope first;
        }
        ASSERT_TRUE(holdThreads());
        {
            std::atomic<int> started{0};
            std::atomic<bool> release{false};
            const WorkCrew::Scope crew;
            ASSERT_TRUE(startTwoCopies(started, release));
            EXPECT_EQ(started.load(), 0);
            letGo = true;
            EXPECT_TRUE(waitFor([&]() { return started.load() == 2; }));
            release = true;
        }
        ASSERT_TRUE(holdThreads());
        std::atomic<int> ranLate{0};
        {
            const WorkCrew::Scope crew;
            EXPECT_TRUE(WorkCrew::active());
            ASSERT_TRUE(WorkCrew::startIdle([&]() { ++ranLate; }));
        }
        EXPECT_EQ(heldDone.load(), 0);
        letGo = true;
        EXPECT_TRUE(waitFor([&]() { return heldDone.load() == 2; }));
        EXPECT_EQ(ranLate.load(), 0);
    }).waitForFinished();
    letGo = true; // when a check above gave up
    // Nothing of the crew's is left in the pool's queue.
    EXPECT_TRUE(pool->waitForDone(20000));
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
