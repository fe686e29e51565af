#pragma once

#include "qel_tools/core/IAbortCheck.h"

#include <cstddef>

namespace vx {

// Counts work done in small steps and asks the abort check (may be null; AbortedError) once every
// `stepsPerQuestion` of them: a question costs little however fine the steps, and a long run of steps
// (one outline of millions of points) asks as often as many short ones.
class StepCounter
{
public:
    StepCounter(const IAbortCheck* abortCheck, size_t stepsPerQuestion)
        : mAbortCheck(abortCheck)
        , mStepsPerQuestion(stepsPerQuestion)
    {
    }

    void count(size_t steps = 1)
    {
        mSteps += steps;
        if (mSteps >= mStepsPerQuestion) {
            mSteps = 0;
            throwIfAborted(mAbortCheck);
        }
    }

private:
    const IAbortCheck* mAbortCheck;
    size_t mStepsPerQuestion;
    size_t mSteps = 0;
};

} // namespace vx
