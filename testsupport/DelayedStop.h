#pragma once

// A stop asked for from another thread a while after it is made, and how long the work took to end
// after it.

#include "qel_tools/core/IAbortCheck.h"

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <thread>

namespace vxtest {

class DelayedStop : public vx::IAbortCheck
{
public:
    explicit DelayedStop(int milliseconds)
        : mThread([this, milliseconds] {
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
            mSinceStop.start();
            mSet.store(true);
        })
    {
    }

    ~DelayedStop() override
    {
        if (mThread.joinable())
            mThread.join();
    }

    DelayedStop(const DelayedStop&) = delete;
    DelayedStop& operator=(const DelayedStop&) = delete;

    int shouldAbort() const override { return mSet.load() ? 1 : 0; }

    // Waits for the stop to be asked for; the milliseconds since it was.
    qint64 sinceStop()
    {
        if (mThread.joinable())
            mThread.join();
        return mSinceStop.elapsed();
    }

private:
    std::atomic<bool> mSet{false};
    QElapsedTimer mSinceStop;
    std::thread mThread;
};

} // namespace vxtest
