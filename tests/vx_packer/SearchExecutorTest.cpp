#include "packer/SearchExecutor.h"
#include "packer/PoolExecutor.h"

#include "PathTestSupport.h"

#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace vx;

using packertest::PoolSize;

namespace {

using Clock = std::chrono::steady_clock;

template <typename Condition>
bool waitFor(Condition condition)
{
    const Clock::time_point until = Clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (Clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Work ahead of a fake search: each item is busy for a while (or until it is told to give way), and
// counts how often it was made.
class FakeWorkAhead : public WorkAhead
{
public:
    FakeWorkAhead(std::size_t size, std::chrono::microseconds each)
        : mMade(size)
        , mEach(each)
    {
    }

    std::size_t size() const override { return mMade.size(); }
    void make(std::size_t index) override
    {
        running.fetch_add(1);
        mMade[index].fetch_add(1);
        const Clock::time_point until = Clock::now() + mEach;
        while (Clock::now() < until) {
            if (AbandonCheck::abandoned()) {
                gaveWay.fetch_add(1);
                break;
            }
        }
        running.fetch_sub(1);
    }

    int made(std::size_t index) const { return mMade[index].load(); }
    int madeCount() const
    {
        int count = 0;
        for (const std::atomic<int>& made : mMade)
            count += made.load() > 0 ? 1 : 0;
        return count;
    }

    std::atomic<int> running{0};
    std::atomic<int> gaveWay{0};

private:
    std::vector<std::atomic<int>> mMade;
    std::chrono::microseconds mEach;
};

// Runs on a pool thread, as a packer does.
template <typename Fn>
void onPoolThread(Fn fn)
{
    QtConcurrent::run(fn).waitForFinished();
}

} // namespace

// The steps of a fake search: items that run lists of their own (as an attempt runs the chunks of its
// differences), and items that fail, on this thread alone, on the pool, and on a crew.
TEST(SearchExecutor, RunsEveryItemOnceWithNestedListsAndHandsOnTheLowestError)
{
    PoolSize pool;
    for (const int threads : {1, 2, 8}) {
        for (const bool crew : {false, true}) {
            SCOPED_TRACE(threads);
            SCOPED_TRACE(crew);
            pool.set(threads);
            onPoolThread([crew = crew]() {
                PoolExecutor pooled(crew);
                for (SearchExecutor* executor :
                     {&SearchExecutor::inlineExecutor(), static_cast<SearchExecutor*>(&pooled)}) {
                    std::vector<std::atomic<int>> outer(50);
                    std::vector<std::atomic<int>> inner(50 * 8);
                    executor->run(50, [&](std::size_t i) {
                        outer[i].fetch_add(1);
                        executor->run(
                            8, [&](std::size_t j) { inner[i * 8 + j].fetch_add(1); }, true);
                    });
                    for (const std::atomic<int>& runs : outer)
                        EXPECT_EQ(runs.load(), 1);
                    for (const std::atomic<int>& runs : inner)
                        EXPECT_EQ(runs.load(), 1);

                    std::vector<std::atomic<int>> ran(40);
                    try {
                        executor->run(40, [&](std::size_t i) {
                            ran[i].fetch_add(1);
                            if (i == 7 || i == 30)
                                throw std::runtime_error(std::to_string(i));
                        });
                        ADD_FAILURE() << "no error handed on";
                    } catch (const std::runtime_error& error) {
                        EXPECT_STREQ(error.what(), "7");
                    }
                    for (const std::atomic<int>& runs : ran)
                        EXPECT_EQ(runs.load(), 1);

                    // A step given up says so; the calling thread starts no more items (workers that
                    // took some already may finish the list).
                    std::atomic<int> started{0};
                    const AbandonCheck check([&]() { return started.load() >= 3; });
                    EXPECT_THROW(executor->run(100, [&](std::size_t) { started.fetch_add(1); }), WorkAbandoned);
                    if (executor == &SearchExecutor::inlineExecutor()) {
                        EXPECT_EQ(started.load(), 3);
                    }
                }
            });
        }
    }
}

// On a pool of more threads than the process has cores, the executor's crew takes only the cores: more
// threads would take turns on them with the thread they work for.
TEST(SearchExecutor, KeepsItsCrewToTheCores)
{
    PoolSize pool;
    const int cores = QThread::idealThreadCount();
    pool.set(cores + 3);
    QThreadPool::globalInstance()->waitForDone();
    onPoolThread([cores]() {
        PoolExecutor executor(true);
        EXPECT_EQ(executor.idleThreads(), cores - 1);
        EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), cores);
        EXPECT_EQ(executor.worksAhead(), cores > 1);
    });
}

