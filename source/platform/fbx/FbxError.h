#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace vx {

namespace fbx {

// A document that cannot be read or a value that is not what the caller asked for. The text names
// the place (byte offset, and for ASCII documents the line) so that a user can find the fault.
class FormatError : public std::runtime_error
{
public:
    static constexpr std::uint64_t noOffset = ~std::uint64_t(0);

    explicit FormatError(const std::string& message, std::uint64_t offset = noOffset)
        : std::runtime_error(message)
        , mOffset(offset)
    {
    }

    // Byte offset in the file the error refers to, or noOffset.
    std::uint64_t offset() const { return mOffset; }

private:
    std::uint64_t mOffset;
};

// A read or decode that its stop check ended: nothing is wrong with the file.
class ReadStopped : public std::runtime_error
{
public:
    ReadStopped()
        : std::runtime_error("the read was stopped")
    {
    }
};

// Whether to stop a long read; empty: never. Called on the reading thread, often enough that a stop
// takes effect within a few milliseconds, and rarely enough to cost nothing measurable.
using StopCheck = std::function<bool()>;

// Asks a stop check every `interval` steps of a loop and throws ReadStopped once it answers true.
class StopPoll
{
public:
    explicit StopPoll(const StopCheck& stop, std::uint32_t interval = 4096)
        : StopPoll(&stop, interval)
    {
    }
    // A null check never stops.
    explicit StopPoll(const StopCheck* stop, std::uint32_t interval = 4096)
        : mStop(stop && *stop ? stop : nullptr)
        , mInterval(interval)
    {
    }
    void step(std::uint32_t steps = 1)
    {
        mSteps += steps;
        if (mSteps >= mInterval) {
            mSteps = 0;
            check();
        }
    }
    void check() const
    {
        if (mStop && (*mStop)())
            throw ReadStopped();
    }

private:
    const StopCheck* mStop;
    std::uint32_t mInterval;
    std::uint32_t mSteps = 0;
};

} // namespace fbx

} // namespace vx
