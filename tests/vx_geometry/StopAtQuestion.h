#pragma once

#include "qel_tools/core/IAbortCheck.h"

#include <gtest/gtest.h>

#include <QtGlobal>

#include <algorithm>
#include <ctime>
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

// An abort check that never answers "stop" and keeps the longest stretch of the process's processor
// time between two of its questions, or from the last one to the end: how long a stop could wait to be
// heard anywhere in the work. Processor time, which a busy machine does not stretch as it does the wall
// time. Asked from one thread at a time, as the work asks it.
class LongestWaitForAQuestion : public vx::IAbortCheck
{
public:
    LongestWaitForAQuestion()
        : mLast(now())
    {
    }
    int shouldAbort() const override
    {
        note();
        return 0;
    }
    // Milliseconds, the stretch since the last question included.
    qint64 longestMs() const
    {
        note();
        return mLongest / 1000000;
    }

private:
    static qint64 now()
    {
        timespec time{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
        return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
    }
    void note() const
    {
        const qint64 at = now();
        mLongest = std::max(mLongest, at - mLast);
        mLast = at;
    }

    mutable qint64 mLast;
    mutable qint64 mLongest = 0;
};
