#pragma once

#include "ListenerList.h"
#include "MouseGate.h"

#include <Common/System/MessageThreadRule.h>

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace zov
{
// One named worker thread ("MouseWork") that runs device jobs for the whole process, so that a
// mouse that stops answering holds up this thread and never the message thread.
// - Jobs run one at a time in the order they were given: a DPI change posted before a report
//   rate reaches the mouse before it, whichever page posted them.
// - A job runs on the worker: it must not touch components. It captures values (or objects that
//   live as long as the process) and returns what the page needs.
// - A job's result goes back to the message thread with callAsync, and is handed over only while
//   the MouseWorkClient that posted it exists; a page that closed gets nothing.
// - Stop() refuses new jobs, drops the queued ones, waits for the running one to return (a
//   device call ends at the library's time-out) and joins. Nothing is killed. StopWithin() (at
//   shutdown) waits for the running one only so long: a job still running is abandoned (logged);
//   the worker then is joined by the destructor, so a process that ends without waiting for it
//   must end without destructors (the settings program does: nothing it frees is touched).
// - Every call that waits on the mouse checks that it is not on a message thread
//   (Common/System/MessageThreadRule.h); jobs are where those calls belong.
// - Its gate (MouseGate) may hold it for a firmware update: the update's jobs run, the others
//   wait in their order until the update has given the mouse back.
class MouseWork
{
public:
    // The process's worker, started on its first job.
    static MouseWork& GetInstance();

    // How results reach the message thread; the default posts with juce::MessageManager::callAsync.
    using Poster = std::function<bool (std::function<void()>)>;

    explicit MouseWork (Poster post = {});
    ~MouseWork(); // stops as Stop() does

    // Queues job; false (and nothing queued) after Stop() or when no thread can be started.
    bool Post (std::function<void()> job);

    // Hands fn to the message thread as results are handed over (callers keep the order of
    // their results with the results of jobs they posted before).
    bool PostResult (std::function<void()> fn) const;

    // Refuses new jobs, drops the queued ones and waits for the running one. Safe to call twice.
    void Stop();

    // As Stop(), but waits for the running job at most timeoutMs: true when the worker ended,
    // false (logged, with how long the job has run) when a job was still running and is left to
    // end by itself.
    bool StopWithin (int timeoutMs);

    // Waits up to timeoutMs until no job is queued or running; true when idle (tests, shutdown).
    bool WaitUntilIdle (int timeoutMs);

    // True while called from the worker thread (for assertions).
    bool IsWorkerThread() const;

    // What owns the mouse now; the pages' clients follow it.
    MouseGate& Gate() { return gate; }

    // Actions the user started and waits on (MouseWorkClient::RunForUser) whose results have not
    // been handed back; a window shows that it waits while there are some. Message thread only.
    int UserWaits() const { return userWaits; }
    // Called on the message thread when UserWaits() went from none to some or back; the key
    // removes it.
    juce::String AddUserWaitListener (std::function<void()> fn) { return userWaitListeners.Add (std::move (fn)); }
    void RemoveUserWaitListener (const juce::String& key) { userWaitListeners.Remove (key); }

    // The gate's: jobs of a lane (0: the pages'), and the lane that alone may run (0: all).
    bool PostInLane (int lane, std::function<void()> job);
    void HoldFor (int lane);

    // Runs fn on the worker in lane (0: as the pages' jobs) and waits for its result; for threads
    // other than the message thread (on the worker itself fn runs at once). None when the worker
    // refused or dropped it (shutdown), when fn threw, or when giveUp said so while waiting (the
    // job still runs in its turn; its result is dropped).
    template <typename Result>
    std::optional<Result> Call (int lane, std::function<Result()> fn, std::function<bool()> giveUp = {})
    {
        try
        {
            if (IsWorkerThread())
                return fn();
            ExpectOffMessageThread ("MouseWork::Call");
            auto task = std::make_shared<std::packaged_task<Result()>> (std::move (fn));
            auto result = task->get_future();
            if (!PostInLane (lane, [task] { (*task)(); }))
                return std::nullopt;
            task.reset(); // the queue alone holds it: a dropped job breaks the promise
            while (result.wait_for (std::chrono::milliseconds (50)) != std::future_status::ready)
                if (giveUp && giveUp())
                    return std::nullopt;
            return result.get();
        }
        catch (const std::exception&)
        {
            return std::nullopt; // dropped at shutdown (a broken promise), or fn threw
        }
    }

private:
    struct Job
    {
        int lane = 0;
        std::function<void()> fn;
    };

    void Run();
    // The first queued job that may run now; end() when none may.
    std::deque<Job>::iterator NextJob();

    Poster post;
    mutable std::mutex lock;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<Job> queue;
    int heldFor = 0;      // only this lane's jobs run while it is not 0
    bool running = false; // a job is executing
    std::chrono::steady_clock::time_point runningSince;
    bool stopping = false;
    std::thread worker;
    std::thread::id workerId;
    MouseGate gate{*this};

    friend class MouseWorkClient;
    // Counts the user's waits up (+n) or down (-n), telling the listeners when none are left or
    // the first began (message thread).
    void CountUserWaits (int change);
    int userWaits = 0;
    ListenerList<> userWaitListeners;

    JUCE_DECLARE_NON_COPYABLE (MouseWork)
};

// What a page holds to post device jobs: results reach the page only while this object lives,
// and IsBusy() tells whether a job of the page is still queued, running or not yet handed back,
// or a firmware update owns the mouse, so the page can refuse input that would conflict with it
// (its controls wait, as for its own jobs). Used on the message thread only.
class MouseWorkClient
{
public:
    explicit MouseWorkClient (MouseWork& work = MouseWork::GetInstance());
    ~MouseWorkClient();

    // Runs job on the worker and done (message thread) with its result (Result is default
    // constructible: a job that throws hands back a default result). False when the worker
    // refused the job (shutting down): neither function runs then.
    template <typename Result>
    bool Run (std::function<Result()> job, std::function<void (Result)> done)
    {
        return StartWithResult<Result> (std::move (job), std::move (done), false, false);
    }

    bool Run (std::function<void()> job, std::function<void()> done)
    {
        return Start (std::move (job), std::move (done), false, false);
    }

    // As Run, for an action the user started and now waits on (a write of what they chose, a
    // reset, a check before an update): it counts among the worker's UserWaits() until done has
    // returned, or until this client goes. Background work (reads, quiet retries) uses Run.
    template <typename Result>
    bool RunForUser (std::function<Result()> job, std::function<void (Result)> done)
    {
        return StartWithResult<Result> (std::move (job), std::move (done), false, true);
    }

    // As Run, for a job that only reads the mouse: when this client goes before the job was
    // taken, the job does not run (a page that closed leaves no reads queued ahead of later
    // writes).
    template <typename Result>
    bool Read (std::function<Result()> job, std::function<void (Result)> done)
    {
        return StartWithResult<Result> (std::move (job), std::move (done), true, false);
    }

    // A job of this client is queued, running, or its result has not been handed back yet; or
    // a firmware update owns the mouse.
    bool IsBusy() const { return state->pending > 0 || IsMouseTaken(); }
    // A firmware update owns the mouse: the page takes no device work (its jobs would wait).
    bool IsMouseTaken() const { return work.Gate().RefusesPages(); }

    // Called on the message thread when IsBusy() changes.
    std::function<void (bool busy)> onBusyChanged;

private:
    struct State
    {
        bool alive = true;
        std::atomic<bool> gone{false}; // read by the worker: the client's queued reads are dropped
        int pending = 0;
        int userWaits = 0; // of pending: the user's actions
    };

    // The job's result handed to done on the message thread (a default one when the job threw).
    template <typename Result>
    bool StartWithResult (std::function<Result()> job, std::function<void (Result)> done, bool readOnly, bool forUser)
    {
        auto result = std::make_shared<Result>();
        return Start ([job = std::move (job), result] { *result = job(); },
                      [done = std::move (done), result]
                      {
                          if (done)
                              done (std::move (*result));
                      },
                      readOnly, forUser);
    }

    bool Start (std::function<void()> job, std::function<void()> done, bool readOnly, bool forUser);
    void Finished (bool forUser);
    // Calls onBusyChanged when IsBusy() differs from what it last told.
    void TellBusy();

    MouseWork& work;
    std::shared_ptr<State> state = std::make_shared<State>();
    bool toldBusy = false;
    juce::String gateKey;

    JUCE_DECLARE_NON_COPYABLE (MouseWorkClient)
};

template <typename Result>
std::optional<Result> MouseGate::Claim::Call (std::function<Result()> fn, std::function<bool()> giveUp)
{
    return gate.work.Call<Result> (lane, std::move (fn), std::move (giveUp));
}
} // namespace zov
