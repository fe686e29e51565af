#pragma once

// Every thread of Qt's global pool held by a task that waits, so that work started meanwhile waits in
// the pool's queue until release(): a test sets up what must come first (a connection, a stop) before
// that work can run. Released at the latest when it goes.

#include <QSemaphore>
#include <QThreadPool>

#include <memory>

namespace vxtest {

class HeldPool
{
public:
    HeldPool()
        : mThreads(QThreadPool::globalInstance()->maxThreadCount())
    {
        for (int i = 0; i < mThreads; ++i) {
            QThreadPool::globalInstance()->start([held = mHeld, release = mRelease] {
                held->release();
                release->acquire();
            });
        }
        mHeld->acquire(mThreads);
    }
    ~HeldPool() { release(); }
    HeldPool(const HeldPool&) = delete;
    HeldPool& operator=(const HeldPool&) = delete;

    void release()
    {
        if (mReleased)
            return;
        mReleased = true;
        mRelease->release(mThreads);
    }

private:
    const int mThreads;
    bool mReleased = false;
    std::shared_ptr<QSemaphore> mHeld = std::make_shared<QSemaphore>();
    std::shared_ptr<QSemaphore> mRelease = std::make_shared<QSemaphore>();
};

} // namespace vxtest
