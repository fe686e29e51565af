/*
 * Pushes numbered points through the queue and pops them again, to check their order, the reuse of
 * storage chunks and refilling after the queue has run empty.
 */
#include "geometry/GInfiniteFifo.h"

#include <QPoint>

#include <gtest/gtest.h>

using namespace vx;

namespace {

TEST(GInfiniteFifo, DeliversInPushOrderAcrossChunks)
{
    // Ten points need ten chunks of 1, four chunks of 3 (the last partly filled) or part of one
    // chunk of 1024.
    for (int chunk : {1, 3, 1024}) {
        GInfiniteFifo<QPoint> fifo(chunk);
        EXPECT_TRUE(fifo.isEmpty());
        for (int i = 0; i < 10; ++i)
            fifo.push(QPoint(i, -i));
        for (int i = 0; i < 10; ++i) {
            ASSERT_FALSE(fifo.isEmpty());
            EXPECT_EQ(fifo.pop(), QPoint(i, -i)) << "chunk " << chunk;
        }
        EXPECT_TRUE(fifo.isEmpty());
    }
}

TEST(GInfiniteFifo, ReusesReadChunksBeforeAllocating)
{
    GInfiniteFifo<QPoint> fifo(1);
    // Never more than two points queued at once: the chunks read empty are handed back.
    int next = 0;
    int expected = 0;
    fifo.push(QPoint(next++, 0));
    for (int round = 0; round < 1000; ++round) {
        fifo.push(QPoint(next++, 0));
        EXPECT_EQ(fifo.pop().x(), expected++);
    }
    EXPECT_EQ(fifo.pop().x(), expected++);
    EXPECT_TRUE(fifo.isEmpty());
    // 1001 points pass through one-point chunks, so without reuse the count would come near that
    // number.
    EXPECT_LE(fifo.allocatedBufferCount(), 4);
}

TEST(GInfiniteFifo, EmptiedQueueTakesNewPoints)
{
    GInfiniteFifo<QPoint> fifo(2);
    // Five points do not fill chunks of two evenly, so a round ends partway through a chunk.
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 5; ++i)
            fifo.push(QPoint(round, i));
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(fifo.pop(), QPoint(round, i));
        EXPECT_TRUE(fifo.isEmpty());
    }
}

} // namespace
