#pragma once

#include <QList>

namespace vx {

// A first-in-first-out queue without a size limit. Elements live in fixed-size chunks that are
// never moved or copied once written; fully read chunks are kept on a free list and reused
// before a new chunk is allocated, so memory follows the largest number of elements queued at once.
template <typename T>
class GInfiniteFifo
{
public:
    explicit GInfiniteFifo(int bufferSize)
        : bufferSize(bufferSize < 1 ? 1 : bufferSize)
    {
        addWriteBuffer();
        readBuffer = readQueue.takeFirst();
        readIndex = 0;
    }

    virtual ~GInfiniteFifo()
    {
        for (T* chunk : allBuffers)
            delete[] chunk;
    }

    GInfiniteFifo(const GInfiniteFifo&) = delete;
    GInfiniteFifo& operator=(const GInfiniteFifo&) = delete;

    // Starts a new chunk for writing: a reused one when there is one, else a fresh allocation.
    void addWriteBuffer()
    {
        T* chunk;
        if (!freeBuffers.isEmpty()) {
            chunk = freeBuffers.takeFirst();
        } else {
            chunk = new T[bufferSize]();
            allBuffers.append(chunk);
        }
        readQueue.append(chunk);
        writeBuffer = chunk;
        writeIndex = 0;
    }

    void push(const T& value)
    {
        if (writeIndex == bufferSize)
            addWriteBuffer();
        writeBuffer[writeIndex++] = value;
    }

    // Only on a non-empty queue.
    T pop()
    {
        if (readIndex == bufferSize) {
            freeBuffers.append(readBuffer);
            readBuffer = readQueue.takeFirst();
            readIndex = 0;
        }
        return readBuffer[readIndex++];
    }

    bool isEmpty() const { return readBuffer == writeBuffer && readIndex == writeIndex; }

    // Number of chunks ever allocated (reused ones counted once).
    int allocatedBufferCount() const { return int(allBuffers.size()); }

private:
    QList<T*> allBuffers;
    QList<T*> readQueue;
    QList<T*> freeBuffers;
    T* readBuffer = nullptr;
    T* writeBuffer = nullptr;
    int readIndex = 0;
    int writeIndex = 0;
    int bufferSize;
};

} // namespace vx
