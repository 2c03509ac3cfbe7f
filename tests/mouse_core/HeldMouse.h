// A mouse that stopped answering, as the device thread meets it, for suites that show that the
// message thread goes on meanwhile.
#pragma once

#include "SimMouse.h"

#include "MessagePump.h"
#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace mousecoretest
{
using qzmou::sim::SimMouse;

// Holds every command at the mouse, on the thread that sent it, until Release: a mouse that
// stopped answering holds the caller until the library's time-out. A held thread gives up
// after 10 s, so a call made on the message thread fails the test instead of hanging it.
class HeldMouse
{
public:
    explicit HeldMouse (SimMouse& m)
        : mouse (m)
    {
        auto s = state;
        mouse.SetArrivalListener (
            [s] (const qzmou::sim::Bytes&)
            {
                std::unique_lock<std::mutex> lock (s->mutex);
                ++s->held;
                s->wake.wait_for (lock, std::chrono::seconds (10), [&] { return s->released; });
            });
    }
    ~HeldMouse() { Release(); }

    void Release()
    {
        {
            std::lock_guard<std::mutex> lock (state->mutex);
            state->released = true;
        }
        state->wake.notify_all();
        mouse.SetArrivalListener (nullptr);
    }

    // Waits (running the message loop) until a command is held at the mouse.
    bool WaitForACommand()
    {
        for (int i = 0; i < 500; ++i)
        {
            {
                std::lock_guard<std::mutex> lock (state->mutex);
                if (state->held > 0)
                    return true;
            }
            qztest::DispatchMessagesFor (10);
        }
        return false;
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable wake;
        int held = 0;
        bool released = false;
    };
    SimMouse& mouse;
    std::shared_ptr<State> state = std::make_shared<State>();
};

// The shared check, by the name the suites that include this header use.
using qztest::MessageThreadAnswersWithin;
} // namespace mousecoretest
