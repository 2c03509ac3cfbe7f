// A mouse that falls silent and later comes back, as a stopped and resumed mouse process does:
// the commands sent meanwhile get no reply (the caller's read times out), and the mouse carries
// them out, in order, once it runs again (their late replies reach nobody who waits for them).
#pragma once

#include "SimMouse.h"

#include <memory>
#include <mutex>
#include <vector>

namespace mousecoretest
{
using qzmou::sim::SimMouse;

class StoppedMouse
{
public:
    explicit StoppedMouse (SimMouse& m)
        : mouse (m)
    {
    }
    ~StoppedMouse() { Resume(); }

    // Silent from the (afterCommands + 1)th command on: the first afterCommands are answered.
    void Stop (int afterCommands = 0)
    {
        auto s = state;
        {
            std::lock_guard<std::mutex> lock (s->mutex);
            s->answered = afterCommands;
            s->kept.clear();
        }
        if (afterCommands == 0)
            mouse.SetSilent (true);
        mouse.SetArrivalListener (
            [s, m = &mouse] (const qzmou::sim::Bytes& report)
            {
                // Called after the mouse handled the report (silent: it only arrived).
                std::lock_guard<std::mutex> lock (s->mutex);
                if (s->answered > 0)
                {
                    if (--s->answered == 0)
                        m->SetSilent (true);
                    return;
                }
                s->kept.push_back (report);
            });
    }

    // Runs again: the commands that arrived while it was silent are carried out now.
    void Resume()
    {
        mouse.SetArrivalListener (nullptr);
        std::vector<qzmou::sim::Bytes> late;
        {
            std::lock_guard<std::mutex> lock (state->mutex);
            late.swap (state->kept);
        }
        mouse.SetSilent (false);
        for (const auto& report : late)
            mouse.Receive (report.data(), report.size());
    }

    // Loses the commands that arrived while it was silent (as a mouse that powered off does).
    void Forget()
    {
        std::lock_guard<std::mutex> lock (state->mutex);
        state->kept.clear();
    }

    // Commands that arrived while it was silent.
    int Kept() const
    {
        std::lock_guard<std::mutex> lock (state->mutex);
        return (int) state->kept.size();
    }

private:
    struct State
    {
        mutable std::mutex mutex;
        int answered = 0;
        std::vector<qzmou::sim::Bytes> kept;
    };
    SimMouse& mouse;
    std::shared_ptr<State> state = std::make_shared<State>();
};
} // namespace mousecoretest
