/*
 * One lazily started worker thread takes jobs from a mutex-guarded deque, in order, except that a
 * held lane lets only that lane's jobs run. Results return to the message thread through the
 * poster. MouseWorkClient wraps Post with a shared State, counting pending jobs and user waits so
 * a page's busy flag and the worker's UserWaits() stay current. It also drops results once the
 * client is destroyed.
 */
#include "MouseWork.h"

#include <Common/Logging/Logging.h>

#include <algorithm>
#include <chrono>
#include <system_error>

namespace zov
{
MouseWork& MouseWork::GetInstance()
{
    // A function-local static: built on first use, and its destructor stops the worker at exit.
    static MouseWork instance;
    return instance;
}

MouseWork::MouseWork (Poster poster)
    : post (std::move (poster))
{
    if (!post)
        post = [] (std::function<void()> fn) { return juce::MessageManager::callAsync (std::move (fn)); };
}

MouseWork::~MouseWork()
{
    Stop();
}

bool MouseWork::Post (std::function<void()> job)
{
    return PostInLane (0, std::move (job));
}

bool MouseWork::PostInLane (int lane, std::function<void()> job)
{
    std::lock_guard<std::mutex> guard (lock);
    // An empty job is refused like any job after Stop().
    if (stopping || !job)
        return false;
    if (!worker.joinable())
    {
        try
        {
            // Run locks the mutex first, so the new thread waits until this call has queued its
            // job and released the lock.
            worker = std::thread ([this] { Run(); });
        }
        catch (const std::system_error& e)
        {
            QZ_LOG_ERROR ("MouseWork: no thread for device work: {}", e.what());
            return false;
        }
    }
    queue.push_back ({lane, std::move (job)});
    wake.notify_one();
    return true;
}

void MouseWork::HoldFor (int lane)
{
    std::lock_guard<std::mutex> guard (lock);
    if (heldFor == lane)
        return;
    // Logged only when a hold ends with jobs waiting behind it.
    if (lane == 0 && !queue.empty())
        QZ_LOG_INFO ("MouseWork: the mouse is free again; {} device job(s) waited", queue.size());
    heldFor = lane;
    wake.notify_all();
}

std::deque<MouseWork::Job>::iterator MouseWork::NextJob()
{
    if (heldFor == 0)
        return queue.begin();
    // With heldFor 2 and lanes [0, 2, 0] queued, the lane-2 job runs next, and both lane-0 jobs
    // keep their order.
    return std::find_if (queue.begin(), queue.end(), [this] (const Job& j) { return j.lane == heldFor; });
}

bool MouseWork::PostResult (std::function<void()> fn) const
{
    return post (std::move (fn));
}

void MouseWork::Stop()
{
    std::thread joining;
    {
        std::lock_guard<std::mutex> guard (lock);
        if (!stopping && !queue.empty())
            QZ_LOG_INFO ("MouseWork: {} queued device job(s) dropped at shutdown", queue.size());
        stopping = true;
        queue.clear();
        wake.notify_all();
        // The thread is moved out so the join happens without the lock; a running job re-locks
        // after it returns, and joining under the lock would deadlock.
        joining = std::move (worker);
    }
    if (joining.joinable() && joining.get_id() != std::this_thread::get_id())
        joining.join();
    else if (joining.joinable())
        joining.detach(); // a job that stops the worker from inside itself; the thread ends after it
}

bool MouseWork::StopWithin (int timeoutMs)
{
    {
        std::unique_lock<std::mutex> guard (lock);
        if (!stopping && !queue.empty())
            QZ_LOG_INFO ("MouseWork: {} queued device job(s) dropped at shutdown", queue.size());
        stopping = true;
        queue.clear();
        wake.notify_all();
        // The wait is skipped on the worker itself. Run's idle notification fires here because the
        // queue was just cleared.
        if (worker.joinable() && workerId != std::this_thread::get_id() &&
            !idle.wait_for (guard, std::chrono::milliseconds (timeoutMs), [this] { return !running; }))
        {
            const auto ranMs =
                std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - runningSince)
                    .count();
            QZ_LOG_WARNING ("MouseWork: a device job running for {} ms did not end within {} ms: abandoned",
                            (long long) ranMs, timeoutMs);
            // The worker stays in worker, so the destructor's Stop() still joins it.
            return false;
        }
    }
    // The running job has ended, so this join returns promptly.
    Stop();
    return true;
}

