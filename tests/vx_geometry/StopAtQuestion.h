#pragma once

#include "qel_tools/core/IAbortCheck.h"

#include <gtest/gtest.h>

#include <vector>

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

// Runs the work (given the check) with a stop answered at each of the questions, expecting AbortedError
// right at that question. A long call that runs on a thread of its own (callStoppable) adds a question
// every few milliseconds it takes, so a run may ask fewer questions than an earlier one did: one that
// ends before the question given must not have been asked it. At least one run must be stopped.
template <typename Work>
void expectEachStopEndsTheWork(const std::vector<int>& questions, Work work)
{
    bool anyStopped = false;
    for (const int question : questions) {
        StopAtQuestion check(question);
        bool stopped = false;
        try {
            work(&check);
        } catch (const vx::AbortedError&) {
            stopped = true;
        }
        anyStopped = anyStopped || stopped;
        if (stopped)
            EXPECT_EQ(check.questions(), question);
        else
            EXPECT_LT(check.questions(), question) << "the stop answered at question " << question << " was not heeded";
    }
    EXPECT_TRUE(anyStopped);
}
