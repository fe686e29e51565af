#pragma once

#include "qel_tools/core/Error.h"

namespace vx {

// An outline or a simplification that cannot be right: a walk that does not close, a traced hole
// that runs the wrong way round, a reduction that flips a polygon's orientation.
class TracerError : public Error
{
public:
    using Error::Error;
};

} // namespace vx
