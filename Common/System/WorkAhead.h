#pragma once

#include <Common/Logging/Logging.h>
#include <Common/System/MessageThreadRule.h>

#include <functional>
#include <future>
#include <mutex>
#include <system_error>

namespace zov
{
// Starts `work` on a thread of its own, named `name` in the log, so that its result is ready,
// or nearly, when it is needed. Without a thread to spare the future is invalid, and the caller
// does the work itself.
template <typename Work>
auto StartAhead (const char* name, Work work) -> std::shared_future<decltype (work())>
{
    try
    {
        return std::async (std::launch::async,
                           [name, work = std::move (work)]
                           {
                               SetThreadName (name);
                               return work();
                           })
            .share();
    }
    catch (const std::system_error&)
    {
        return {};
    }
}

// One piece of start-up work done ahead: started early, taken where the result is needed.
template <typename T>
class WorkAhead
{
public:
    // Starts the work unless it is running or was taken already; true when this call started it
    // (false also when no thread could be started).
    bool Start (const char* name, std::function<T()> work)
    {
        std::lock_guard<std::mutex> guard (lock);
        if (pending.valid() || taken)
            return false;
        pending = StartAhead (name, std::move (work));
        return pending.valid();
    }

    // The result of the work started ahead (waiting for it), else of `work` run here.
    T Take (const std::function<T()>& work)
    {
        std::shared_future<T> started;
        {
            std::lock_guard<std::mutex> guard (lock);
            started = std::move (pending);
            pending = {};
            taken = true;
        }
        return started.valid() ? started.get() : work();
    }

    // Waits for work started and not taken (before what it uses shuts down), off the message
    // thread.
    void Finish()
    {
        ExpectOffMessageThread ("WorkAhead::Finish");
        std::shared_future<T> started;
        {
            std::lock_guard<std::mutex> guard (lock);
            started = pending;
        }
        if (started.valid())
            started.wait();
    }

private:
    std::mutex lock;
    std::shared_future<T> pending;
    bool taken = false;
};
} // namespace zov
