/*
 * Keeps one process-wide atomic count, raised when a caller abandons its work and lowered when
 * that work ends.
 */
#include "qel_tools/core/StoppableCall.h"

#include <atomic>

namespace vx {

namespace {

std::atomic<int> gLeftRunning{0};

} // namespace

int stoppableWorkLeftRunning()
{
    return gLeftRunning.load();
}

void StoppableCallDetail::countLeftRunning(int change)
{
    gLeftRunning.fetch_add(change);
}

} // namespace vx
