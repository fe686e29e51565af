#pragma once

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

} // namespace vx
