#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace vx {

// Where the placement search's work runs. The search itself runs on one thread and hands the executor
// pure work items: each reads inputs that do not change while it runs and writes only its own result,
// so what comes out does not depend on which thread runs an item, or when. Two kinds:
//
// - the items of one step (a sprite's attempts in its blocks, the chunks of a Minkowski difference, the
//   parts of a candidate list, ...), run now (`run`);
// - work ahead: items a later search will want (the tests and small regions of the next sprite), run
//   when threads have nothing else to do (`offerAhead`), and values a loop takes in order, made on idle
//   threads (`startIdle`, see PreparedAhead).
//
// InlineExecutor runs everything on the calling thread and nothing ahead; PoolExecutor runs on Qt's
// global pool.

// Thrown by SearchExecutor::run when the work the calling thread belongs to has been given up (an
// AbandonCheck answered true): nothing of it will be used, so no further item is started.
struct WorkAbandoned
{
};

// While alive, SearchExecutor::run on this thread asks `abandoned` before each item it starts; once the
// answer is true it starts no more items, waits for those already running and throws WorkAbandoned.
// Checks nest; any of them answering true counts. Catch WorkAbandoned where the check was set up.
class AbandonCheck
{
public:
    explicit AbandonCheck(std::function<bool()> abandoned)
        : mAbandoned(std::move(abandoned))
        , mOuter(current())
    {
        current() = this;
    }
    ~AbandonCheck() { current() = mOuter; }
    AbandonCheck(const AbandonCheck&) = delete;
    AbandonCheck& operator=(const AbandonCheck&) = delete;

    static bool abandoned()
    {
        for (const AbandonCheck* check = current(); check; check = check->mOuter) {
            if (check->mAbandoned())
                return true;
        }
        return false;
    }

private:
    static const AbandonCheck*& current()
    {
        thread_local const AbandonCheck* check = nullptr;
        return check;
    }

    std::function<bool()> mAbandoned;
    const AbandonCheck* mOuter;
};

// Items a later step will want, made ahead of it where threads are idle. Items are made in index order
// (the order they are worth making in), each at most once, some never.
class WorkAhead
{
public:
    virtual ~WorkAhead() = default;
    virtual std::size_t size() const = 0;
    // Makes item `index`, on any thread, and keeps it for the step. What it makes must equal what the
    // step would make itself, which makes again what was not made. An AbandonCheck is set while it
    // runs: it gives up between parts of its work when a step needs the threads. Errors stay its own.
    virtual void make(std::size_t index) = 0;
};

class SearchExecutor
{
public:
    using Item = std::function<void(std::size_t index)>;

    virtual ~SearchExecutor() = default;

    // Runs item(i) once for every i below count and returns when all have ended; the calling thread
    // works too, from the front of the list or from its back. An item's exception is kept, and the one
    // of the lowest index is rethrown once all have ended. Items may run lists of their own.
    virtual void run(std::size_t count, const Item& item, bool callerFromBack = false) = 0;

    // Whether work offered ahead may run at all: offering none saves making it.
    virtual bool worksAhead() const = 0;
    // Offers work ahead in place of the work offered before, which starts no more items (null offers
    // nothing). The executor keeps the work while items of it may run.
    virtual void offerAhead(std::shared_ptr<WorkAhead> work) = 0;
    // No item of the work offered starts any more; returns once those running have ended.
    virtual void withdrawAhead() = 0;

    // Runs task on a thread that is idle now, never waiting in a queue; false when there is none.
    virtual bool startIdle(std::function<void()> task) = 0;
    // Threads besides the caller that tasks may run on.
    virtual int idleThreads() const = 0;

    // An executor without threads, for work that must stay on the calling thread.
    static SearchExecutor& inlineExecutor();
};

class InlineExecutor : public SearchExecutor
{
public:
    void run(std::size_t count, const Item& item, bool callerFromBack = false) override;
    bool worksAhead() const override { return false; }
    void offerAhead(std::shared_ptr<WorkAhead>) override { }
    void withdrawAhead() override { }
    bool startIdle(std::function<void()>) override { return false; }
    int idleThreads() const override { return 0; }
};

} // namespace vx
