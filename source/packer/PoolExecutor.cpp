#include "packer/PoolExecutor.h"

#include "packer/ClaimedWork.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace vx {

namespace {

// One offer of work ahead: its items are claimed in order by the crew's workers while they are idle.
struct Offer
{
    explicit Offer(std::shared_ptr<WorkAhead> work)
        : work(std::move(work))
        , size(this->work->size())
    {
    }

    const std::shared_ptr<WorkAhead> work;
    const std::size_t size;
    std::atomic<std::size_t> next{0};
    std::atomic<int> running{0};
    std::atomic<bool> closed{false};

    bool exhausted() const { return closed.load() || next.load(std::memory_order_relaxed) >= size; }

    // Makes items in order until none is left, the offer is withdrawn, or a step is posted to the crew
    // (the worker makes way for it); an item being made is given up between its parts then.
    void run()
    {
        running.fetch_add(1);
        while (!closed.load() && !WorkCrew::makeWay()) {
            const std::size_t index = next.fetch_add(1, std::memory_order_relaxed);
            if (index >= size)
                break;
            const AbandonCheck check([this]() { return closed.load() || WorkCrew::makeWay(); });
            try {
                work->make(index);
            } catch (...) {
                // The item's own: the step that needs it makes it again.
            }
        }
        running.fetch_sub(1);
    }

    void waitIdle() const
    {
        while (running.load() > 0)
            std::this_thread::yield();
    }
};

} // namespace

// Hands the offered work to the crew's workers as idle tasks, at most one task per worker.
class PoolExecutor::Ahead
{
public:
    explicit Ahead(int tasks)
        : mShared(std::make_shared<Shared>())
        , mMostTasks(tasks)
    {
    }
    ~Ahead() { withdraw(); }

    // Null offers nothing.
    void offer(std::shared_ptr<WorkAhead> work)
    {
        std::shared_ptr<Offer> before;
        {
            const std::lock_guard<std::mutex> locked(mShared->lock);
            before = std::move(mShared->current);
            if (work) {
                mShared->current = std::make_shared<Offer>(std::move(work));
                const int missing = mMostTasks - mShared->tasks;
                if (missing > 0 && startTasks(mShared, missing))
                    mShared->tasks += missing;
            }
        }
        if (before)
            before->closed.store(true);
    }

    void withdraw()
    {
        std::shared_ptr<Offer> offer;
        {
            const std::lock_guard<std::mutex> locked(mShared->lock);
            offer = std::move(mShared->current);
        }
        if (offer) {
            offer->closed.store(true);
            offer->waitIdle();
        }
    }

private:
    struct Shared
    {
        std::mutex lock;
        std::shared_ptr<Offer> current;
        int tasks = 0; // started on the crew and not ended
    };

    // Under the lock.
    static bool startTasks(const std::shared_ptr<Shared>& shared, int count)
    {
        return WorkCrew::startIdle([shared]() { runTask(shared); }, count);
    }

    static void runTask(const std::shared_ptr<Shared>& shared)
    {
        std::shared_ptr<Offer> offer;
        {
            const std::lock_guard<std::mutex> locked(shared->lock);
            offer = shared->current;
        }
        if (offer)
            offer->run();
        const std::lock_guard<std::mutex> locked(shared->lock);
        // Back in line for the next idle moment while items are left (of this offer or the next).
        if (shared->current && !shared->current->exhausted() && startTasks(shared, 1))
            return;
        --shared->tasks;
    }

    std::shared_ptr<Shared> mShared;
    // At most one task per worker.
    const int mMostTasks;
};

PoolExecutor::PoolExecutor(bool keepCrew)
    : mHelpers(std::max(0, std::min(QThreadPool::globalInstance()->maxThreadCount(), QThread::idealThreadCount()) - 1))
{
    if (keepCrew) {
        mCrew.emplace(mHelpers);
        mAhead = std::make_unique<Ahead>(mHelpers);
    }
}

PoolExecutor::~PoolExecutor()
{
    // The work ahead reads what its owner holds: it ends before the crew does.
    mAhead.reset();
}

void PoolExecutor::run(std::size_t count, const Item& item, bool callerFromBack)
{
    struct Slot : ClaimedWork
    {
        std::size_t index = 0;
    };
    std::vector<Slot> items(count);
    for (std::size_t i = 0; i < count; ++i)
        items[i].index = i;
    runClaimedWork(
        items, [&item](Slot& slot) { item(slot.index); }, mHelpers > 0, callerFromBack);
    for (const Slot& slot : items) {
        if (slot.error)
            std::rethrow_exception(slot.error);
    }
}

bool PoolExecutor::worksAhead() const
{
    return mAhead && WorkCrew::active();
}

void PoolExecutor::offerAhead(std::shared_ptr<WorkAhead> work)
{
    if (worksAhead())
        mAhead->offer(std::move(work));
}

void PoolExecutor::withdrawAhead()
{
    if (mAhead)
        mAhead->withdraw();
}

bool PoolExecutor::startIdle(std::function<void()> task)
{
    // A crew holds the pool's idle threads; its workers run tasks when they have nothing else to do.
    return WorkCrew::startIdle(task) || QThreadPool::globalInstance()->tryStart(task);
}

int PoolExecutor::idleThreads() const
{
    return mHelpers;
}

} // namespace vx
