#pragma once

#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/core/LentPoolPlace.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

namespace vx {

// Milliseconds between two questions to the abort check while a stoppable call runs.
constexpr int kStoppableCallAskMs = 10;

// The works of stoppable calls whose callers went on at a stop and that still run, in the whole process.
// Such work may still use Qt's global pool (the pieces of a large fill): a program that ends while one
// runs ends without its static destructors, which would take the pool down under it.
int stoppableWorkLeftRunning();

namespace StoppableCallDetail {
void countLeftRunning(int change);
} // namespace StoppableCallDetail

// Runs one long call that cannot ask for the stop itself (a single call into a geometry library) so
// that a stop still ends the wait for it at once: the work runs on a thread of its own while this
// thread asks the check every few milliseconds. When the check answers, AbortedError is thrown here
// and the work is left to end on its thread, which then drops its result. So the work must own all it
// reads and writes: it captures copies or shared pointers, never references to the caller's locals.
// Without a check, or where no thread can be started, the work runs here; its result, or what it
// threw, comes back as if it had. A caller on a thread of Qt's global pool lends its place in the pool
// while it waits: the work, on a thread outside the pool, may need the pool (a large fill of Qt's raster
// engine is drawn by it), and with one pool thread the caller's would be the only one.
template <typename Work>
auto callStoppable(const IAbortCheck* abortCheck, Work work) -> std::invoke_result_t<Work&>
{
    using Result = std::invoke_result_t<Work&>;
    static_assert(!std::is_void_v<Result> && !std::is_reference_v<Result>, "the work returns what it made");
    throwIfAborted(abortCheck);
    if (!abortCheck)
        return work();

    struct Shared
    {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        bool abandoned = false;
        std::optional<Result> result;
        std::exception_ptr error;
    };
    const auto shared = std::make_shared<Shared>();
    auto owned = std::make_shared<Work>(std::move(work));
    std::thread thread;
    try {
        thread = std::thread([shared, owned]() mutable {
            std::optional<Result> result;
            std::exception_ptr error;
            try {
                result.emplace((*owned)());
            } catch (...) {
                error = std::current_exception();
            }
            // All the work held goes before it may be counted out as left running.
            owned.reset();
            const std::lock_guard<std::mutex> lock(shared->mutex);
            if (shared->abandoned) {
                result.reset();
                error = nullptr;
                StoppableCallDetail::countLeftRunning(-1);
                return;
            }
            shared->result = std::move(result);
            shared->error = error;
            shared->done = true;
            shared->ended.notify_all();
        });
    } catch (const std::system_error&) {
        // No thread to be had (the process is at its limit): the work runs here, unstoppable.
        return (*owned)();
    }

    const LentPoolPlace lent;
    std::unique_lock<std::mutex> lock(shared->mutex);
    while (!shared->ended.wait_for(lock, std::chrono::milliseconds(kStoppableCallAskMs),
                                   [&shared] { return shared->done; })) {
        if (abortCheck->shouldAbort() != 0) {
            shared->abandoned = true;
            StoppableCallDetail::countLeftRunning(1);
            lock.unlock();
            thread.detach();
            throw AbortedError();
        }
    }
    lock.unlock();
    thread.join();
    if (shared->error)
        std::rethrow_exception(shared->error);
    return std::move(*shared->result);
}

} // namespace vx
