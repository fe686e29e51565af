#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>

namespace vx {

// Workers on the global pool's idle threads that stay there while a packer runs and take the items of
// its many short parallel steps the moment they are posted. A packer posts thousands of lists of
// items of a fraction of a millisecond each; a fresh map per list waits for sleeping pool threads to
// wake (a tenth of a millisecond and more on virtual machines) and leaves most cores idle. Two workers
// look for work for a moment before they sleep, so the next list finds them awake; the others wake to it.
//
// The workers are pool tasks, so they count against the pool's thread limit like any other work: a
// scope takes the threads that are idle when it starts, at most one fewer than the limit (the thread that
// opened the scope works too) and at most as many as the scope asks for. Where those are too few, it
// queues as many workers on the pool as the last crew's workers held threads: those threads take them the
// moment their tasks have returned, so a crew opened right after another gets its workers however long
// the handing back takes. Scopes nest and may overlap; the first one takes the workers, and the last one
// to end takes back those still queued, sends the others back to the pool and waits until they have left.
class WorkCrew
{
public:
    class Scope
    {
    public:
        explicit Scope(int mostWorkers = std::numeric_limits<int>::max());
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

    // A list of items run by index; the poster runs items too, and `finish` returns once none is left
    // to start and none is running.
    struct Job
    {
        std::size_t size = 0;
        std::function<void(std::size_t)> run;
        std::atomic<std::size_t> next{0};
        std::atomic<int> running{0};
        std::uint64_t sequence = 0;
    };

    // True while a scope has workers on the pool.
    static bool active();
    // Offers the job's items to the workers; the job must stay alive until `finish` returns.
    static void post(Job& job);
    // Takes the job back: no worker starts another of its items, and the items running end before this
    // returns. The caller helps with jobs posted after its own while it waits (the parts of its items).
    static void finish(Job& job);
    // True on a worker running an idle task when a job has been posted since the task started: a long
    // idle task should end (and start itself again) to make way for it.
    static bool makeWay();
    // Runs task (copies times, side by side) on workers when no job has items left to start. False when
    // no crew is active. The task hands its errors over by itself: what escapes it is dropped. Tasks wait
    // for a worker still queued on the pool, and are dropped when none came before the crew ended.
    static bool startIdle(std::function<void()> task, int copies = 1);
};

} // namespace vx
