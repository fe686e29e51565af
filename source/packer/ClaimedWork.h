#pragma once

#include "packer/SearchExecutor.h"
#include "packer/WorkCrew.h"
#include "qel_tools/core/LentPoolPlace.h"

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <atomic>
#include <exception>
#include <vector>

namespace vx {

// One item of work that either a worker of the global pool or the calling thread does, whichever claims
// it first. Derive the item type from it; errors are kept for the caller to rethrow in item order.
struct ClaimedWork
{
    std::exception_ptr error;
    std::atomic<bool> claimed{false};

    ClaimedWork() = default;
    ClaimedWork(const ClaimedWork&) = delete;
    ClaimedWork& operator=(const ClaimedWork&) = delete;
    // Moved only while nobody works on it (when a list of items grows).
    ClaimedWork(ClaimedWork&& other) noexcept
        : error(std::move(other.error))
        , claimed(other.claimed.load())
    {
    }
};

namespace ClaimedWorkDetail {

template <typename Item, typename Fn>
void claimAndRun(Item& item, Fn& fn)
{
    if (item.claimed.exchange(true, std::memory_order_acq_rel))
        return;
    try {
        fn(item);
    } catch (...) {
        // Pool threads must not throw (Qt Concurrent would wrap the exception); the caller rethrows it.
        item.error = std::current_exception();
    }
}

} // namespace ClaimedWorkDetail

// Runs fn on every item once, on the global pool when `parallel` and there is more than one item, with
// the calling thread working too. The packer calling this runs on the same pool: waiting idle would
// leave its own core unused (half of a two-core machine), and with a saturated pool the map would only
// start once the caller steals it. So the caller claims items itself (from the front or the back) while
// the pool's workers take them from the front; when the caller meets claimed items, only the work already
// running remains to be waited for. Errors stay in the items. While a work crew is active (a packer is
// placing sprites) its workers take the items instead of a map's: they are awake already.
template <typename Item, typename Fn>
void runClaimedWork(std::vector<Item>& items, Fn fn, bool parallel, bool callerFromBack)
{
    if (!parallel || items.size() < 2 || QThreadPool::globalInstance()->maxThreadCount() < 2) {
        for (Item& item : items) {
            if (AbandonCheck::abandoned())
                throw WorkAbandoned();
            ClaimedWorkDetail::claimAndRun(item, fn);
        }
        return;
    }
    bool abandoned = false;
    const auto claim = [&](Item& item) {
        if (!abandoned && AbandonCheck::abandoned())
            abandoned = true;
        if (abandoned)
            item.claimed.store(true, std::memory_order_release); // the workers pass it by
        else
            ClaimedWorkDetail::claimAndRun(item, fn);
    };
    const auto claimAll = [&]() {
        if (callerFromBack) {
            for (auto it = items.rbegin(); it != items.rend(); ++it)
                claim(*it);
        } else {
            for (Item& item : items)
                claim(item);
        }
    };
    if (WorkCrew::active()) {
        WorkCrew::Job job;
        job.size = items.size();
        job.run = [&items, &fn](std::size_t index) { ClaimedWorkDetail::claimAndRun(items[index], fn); };
        WorkCrew::post(job);
        {
            // Taken back however the claiming ends: the workers must not keep a job that is gone.
            struct Finish
            {
                WorkCrew::Job& job;
                ~Finish() { WorkCrew::finish(job); }
            } finish{job};
            claimAll();
        }
        if (abandoned)
            throw WorkAbandoned();
        return;
    }
    QThreadPool* pool = QThreadPool::globalInstance();
    QFuture<void> future = QtConcurrent::map(pool, items,
                                             [&fn](Item& item) { ClaimedWorkDetail::claimAndRun(item, fn); });
    claimAll();
    {
        // While this thread sleeps its pool slot is lent out: when the caller holds the pool's last free
        // thread (one core, or a pool sized down), the map's task is still queued and could never start.
        const LentPoolPlace lent;
        future.waitForFinished();
    }
    if (abandoned)
        throw WorkAbandoned();
}

} // namespace vx
