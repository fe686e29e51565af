#pragma once

#include "qel_tools/core/Error.h"

namespace vx {

// The end of a packing run that was asked to stop (the abort check answered true): nothing of the
// run is left on disk.
class RunStopped : public Error
{
public:
    RunStopped()
        : Error(QStringLiteral("The packing run was stopped"))
    {
    }
};

} // namespace vx
