#pragma once

#include "qel_tools/core/Error.h"

#include <atomic>

namespace vx {

// Asked by long-running work (folder scans, the packer) whether to stop. Called on the thread that
// runs the work, so implementations must be safe to call from there.
class IAbortCheck
{
public:
    virtual ~IAbortCheck() = default;

    // 0: go on; any other value: stop.
    virtual int shouldAbort() const = 0;
};

// Answers once a flag is set (a null flag never does): the owner of work on another thread keeps the
// flag, shared with the work, and sets it when it goes or the work is no longer wanted.
class FlagAbortCheck : public IAbortCheck
{
public:
    explicit FlagAbortCheck(const std::atomic<bool>* flag)
        : mFlag(flag)
    {
    }
    int shouldAbort() const override { return mFlag && mFlag->load() ? 1 : 0; }

private:
    const std::atomic<bool>* mFlag;
};

// The end of work that its abort check told to stop; whoever set the check turns it into its own end
// (a run that was stopped).
class AbortedError : public Error
{
public:
    AbortedError()
        : Error(QStringLiteral("Stopped"))
    {
    }
};

// Throws AbortedError when there is a check and it answers that the work should stop.
inline void throwIfAborted(const IAbortCheck* check)
{
    if (check && check->shouldAbort() != 0)
        throw AbortedError();
}

} // namespace vx
