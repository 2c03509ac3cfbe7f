#pragma once

#include "ListenerList.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace zov
{
class MouseWork;

// What owns the mouse beyond the pages' single jobs.
enum class MouseTask
{
    None,
    FactoryReset, // the main settings page's reset, from its job to its result
    CableCheck,   // the firmware update reads the mouse's connection before its question
    Flash,        // a firmware update: from its start until its updater has returned and the mouse was read again
};

// The one gate of the mouse: which of the tasks above owns it now. One task at a time: a reset
// is refused while an update runs, and the other way round.
// While a flash owns it, page work is refused: the pages' clients report busy (their controls
// wait as they do for their own jobs), and the worker runs no page job until the flash has given
// the mouse back. Jobs the pages posted meanwhile (reads after an arrival, a battery reading,
// a write that was under way) wait in their order and run after it; the flash's own device calls
// go through its claim and run on the worker ahead of them, so nothing interleaves with them.
// Taken and given back on the message thread; the owner may be asked on any thread.
class MouseGate
{
public:
    // The gate of the process's worker.
    static MouseGate& GetInstance();

    explicit MouseGate (MouseWork& work);

    // Ownership of the mouse for one task; gives it back when deleted (message thread).
    class Claim
    {
    public:
        ~Claim();
        MouseTask Task() const { return task; }

        // Queues job on the worker; a flash's jobs run while its page jobs wait. False when the
        // worker refused it (shutting down).
        bool Post (std::function<void()> job);

        // Runs fn on the worker as Post does and waits for its result, for the task's own
        // threads (never the message thread): MouseWork::Call in the claim's lane (defined in
        // MouseWork.h).
        template <typename Result>
        std::optional<Result> Call (std::function<Result()> fn, std::function<bool()> giveUp = {});

    private:
        friend class MouseGate;
        Claim (MouseGate& gate, MouseTask task, int lane);

        MouseGate& gate;
        const MouseTask task;
        const int lane; // the worker's lane of a flash; 0 for the others

        JUCE_DECLARE_NON_COPYABLE (Claim)
    };

    // Takes the mouse for task; null when another task owns it (message thread).
    std::unique_ptr<Claim> Take (MouseTask task);

    MouseTask Owner() const { return owner.load(); }
    bool IsFree() const { return Owner() == MouseTask::None; }
    // A firmware update owns the mouse: the pages take no device work.
    bool RefusesPages() const { return Owner() == MouseTask::Flash; }

    // Called on the message thread after the owner changed; the key removes it.
    juce::String AddListener (std::function<void()> fn) { return listeners.Add (std::move (fn)); }
    void RemoveListener (const juce::String& key) { listeners.Remove (key); }

private:
    void GiveBack (const Claim& claim);

    MouseWork& work;
    std::atomic<MouseTask> owner{MouseTask::None};
    int nextLane = 1;
    ListenerList<> listeners;

    JUCE_DECLARE_NON_COPYABLE (MouseGate)
};
} // namespace zov
