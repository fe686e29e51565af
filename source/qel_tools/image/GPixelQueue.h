#pragma once

#include <QtGlobal>

#include <deque>
#include <memory>

namespace vx {

// A first-in-first-out queue of pixel positions that costs about one byte per queued pixel.
// Each position is stored as its step from the position pushed before it: a step of at most 7 pixels
// in both directions fits in one byte, any other position takes an escape byte and its two
// coordinates. Flood fills push neighbours of the pixel they have just visited, so nearly every step
// is short. Bytes live in fixed-size chunks; a chunk is released as soon as it has been read.
class GPixelQueue
{
public:
    GPixelQueue();
    ~GPixelQueue();

    GPixelQueue(const GPixelQueue&) = delete;
    GPixelQueue& operator=(const GPixelQueue&) = delete;

    // Throws OutOfMemoryError when a new chunk cannot be had.
    void push(int x, int y);
    // Only on a non-empty queue.
    void pop(int* x, int* y);

    bool isEmpty() const { return mPopped == mPushed; }
    // Entries pushed, and popped, since construction.
    quint64 pushedCount() const { return mPushed; }
    quint64 poppedCount() const { return mPopped; }
    // The most memory the chunks have held at one time.
    size_t peakBytes() const { return mPeakChunks * kChunkBytes; }

    static constexpr size_t kChunkBytes = size_t(1) << 16;

private:
    void putByte(uchar byte);
    uchar takeByte();

    std::deque<std::unique_ptr<uchar[]>> mChunks; // front: being read, back: being written
    std::unique_ptr<uchar[]> mSpare;              // one read chunk kept for the next write
    size_t mWriteOffset = kChunkBytes;
    size_t mReadOffset = 0;
    size_t mPeakChunks = 0;
    int mLastPushX = 0;
    int mLastPushY = 0;
    int mLastPopX = 0;
    int mLastPopY = 0;
    quint64 mPushed = 0;
    quint64 mPopped = 0;
};

} // namespace vx
