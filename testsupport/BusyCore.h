#pragma once

// A machine busy on the core a test works on: every thread of this process is held to one core of
// those it may use, beside threads that spin there, so that what the test does, and the programs it
// starts (a child takes its parent's cores), gets a share of that core alone. As it was afterwards.

#include <QDir>
#include <QString>
#include <QStringList>

#include <atomic>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/types.h>

namespace vxtest {

class BusyCore
{
public:
    explicit BusyCore(int spinners)
    {
        if (::sched_getaffinity(0, sizeof mEarlier, &mEarlier) != 0)
            return;
        int core = 0;
        while (core < CPU_SETSIZE && !CPU_ISSET(core, &mEarlier))
            ++core;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(core, &one);
        // The threads there are now (a pool's), and through this one those started later.
        mHeld = setAll(one);
        for (int i = 0; i < spinners; ++i) {
            mSpinners.emplace_back([this] {
                while (!mEnd.load(std::memory_order_relaxed)) { }
            });
        }
    }

    ~BusyCore()
    {
        mEnd.store(true);
        for (std::thread& spinner : mSpinners)
            spinner.join();
        setAll(mEarlier);
    }

    BusyCore(const BusyCore&) = delete;
    BusyCore& operator=(const BusyCore&) = delete;

    // Whether every thread was held to the one core.
    bool held() const { return mHeld; }

private:
    static bool setAll(const cpu_set_t& cores)
    {
        bool all = true;
        const QStringList threads =
            QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& thread : threads)
            all = ::sched_setaffinity(pid_t(thread.toInt()), sizeof cores, &cores) == 0 && all;
        return all && !threads.isEmpty();
    }

    cpu_set_t mEarlier{};
    bool mHeld = false;
    std::atomic<bool> mEnd{false};
    std::vector<std::thread> mSpinners;
};

} // namespace vxtest
