#pragma once

#include "packer/SearchExecutor.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vx {

// Values that a sequential loop needs one after another, made ahead of their use on idle threads of an
// executor: while the loop works on value k, helpers make values k + 1 to k + lookahead. Each value is
// made exactly once, by a helper or by the loop itself when it gets there first, so the values are the
// same as a plain loop would make; only where they are made differs. Without a second pool thread the
// loop makes every value itself. A value taken stays alive while it is shared.
//
// A packer runs on a thread of the same pool, and parts of its own work fan out to it; helpers only take
// threads that are idle at the moment (SearchExecutor::startIdle), and at most a few run at once.
template <typename T>
class PreparedAhead
{
public:
    using Make = std::function<std::unique_ptr<T>(int index)>;

    PreparedAhead(int count, Make make, int lookahead, int maxHelpers, SearchExecutor& executor)
        : mState(std::make_shared<State>())
        , mLookahead(lookahead)
        , mExecutor(executor)
    {
        mState->make = std::move(make);
        mState->entries.resize(std::size_t(count));
        mMaxHelpers = std::min(maxHelpers, executor.idleThreads());
    }

    // Waits for values being made by helpers (they use what the loop owns); helpers still starting find
    // nothing left to do.
    ~PreparedAhead()
    {
        std::unique_lock<std::mutex> locked(mState->lock);
        mState->stopped = true;
        mState->changed.wait(locked, [this] { return mState->making == 0; });
        mState->entries.clear();
        mState->make = nullptr;
    }

    PreparedAhead(const PreparedAhead&) = delete;
    PreparedAhead& operator=(const PreparedAhead&) = delete;

    // The value at index, made here when no helper has started it; errors of making it are rethrown.
    // Indices are taken in increasing order.
    T& take(int index)
    {
        State& state = *mState;
        std::unique_lock<std::mutex> locked(state.lock);
        state.limit = std::min(int(state.entries.size()), index + 1 + mLookahead);
        // Values before the index are taken, and this one is the loop's own unless a helper has it.
        state.next = std::max(state.next, index + 1);
        while (state.helpers < mMaxHelpers && state.next < state.limit && startHelper())
            ++state.helpers;
        Slot& slot = state.entries.at(std::size_t(index));
        if (slot.stage == Stage::Waiting) {
            slot.stage = Stage::Making;
            ++state.making;
            locked.unlock();
            makeInto(state, index);
            locked.lock();
        }
        state.changed.wait(locked, [&slot] { return slot.stage == Stage::Made; });
        if (slot.error)
            std::rethrow_exception(slot.error);
        return *slot.value;
    }

    // The value at index when it is made already (without error), or null; starts nothing and waits for
    // nothing.
    std::shared_ptr<T> ready(int index)
    {
        const std::lock_guard<std::mutex> locked(mState->lock);
        if (index < 0 || index >= int(mState->entries.size()))
            return nullptr;
        const Slot& slot = mState->entries.at(std::size_t(index));
        return slot.stage == Stage::Made && !slot.error ? slot.value : nullptr;
    }

    // Lets go of a value the loop no longer needs.
    void release(int index)
    {
        std::shared_ptr<T> value;
        {
            const std::lock_guard<std::mutex> locked(mState->lock);
            value = std::move(mState->entries.at(std::size_t(index)).value);
        }
    }

private:
    enum class Stage
    {
        Waiting,
        Making,
        Made
    };
    struct Slot
    {
        Stage stage = Stage::Waiting;
        std::shared_ptr<T> value;
        std::exception_ptr error;
    };
    struct State
    {
        Make make;
        std::vector<Slot> entries;
        std::mutex lock;
        std::condition_variable changed;
        int next = 0;    // the first index no helper has looked at
        int limit = 0;   // helpers make values below this
        int helpers = 0; // helpers started and not finished
        int making = 0;  // values being made now
        bool stopped = false;
    };

    // Makes the value outside the lock; `making` was raised for it under the lock.
    static void makeInto(State& state, int index)
    {
        std::shared_ptr<T> value;
        std::exception_ptr error;
        try {
            value = state.make(index);
        } catch (...) {
            error = std::current_exception();
        }
        const std::lock_guard<std::mutex> locked(state.lock);
        Slot& slot = state.entries.at(std::size_t(index));
        slot.value = std::move(value);
        slot.error = error;
        slot.stage = Stage::Made;
        --state.making;
        state.changed.notify_all();
    }

    // Only on a thread that is idle now: a queued helper would wait behind the loop's own parallel work.
    bool startHelper()
    {
        // The helper keeps the state alive: it may still run when the loop has finished.
        std::shared_ptr<State> shared = mState;
        const auto helper = [shared]() {
            State& state = *shared;
            std::unique_lock<std::mutex> locked(state.lock);
            while (!state.stopped && state.next < state.limit) {
                const int index = state.next++;
                Slot& slot = state.entries.at(std::size_t(index));
                if (slot.stage != Stage::Waiting)
                    continue;
                slot.stage = Stage::Making;
                ++state.making;
                locked.unlock();
                makeInto(state, index);
                locked.lock();
            }
            --state.helpers;
        };
        return mExecutor.startIdle(helper);
    }

    std::shared_ptr<State> mState;
    int mLookahead;
    SearchExecutor& mExecutor;
    int mMaxHelpers;
};

} // namespace vx
