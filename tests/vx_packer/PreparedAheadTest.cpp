/*
 * Tests for PreparedAhead, which makes indexed values through a callback, possibly on pool
 * threads, while a loop takes them in order. Each test sets the size of the global thread pool,
 * builds a PoolExecutor and hands it to a PreparedAhead, then drives that with take, release or
 * ready. Atomic counters raised inside the callbacks show how often values were made, whichever
 * thread made them. The pool is shared by the whole process, so the tests end by setting its size
 * back to the ideal thread count.
 */
#include "packer/PreparedAhead.h"
#include "packer/PoolExecutor.h"

#include "qel_tools/core/Error.h"

#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace vx;

namespace {

constexpr int kCount = 200;

// Some work, so that helpers get to make values while the loop takes others.
long long slowSquare(int index)
{
    // Volatile keeps the compiler from dropping the loop, as its sum is never used.
    volatile long long sink = 0;
    for (int i = 0; i < 20000; ++i)
        sink = sink + i;
    return (long long)index * index;
}

} // namespace

TEST(PreparedAhead, EveryValueIsMadeOnceAndTakenInOrderOnAnyNumberOfThreads)
{
    // With a crew the helpers are its workers' idle tasks.
    for (const auto& [threads, crew] : {std::pair{1, false}, {2, false}, {8, false}, {2, true}, {8, true}}) {
        SCOPED_TRACE(threads);
        SCOPED_TRACE(crew);
        QThreadPool::globalInstance()->setMaxThreadCount(threads);
        // Sized once and never grown, since atomics can be neither copied nor moved.
        std::vector<std::atomic<int>> made(kCount);
        // The loop runs on a pool thread, as a packer does.
        const std::vector<long long> taken = QtConcurrent::run([&, crew = crew]() {
                                                 // Declared before the PreparedAhead that uses it, so
                                                 // it is destroyed after it.
                                                 PoolExecutor executor(crew);
                                                 PreparedAhead<long long> prepared(
                                                     kCount,
                                                     [&](int index) {
                                                         made[std::size_t(index)].fetch_add(1);
                                                         return std::make_unique<long long>(slowSquare(index));
                                                     },
                                                     4, 2, executor);
                                                 std::vector<long long> values;
                                                 for (int i = 0; i < kCount; ++i) {
                                                     // The value is copied into the list before its index
                                                     // is released on the next line.
                                                     values.push_back(prepared.take(i));
                                                     prepared.release(i);
                                                 }
                                                 return values;
                                             }).result();
        ASSERT_EQ(int(taken.size()), kCount);
        for (int i = 0; i < kCount; ++i) {
            EXPECT_EQ(taken[std::size_t(i)], (long long)i * i);
            // A count of 2 would mean that a helper and the loop both made the same value.
            EXPECT_EQ(made[std::size_t(i)].load(), 1);
        }
    }
    QThreadPool::globalInstance()->setMaxThreadCount(QThread::idealThreadCount());
}

TEST(PreparedAhead, AnErrorIsRethrownWhereItsValueIsTakenAndALoopMayStopEarly)
{
    QThreadPool::globalInstance()->setMaxThreadCount(4);
    std::atomic<int> made{0};
    {
        PoolExecutor executor;
        PreparedAhead<int> prepared(
            kCount,
            [&](int index) {
                // Counted before the throw, so the failed index 2 adds to the total as well.
                made.fetch_add(1);
                if (index == 2)
                    throw Error(QStringLiteral("no value"));
                return std::make_unique<int>(index);
            },
            3, 2, executor);
        EXPECT_EQ(prepared.take(0), 0);
        EXPECT_EQ(prepared.take(1), 1);
        EXPECT_THROW(prepared.take(2), Error);
        // The error belongs to index 2 alone: the loop can go on and take the next value.
        EXPECT_EQ(prepared.take(3), 3);
    }
    // Nothing is made after the loop has gone, and nothing far beyond where it stopped.
    QThreadPool::globalInstance()->waitForDone();
    // Indexes 0 to 3 were taken, and at most 3 more may have been started ahead, so 7 of the 200
    // is the limit.
    EXPECT_LE(made.load(), 4 + 3);
    QThreadPool::globalInstance()->setMaxThreadCount(QThread::idealThreadCount());
}

// A value is ready only once made, error-free; asking neither makes nor waits for one.
TEST(PreparedAhead, ReadyGivesOnlyValuesMadeWithoutError)
{
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    std::atomic<int> made{0};
    {
        PoolExecutor executor;
        PreparedAhead<int> prepared(
            kCount,
            [&](int index) {
                made.fetch_add(1);
                if (index == 1)
                    throw Error(QStringLiteral("no value"));
                return std::make_unique<int>(index * 10);
            },
            3, 2, executor);
        EXPECT_EQ(prepared.ready(0), nullptr);
        // Neither building the object nor asking for index 0 has run the callback.
        EXPECT_EQ(made.load(), 0);
        const int& first = prepared.take(0);
        // Comparing addresses shows that ready hands out the very object take returned, not an
        // equal copy.
        ASSERT_EQ(prepared.ready(0).get(), &first);
        EXPECT_EQ(*prepared.ready(0), 0);
        EXPECT_THROW(prepared.take(1), Error);
        // A failed value reads as null here, while take throws its error.
        EXPECT_EQ(prepared.ready(1), nullptr);
        EXPECT_EQ(prepared.ready(-1), nullptr);
        // Valid indexes end at kCount - 1, so 200 is the first one past the end and gives null, as
        // -1 does.
        EXPECT_EQ(prepared.ready(kCount), nullptr);
        prepared.release(0);
        EXPECT_EQ(prepared.ready(0), nullptr);
    }
    QThreadPool::globalInstance()->setMaxThreadCount(QThread::idealThreadCount());
}
