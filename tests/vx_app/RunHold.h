#pragma once

// Holds every packing run at its start (its "packer start" event, raised on the run's thread, which has lent
// its place in the pool by then) until the test lets it go on, so that what the user does happens while the
// run is certainly going.

#include "qel_tools/core/UsageEvents.h"

#include <QAtomicInt>
#include <QHash>
#include <QSemaphore>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <array>

namespace apptest {

// Runs are let go each on its own, by the order they started in.
class RunHold
{
public:
    RunHold()
        : mPrevious(vx::UsageEvents::reporter())
    {
        sHold = this;
        vx::UsageEvents::setReporter(&report);
    }
    ~RunHold()
    {
        vx::UsageEvents::setReporter(mPrevious);
        sHold = nullptr;
    }
    RunHold(const RunHold&) = delete;
    RunHold& operator=(const RunHold&) = delete;

    bool waitForRun() { return mReached.tryAcquire(1, 30000); }
    void letGoOn(int run = 0) { mGoOn.at(run).release(); }

private:
    static void report(const QString& event, const QHash<QString, QVariant>& properties)
    {
        if (sHold->mPrevious)
            sHold->mPrevious(event, properties);
        if (event != QStringLiteral("packer start"))
            return;
        const int run = std::min(sHold->mStarted.fetchAndAddOrdered(1), int(sHold->mGoOn.size()) - 1);
        sHold->mReached.release();
        // Bounded, so a failing test cannot hold the run for ever.
        sHold->mGoOn.at(run).tryAcquire(1, 30000);
    }

    static inline RunHold* sHold = nullptr;
    vx::UsageEvents::Reporter mPrevious;
    QSemaphore mReached;
    QAtomicInt mStarted;
    std::array<QSemaphore, 2> mGoOn;
};

} // namespace apptest
