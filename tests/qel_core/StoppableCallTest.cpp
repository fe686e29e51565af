#include "qel_tools/core/StoppableCall.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>

namespace vx {
namespace {

TEST(StoppableCall, GivesTheWorksResultOrWhatItThrewWithOrWithoutACheck)
{
    std::atomic<bool> never{false};
    const FlagAbortCheck check(&never);
    for (const IAbortCheck* asked :
         {static_cast<const IAbortCheck*>(nullptr), static_cast<const IAbortCheck*>(&check)}) {
        EXPECT_EQ(callStoppable(asked, [] { return std::string("made"); }), "made");
        EXPECT_THROW(callStoppable(asked, []() -> int { throw std::runtime_error("broken"); }), std::runtime_error);
    }
}

TEST(StoppableCall, AStopAlreadyAskedRunsNoWork)
{
    std::atomic<bool> stop{true};
    const FlagAbortCheck check(&stop);
    bool ran = false;
    EXPECT_THROW(callStoppable(&check,
                               [&ran] {
                                   ran = true;
                                   return 0;
                               }),
                 AbortedError);
    EXPECT_FALSE(ran);
}

// The work is held at a gate the test opens only after the caller has been told of the stop: the
// caller goes on without waiting for it, and the work still ends on its own with what it owns.
TEST(StoppableCall, AStopEndsTheWaitWhileTheWorkGoesOnOnItsOwn)
{
    std::atomic<bool> stop{false};
    const FlagAbortCheck check(&stop);
    auto started = std::make_shared<std::promise<void>>();
    auto gate = std::make_shared<std::promise<void>>();
    auto ended = std::make_shared<std::promise<int>>();
    std::shared_future<void> opened = gate->get_future().share();
    std::future<int> result = ended->get_future();
    std::future<void> running = started->get_future();

    std::future<bool> caller = std::async(std::launch::async, [&check, started, opened, ended] {
        try {
            callStoppable(&check, [started, opened, ended] {
                started->set_value();
                opened.wait();
                ended->set_value(42);
                return 42;
            });
        } catch (const AbortedError&) {
            return true;
        }
        return false;
    });
    running.wait();
    stop = true;
    EXPECT_TRUE(caller.get());
    gate->set_value();
    EXPECT_EQ(result.get(), 42);
}

} // namespace
} // namespace vx
