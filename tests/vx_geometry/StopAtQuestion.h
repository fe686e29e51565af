#pragma once

#include "qel_tools/core/IAbortCheck.h"

// An abort check that counts its questions and answers "stop" to the given one (0: never), for tests
// that a stop answered to any question of long work ends it.
class StopAtQuestion : public vx::IAbortCheck
{
public:
    explicit StopAtQuestion(int stopAt)
        : mStopAt(stopAt)
    {
    }
    int shouldAbort() const override { return ++mQuestions == mStopAt ? 1 : 0; }
    int questions() const { return mQuestions; }

private:
    int mStopAt;
    mutable int mQuestions = 0;
};
