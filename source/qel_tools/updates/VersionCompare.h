#pragma once

#include <QString>

namespace vx {

// Orders version strings by their runs of ASCII digits. A version whose numbers run out first counts
// as the newer one, so "1.2" is newer than "1.2.1" and a release is newer than its numbered builds.
class VersionCompare
{
public:
    // 1 when a is newer than b, -1 when older, 0 when equal in this order.
    static int compare(const QString& a, const QString& b);
};

} // namespace vx