bool MouseWork::WaitUntilIdle (int timeoutMs)
{
    std::unique_lock<std::mutex> guard (lock);
    return idle.wait_for (guard, std::chrono::milliseconds (timeoutMs), [this] { return queue.empty() && !running; });
}

bool MouseWork::IsWorkerThread() const
{
    std::lock_guard<std::mutex> guard (lock);
    return workerId == std::this_thread::get_id();
}

void MouseWork::Run()
{
    SetThreadName ("MouseWork");
    std::unique_lock<std::mutex> guard (lock);
    workerId = std::this_thread::get_id();
    for (;;)
    {
        // Waking depends on NextJob, so jobs of a lane that is not held stay queued while another
        // lane holds the worker.
        wake.wait (guard, [this] { return stopping || NextJob() != queue.end(); });
        if (stopping)
            break;
        const auto next = NextJob();
        auto job = std::move (next->fn);
        queue.erase (next);
        running = true;
        runningSince = std::chrono::steady_clock::now();
        // Jobs run without the lock, so they may post more jobs.
        guard.unlock();
        try
        {
            job();
        }
        catch (const std::exception& e)
        {
            QZ_LOG_ERROR ("MouseWork: device job failed: {}", e.what());
        }
        catch (...)
        {
            QZ_LOG_ERROR ("MouseWork: device job failed");
        }
        job = nullptr; // what the job captured is released on this thread, before the result is used
        guard.lock();
        running = false;
        // Idle is signalled only once the queue is empty, which is what WaitUntilIdle requires.
        if (queue.empty())
            idle.notify_all();
    }
    running = false;
    idle.notify_all();
}

void MouseWork::CountUserWaits (int change)
{
    if (change == 0)
        return;
    // For example, 0 plus 1 calls the listeners, 2 minus 1 does not, and the count is clamped at
    // 0.
    const bool waited = userWaits > 0;
    userWaits = std::max (0, userWaits + change);
    if (waited != (userWaits > 0))
        userWaitListeners.Call();
}

//==============================================================================
MouseWorkClient::MouseWorkClient (MouseWork& w)
    : work (w)
{
    // Records the current state so that TellBusy only reports later changes.
    toldBusy = IsBusy();
    gateKey = work.Gate().AddListener ([this] { TellBusy(); });
}

MouseWorkClient::~MouseWorkClient()
{
    work.Gate().RemoveListener (gateKey);
    // alive stops deliveries still queued for the message thread; the atomic gone lets the worker
    // skip this client's queued reads.
    state->alive = false;
    state->gone = true;
    // Their results will reach nobody: the user no longer waits on them.
    work.CountUserWaits (-state->userWaits);
    state->userWaits = 0;
}

void MouseWorkClient::TellBusy()
{
    const bool busy = IsBusy();
    if (busy == toldBusy)
        return;
    toldBusy = busy;
    if (onBusyChanged)
        onBusyChanged (busy);
}

bool MouseWorkClient::Start (std::function<void()> job, std::function<void()> done, bool readOnly, bool forUser)
{
    auto* worker = &work;
    auto shared = state;
    // this is captured but touched only after shared->alive is checked, and the destructor clears
    // alive.
    auto deliver = [shared, done = std::move (done), forUser, this]() mutable
    {
        if (!shared->alive)
            return;
        if (done)
            done();
        if (shared->alive) // done may have closed the page
            Finished (forUser);
    };
    const bool queued = work.Post (
        [worker, readOnly, shared, job = std::move (job), deliver = std::move (deliver)]() mutable
        {
            // Only read-only jobs are skipped; writes still reach the mouse after the page closes.
            if (readOnly && shared->gone)
                return; // nobody waits for what it would read
            try
            {
                if (job)
                    job();
            }
            catch (const std::exception& e)
            {
                QZ_LOG_ERROR ("MouseWork: device job failed: {}", e.what());
            }
            catch (...)
            {
                QZ_LOG_ERROR ("MouseWork: device job failed");
            }
            // Handed back even after a failure, so the page does not stay busy.
            worker->PostResult (std::move (deliver));
        });
    if (!queued)
        return false;
    // Counted only after a successful post; Finished, called from deliver on this same thread,
    // undoes it.
    ++state->pending;
    if (forUser)
    {
        ++state->userWaits;
        work.CountUserWaits (1);
    }
    TellBusy();
    return true;
}

void MouseWorkClient::Finished (bool forUser)
{
    --state->pending;
    if (forUser)
    {
        --state->userWaits;
        work.CountUserWaits (-1);
    }
    TellBusy();
}
} // namespace zov
