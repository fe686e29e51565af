/*
 * Forwards submitted events, on the submitting thread itself, to one atomically held function
 * pointer.
 */
#include "qel_tools/core/UsageEvents.h"

#include <atomic>

namespace vx {

namespace UsageEvents {

namespace {
std::atomic<Reporter> gReporter{nullptr};
}

void setReporter(Reporter reporter)
{
    gReporter.store(reporter);
}

Reporter reporter()
{
    return gReporter.load();
}

void submit(const QString& event, const QHash<QString, QVariant>& properties)
{
    // A single load serves both test and call, so a concurrent setReporter(nullptr) cannot null it
    // in between.
    if (const Reporter current = gReporter.load())
        current(event, properties);
}

} // namespace UsageEvents

} // namespace vx
