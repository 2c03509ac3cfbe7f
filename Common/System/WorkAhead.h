#pragma once

#include <Common/Logging/Logging.h>
#include <Common/System/MessageThreadRule.h>

#include <juce_events/juce_events.h>

#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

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

// One piece of start-up work done ahead: started early, taken where the result is needed. The
// message thread takes it once it is done: WhenDone calls back by message then.
template <typename T>
class WorkAhead
{
public:
    WorkAhead() = default;
    WorkAhead (const WorkAhead&) = delete;
    WorkAhead& operator= (const WorkAhead&) = delete;

    // The work's thread tells this object when it is done (after its result is there, so a Take
    // can return first): it never outlives the object.
    ~WorkAhead()
    {
        if (thread.valid())
            thread.wait();
    }

    // Starts the work unless it is running or was taken already; true when this call started it
    // (false also when no thread could be started).
    bool Start (const char* name, std::function<T()> work)
    {
        std::lock_guard<std::mutex> guard (lock);
        if (pending.valid() || taken)
            return false;
        // The result is there before the callers are told, so a caller told takes it at once.
        auto made = std::make_shared<std::promise<T>>();
        auto result = made->get_future().share();
        auto running = StartAhead (name,
                                   [this, made, work = std::move (work)]
                                   {
                                       try
                                       {
                                           made->set_value (work());
                                       }
                                       catch (...)
                                       {
                                           made->set_exception (std::current_exception());
                                       }
                                       Done();
                                       return true;
                                   });
        if (!running.valid())
            return false;
        pending = std::move (result);
        thread = std::move (running);
        return true;
    }

    // Runs `then` in a message of its own once the work started ahead is done; at once by message
    // when none runs.
    void WhenDone (std::function<void()> then)
    {
        std::lock_guard<std::mutex> guard (lock);
        if (thread.valid() && !done)
            waiting.push_back (std::move (then));
        else
            juce::MessageManager::callAsync (std::move (then));
    }

    // The result of the work started ahead, else of `work` run here. Waiting for work not yet done
    // is for a thread that may wait (the message thread takes it after WhenDone).
    T Take (const std::function<T()>& work)
    {
        std::shared_future<T> started;
        {
            std::lock_guard<std::mutex> guard (lock);
            started = std::move (pending);
            pending = {};
            taken = true;
        }
        if (!started.valid())
            return work();
        if (started.wait_for (std::chrono::seconds (0)) != std::future_status::ready)
            ExpectOffMessageThread ("WorkAhead::Take");
        return started.get();
    }

    // Waits for work started (before what it uses shuts down), off the message thread.
    void Finish()
    {
        ExpectOffMessageThread ("WorkAhead::Finish");
        std::shared_future<bool> started;
        {
            std::lock_guard<std::mutex> guard (lock);
            started = thread;
        }
        if (started.valid())
            started.wait();
    }

private:
    void Done()
    {
        std::lock_guard<std::mutex> guard (lock);
        done = true;
        for (auto& then : std::exchange (waiting, {}))
            juce::MessageManager::callAsync (std::move (then));
    }

    std::mutex lock;
    std::shared_future<T> pending;   // the result, until taken
    std::shared_future<bool> thread; // the work's thread, done once Done has told the callers
    std::vector<std::function<void()>> waiting;
    bool taken = false;
    bool done = false;
};
} // namespace zov
