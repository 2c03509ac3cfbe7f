#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace zov
{
// A thread that runs one job, which polls threadShouldExit() to stop early. Set the job before
// startThread(). Nothing kills it: stopping means signalling and waiting for the job to return.
template <typename Job = std::function<void (juce::Thread*)>>
class WorkerThreadT : public juce::Thread
{
public:
    WorkerThreadT()
        : juce::Thread ("WorkerThreadT2")
    {
    }
    ~WorkerThreadT() override
    {
        StopAndJoin();
        job = nullptr;
    }

    void run() override { job (this); }

    // Asks the job to stop and waits until it has.
    void StopAndJoin()
    {
        signalThreadShouldExit();
        waitForThreadToExit (-1);
    }

    Job job;
};
} // namespace zov
