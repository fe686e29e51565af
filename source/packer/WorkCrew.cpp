#include "packer/WorkCrew.h"

#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#if defined(__linux__)
#include <sched.h>
#endif

namespace vx {

namespace {

using Clock = std::chrono::steady_clock;

// How long a worker without work looks for new work before it sleeps, and a poster waits for its
// running items before it sleeps: longer than the packer's own steps between two parallel ones.
constexpr std::chrono::microseconds kWorkerLooks{300};
constexpr std::chrono::microseconds kPosterLooks{100};
// Workers that look at the same time; the others sleep at once. Two take a new list's first items the
// moment it is posted and the sleepers wake for the rest; more would only take cores from the threads
// that work, the packer's own thread first, on a machine with more threads than free cores.
constexpr int kMostLookers = 2;

void relax()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// The core the calling thread runs on now, or -1 where that is not known.
int currentCore()
{
#if defined(__linux__)
    return sched_getcpu();
#else
    return -1;
#endif
}

// Moves the calling thread off `core` when it runs there and may run on another; the cores it may run on
// stay as they were. A worker started on the core of the thread that opened the crew shares that core
// with it: where the scheduler knows of no cache the cores share (as on virtual machines), it wakes both
// there again and again and only its balancing parts them, tens of milliseconds later, while the other
// core idles. A process's first packing started so most of the time on a two-core virtual machine.
void moveOffCore([[maybe_unused]] int core)
{
#if defined(__linux__)
    cpu_set_t allowed;
    if (core < 0 || sched_getcpu() != core || sched_getaffinity(0, sizeof(allowed), &allowed) != 0
        || !CPU_ISSET(core, &allowed) || CPU_COUNT(&allowed) < 2)
        return;
    cpu_set_t others = allowed;
    CPU_CLR(core, &others);
    // Leaving the core's set moves the thread at once; the set given back keeps it where it went.
    if (sched_setaffinity(0, sizeof(others), &others) == 0)
        sched_setaffinity(0, sizeof(allowed), &allowed);
#endif
}

struct Crew
{
    std::mutex lock;
    std::condition_variable workPosted;
    std::condition_variable workDone;
    // Open jobs in posting order; the workers take the newest first, the parts of what runs already.
    std::vector<WorkCrew::Job*> jobs;
    std::deque<std::function<void()>> idleTasks;
    // Raised with every change a worker looks for: a job, an idle task, the end of the crew.
    std::atomic<std::uint64_t> generation{0};
    std::atomic<int> waitingPosters{0};
    std::uint64_t sequence = 0;
    int scopes = 0;
    int workers = 0;
    int sleepers = 0;
    int lookers = 0;
    bool ending = false;
    // Where the thread that opened the crew ran then (-1: not known).
    int openerCore = -1;
    // Workers handed to the pool's queue that no thread has taken yet (they count in `workers`).
    std::vector<QRunnable*> queued;
    // Pool threads this crew's workers have taken, and those that may still be on their way back to the
    // pool when the next crew opens: the ones the last crew's workers took, and the ones its workers that
    // were taken back from the queue unstarted waited for. A thread is the pool's again only once its task
    // has returned, a moment after its worker left the crew.
    int threadsTaken = 0;
    int threadsHandedBack = 0;
};

Crew& crew()
{
    static Crew* instance = new Crew;
    return *instance;
}

std::atomic<bool> gActive{false};
// Jobs posted so far, and on a worker running an idle task how many had been when it started.
std::atomic<std::uint64_t> gPosted{0};
thread_local std::uint64_t tPostedBeforeTask = 0;

// The newest open job after `after` (a sequence number), with a worker counted on it. Under the lock.
WorkCrew::Job* claimJob(Crew& c, std::uint64_t after)
{
    for (auto it = c.jobs.rbegin(); it != c.jobs.rend(); ++it) {
        WorkCrew::Job* job = *it;
        if (job->sequence <= after)
            break;
        if (job->next.load(std::memory_order_relaxed) < job->size) {
            job->running.fetch_add(1);
            return job;
        }
    }
    return nullptr;
}

// Runs items of the job until none is left to start; the worker count taken by claimJob is given back.
void workOn(Crew& c, WorkCrew::Job& job)
{
    for (;;) {
        const std::size_t index = job.next.fetch_add(1);
        if (index >= job.size)
            break;
        job.run(index);
    }
    // The job may be gone once the count is zero: only the crew is touched afterwards.
    if (job.running.fetch_sub(1) == 1 && c.waitingPosters.load() > 0) {
        const std::lock_guard<std::mutex> locked(c.lock);
        c.workDone.notify_all();
    }
}

void workerMain(QRunnable* task)
{
    Crew& c = crew();
    std::unique_lock<std::mutex> locked(c.lock);
    const auto waiting = std::find(c.queued.begin(), c.queued.end(), task);
    if (waiting != c.queued.end())
        c.queued.erase(waiting);
    ++c.threadsTaken;
    const int openerCore = c.openerCore;
    locked.unlock();
    moveOffCore(openerCore);
    locked.lock();
    for (;;) {
        if (WorkCrew::Job* job = claimJob(c, 0)) {
            locked.unlock();
            workOn(c, *job);
            locked.lock();
            continue;
        }
        if (!c.idleTasks.empty()) {
            std::function<void()> task = std::move(c.idleTasks.front());
            c.idleTasks.pop_front();
            // Under the lock that found no job with items to start: any job posted from here on counts.
            tPostedBeforeTask = gPosted.load(std::memory_order_relaxed);
            locked.unlock();
            // An idle task keeps its own errors; one that escapes must not end a pool thread.
            try {
                task();
            } catch (...) {
            }
            task = nullptr;
            locked.lock();
            continue;
        }
        if (c.ending)
            break;
        const std::uint64_t seen = c.generation.load();
        bool changed = false;
        if (c.lookers < kMostLookers) {
            ++c.lookers;
            locked.unlock();
            const Clock::time_point until = Clock::now() + kWorkerLooks;
            for (int spins = 1; !changed; ++spins) {
                relax();
                changed = c.generation.load(std::memory_order_acquire) != seen;
                if (spins % 64 == 0 && Clock::now() > until)
                    break;
            }
            locked.lock();
            --c.lookers;
        }
        if (!changed) {
            ++c.sleepers;
            c.workPosted.wait(locked, [&c, seen] { return c.generation.load() != seen; });
            --c.sleepers;
        }
    }
    --c.workers;
    c.workDone.notify_all();
}

// A worker's pool task. It is counted in the crew's workers from the moment it is handed to the pool, and
// leaves the count when it leaves the crew or is taken back from the pool's queue unstarted.
class WorkerTask : public QRunnable
{
public:
    void run() override { workerMain(this); }
};

void raiseGeneration(Crew& c)
{
    c.generation.fetch_add(1);
    if (c.sleepers > 0)
        c.workPosted.notify_all();
}

} // namespace

WorkCrew::Scope::Scope(int mostWorkers)
{
    Crew& c = crew();
    std::unique_lock<std::mutex> locked(c.lock);
    // A crew still leaving is waited for: its workers hold pool threads this one needs.
    c.workDone.wait(locked, [&c] { return !c.ending; });
    if (c.scopes++ > 0)
        return;
    QThreadPool* pool = QThreadPool::globalInstance();
    c.openerCore = currentCore();
    const int wanted = std::min(pool->maxThreadCount() - 1, mostWorkers);
    // The workers of the crew that ended last hold their pool threads until their tasks have returned and
    // the pool has taken the threads back, a moment after they left the crew; on a busy machine that moment
    // can last long. A crew opened meanwhile (the next packing of a job) would find no idle thread, so it
    // queues as many workers on the pool as those threads: a pool thread whose task returns takes the
    // first task waiting before it goes idle. Nothing waits for them here.
    int toQueue = c.threadsHandedBack;
    for (int i = 0; i < wanted; ++i) {
        auto* task = new WorkerTask;
        if (!pool->tryStart(task)) {
            if (toQueue == 0) {
                delete task;
                break;
            }
            --toQueue;
            c.queued.push_back(task);
            pool->start(task);
        }
        ++c.workers;
    }
    gActive.store(c.workers > 0);
}

WorkCrew::Scope::~Scope()
{
    Crew& c = crew();
    std::unique_lock<std::mutex> locked(c.lock);
    if (--c.scopes > 0)
        return;
    gActive.store(false);
    c.ending = true;
    raiseGeneration(c);
    // Workers still in the pool's queue are taken back; one that a thread has taken already comes, finds
    // the crew ending and leaves.
    QThreadPool* pool = QThreadPool::globalInstance();
    int takenBack = 0;
    for (QRunnable* task : c.queued) {
        if (pool->tryTake(task)) {
            delete task;
            --c.workers;
            ++takenBack;
        }
    }
    c.queued.clear();
    c.workDone.wait(locked, [&c] { return c.workers == 0; });
    // Idle tasks are left only when no worker ever came; they are dropped (outside the lock).
    const std::deque<std::function<void()>> dropped = std::move(c.idleTasks);
    c.idleTasks.clear();
    c.threadsHandedBack = std::exchange(c.threadsTaken, 0) + takenBack;
    c.ending = false;
    c.workDone.notify_all();
    locked.unlock();
}

bool WorkCrew::active()
{
    return gActive.load(std::memory_order_relaxed);
}

void WorkCrew::post(Job& job)
{
    Crew& c = crew();
    const std::lock_guard<std::mutex> locked(c.lock);
    job.sequence = ++c.sequence;
    c.jobs.push_back(&job);
    gPosted.fetch_add(1, std::memory_order_release);
    raiseGeneration(c);
}

void WorkCrew::finish(Job& job)
{
    Crew& c = crew();
    std::unique_lock<std::mutex> locked(c.lock);
    c.jobs.erase(std::find(c.jobs.begin(), c.jobs.end(), &job));
    const Clock::time_point until = Clock::now() + kPosterLooks;
    while (job.running.load() > 0) {
        // The parts of the items still running come after this job: help with them.
        if (WorkCrew::Job* newer = claimJob(c, job.sequence)) {
            locked.unlock();
            workOn(c, *newer);
            locked.lock();
            continue;
        }
        const std::uint64_t seen = c.generation.load();
        locked.unlock();
        bool looking = true;
        for (int spins = 1; job.running.load(std::memory_order_acquire) > 0; ++spins) {
            relax();
            if (c.generation.load(std::memory_order_acquire) != seen)
                break;
            if (spins % 64 == 0 && Clock::now() > until) {
                looking = false;
                break;
            }
        }
        locked.lock();
        if (!looking) {
            c.waitingPosters.fetch_add(1);
            c.workDone.wait(locked, [&job] { return job.running.load() == 0; });
            c.waitingPosters.fetch_sub(1);
        }
    }
}

bool WorkCrew::makeWay()
{
    return gPosted.load(std::memory_order_acquire) != tPostedBeforeTask;
}

bool WorkCrew::startIdle(std::function<void()> task, int copies)
{
    Crew& c = crew();
    const std::lock_guard<std::mutex> locked(c.lock);
    if (c.workers == 0 || c.ending)
        return false;
    for (int i = 1; i < copies; ++i)
        c.idleTasks.push_back(task);
    c.idleTasks.push_back(std::move(task));
    raiseGeneration(c);
    return true;
}

} // namespace vx