// Work offered ahead runs on the crew's idle workers, each item once; a new offer replaces it, and once
// withdrawn none of its items starts or still runs. Without a crew, or on this thread, nothing runs ahead.
TEST(SearchExecutor, WorkAheadRunsOnIdleWorkersUntilReplacedOrWithdrawn)
{
    if (QThread::idealThreadCount() < 2)
        GTEST_SKIP() << "one core: no crew";
    PoolSize pool;
    pool.set(4);
    QThreadPool::globalInstance()->waitForDone();
    onPoolThread([]() {
        EXPECT_FALSE(SearchExecutor::inlineExecutor().worksAhead());
        EXPECT_FALSE(PoolExecutor().worksAhead());

        PoolExecutor executor(true);
        ASSERT_TRUE(executor.worksAhead());
        const auto quick = std::make_shared<FakeWorkAhead>(200, std::chrono::microseconds(0));
        executor.offerAhead(quick);
        ASSERT_TRUE(waitFor([&]() { return quick->madeCount() == 200; }));
        for (std::size_t i = 0; i < quick->size(); ++i)
            EXPECT_EQ(quick->made(i), 1);

        const auto replaced = std::make_shared<FakeWorkAhead>(10000, std::chrono::milliseconds(1));
        executor.offerAhead(replaced);
        ASSERT_TRUE(waitFor([&]() { return replaced->madeCount() > 0; }));
        const auto slow = std::make_shared<FakeWorkAhead>(10000, std::chrono::milliseconds(1));
        executor.offerAhead(slow);
        ASSERT_TRUE(waitFor([&]() { return replaced->running.load() == 0 && slow->madeCount() > 0; }));
        const int replacedMade = replaced->madeCount();

        executor.withdrawAhead();
        EXPECT_EQ(slow->running.load(), 0);
        const int slowMade = slow->madeCount();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(slow->madeCount(), slowMade);
        EXPECT_LT(slowMade, 10000);
        EXPECT_EQ(replaced->madeCount(), replacedMade);
    });
}

// An item made ahead is told to give way when the search posts a step, and the step's items run.
TEST(SearchExecutor, WorkAheadGivesWayToAStepPostedMeanwhile)
{
    if (QThread::idealThreadCount() < 2)
        GTEST_SKIP() << "one core: no crew";
    PoolSize pool;
    pool.set(2);
    // The crew takes only threads that are idle: none may still be leaving an earlier test.
    QThreadPool::globalInstance()->waitForDone();
    onPoolThread([]() {
        PoolExecutor executor(true);
        ASSERT_TRUE(executor.worksAhead());
        const auto lasting = std::make_shared<FakeWorkAhead>(1, std::chrono::seconds(10));
        executor.offerAhead(lasting);
        ASSERT_TRUE(waitFor([&]() { return lasting->running.load() == 1; }));
        std::atomic<int> ran{0};
        executor.run(4, [&](std::size_t) { ran.fetch_add(1); });
        EXPECT_EQ(ran.load(), 4);
        EXPECT_TRUE(waitFor([&]() { return lasting->gaveWay.load() == 1; }));
        executor.withdrawAhead();
    });
}
