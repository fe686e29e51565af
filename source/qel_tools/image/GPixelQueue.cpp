/*
 * Queues pixel coordinates, first in first out, as a byte stream of steps from the previous point,
 * held in fixed-size chunks. Pushing writes to the last chunk while popping reads from the first,
 * and each side tracks its own last point. Points are therefore decoded in exactly the order they
 * were encoded.
 */
#include "qel_tools/image/GPixelQueue.h"

#include "qel_tools/core/Error.h"

#include <new>

namespace vx {

namespace {

// A short step: both components in -7..7, stored biased by 8 in the two nibbles, so the byte is never 0.
constexpr uchar kEscape = 0;

bool isShort(qint64 d)
{
    return d >= -7 && d <= 7;
}

} // namespace

GPixelQueue::GPixelQueue() = default;

GPixelQueue::~GPixelQueue() = default;

void GPixelQueue::putByte(uchar byte)
{
    if (mWriteOffset == kChunkBytes) {
        // A chunk drained by takeByte is refilled before a new one is allocated.
        std::unique_ptr<uchar[]> chunk = std::move(mSpare);
        if (!chunk) {
            chunk.reset(new (std::nothrow) uchar[kChunkBytes]);
            if (!chunk)
                throw OutOfMemoryError();
        }
        mChunks.push_back(std::move(chunk));
        mWriteOffset = 0;
        const size_t held = mChunks.size() + (mSpare ? 1 : 0);
        if (held > mPeakChunks)
            mPeakChunks = held;
    }
    mChunks.back()[mWriteOffset++] = byte;
}

uchar GPixelQueue::takeByte()
{
    if (mReadOffset == kChunkBytes) {
        // Kept for putByte to reuse; a spare already held is freed by this assignment.
        mSpare = std::move(mChunks.front());
        mChunks.pop_front();
        mReadOffset = 0;
    }
    return mChunks.front()[mReadOffset++];
}

void GPixelQueue::push(int x, int y)
{
    // In 64 bits: the step between two far-apart 32-bit coordinates does not fit in 32.
    const qint64 dx = qint64(x) - mLastPushX;
    const qint64 dy = qint64(y) - mLastPushY;
    if (isShort(dx) && isShort(dy)) {
        // The step (1, -1) gives nibbles 9 and 7, the byte 0x97.
        putByte(uchar(((dx + 8) << 4) | (dy + 8)));
    } else {
        // A longer step costs nine bytes: the escape, then x and y whole, low byte first.
        putByte(kEscape);
        for (const int value : {x, y}) {
            const quint32 bits = quint32(value);
            for (int shift = 0; shift < 32; shift += 8)
                putByte(uchar(bits >> shift));
        }
    }
    mLastPushX = x;
    mLastPushY = y;
    ++mPushed;
}

// The queue must hold a point, as the first byte is taken unconditionally.
void GPixelQueue::pop(int* x, int* y)
{
    const uchar byte = takeByte();
    if (byte != kEscape) {
        mLastPopX += (byte >> 4) - 8;
        mLastPopY += (byte & 0xf) - 8;
    } else {
        int* targets[] = {&mLastPopX, &mLastPopY};
        for (int* target : targets) {
            quint32 bits = 0;
            for (int shift = 0; shift < 32; shift += 8)
                bits |= quint32(takeByte()) << shift;
            *target = int(bits);
        }
    }
    *x = mLastPopX;
    *y = mLastPopY;
    ++mPopped;
}

} // namespace vx
