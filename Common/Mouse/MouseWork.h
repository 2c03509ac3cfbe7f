#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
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

    // Stop() has begun: no job is queued any more, none is taken.
    bool IsStopping() const;

    // Waits up to timeoutMs until no job is queued or running; true when idle (tests, shutdown).
    bool WaitUntilIdle (int timeoutMs);

    // True while called from the worker thread (for assertions).
    bool IsWorkerThread() const;

private:
    void Run();

    Poster post;
    mutable std::mutex lock;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::function<void()>> queue;
    bool running = false; // a job is executing
    std::chrono::steady_clock::time_point runningSince;
    bool stopping = false;
    std::thread worker;
    std::thread::id workerId;

    JUCE_DECLARE_NON_COPYABLE (MouseWork)
};

// What a page holds to post device jobs: results reach the page only while this object lives,
// and IsBusy() tells whether a job of the page is still queued, running or not yet handed back,
// so the page can refuse input that would conflict with it. Used on the message thread only.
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
        auto result = std::make_shared<Result>();
        return Start ([job = std::move (job), result] { *result = job(); },
                      [done = std::move (done), result]
                      {
                          if (done)
                              done (std::move (*result));
                      },
                      false);
    }

    bool Run (std::function<void()> job, std::function<void()> done)
    {
        return Start (std::move (job), std::move (done), false);
    }

    // As Run, for a job that only reads the mouse: when this client goes before the job was
    // taken, the job does not run (a page that closed leaves no reads queued ahead of later
    // writes).
    template <typename Result>
    bool Read (std::function<Result()> job, std::function<void (Result)> done)
    {
        auto result = std::make_shared<Result>();
        return Start ([job = std::move (job), result] { *result = job(); },
                      [done = std::move (done), result]
                      {
                          if (done)
                              done (std::move (*result));
                      },
                      true);
    }

    // A job of this client is queued, running, or its result has not been handed back yet.
    bool IsBusy() const { return state->pending > 0; }

    // Called on the message thread when IsBusy() changes.
    std::function<void (bool busy)> onBusyChanged;

private:
    struct State
    {
        bool alive = true;
        std::atomic<bool> gone{false}; // read by the worker: the client's queued reads are dropped
        int pending = 0;
    };

    bool Start (std::function<void()> job, std::function<void()> done, bool readOnly);
    void Finished();

    MouseWork& work;
    std::shared_ptr<State> state = std::make_shared<State>();

    JUCE_DECLARE_NON_COPYABLE (MouseWorkClient)
};
} // namespace zov
