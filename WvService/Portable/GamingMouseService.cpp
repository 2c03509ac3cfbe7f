/*
 * Runs the service object's control handling: Control turns each control into an immediate state
 * change or a job for the worker thread the constructor starts, and that worker runs jobs one at a
 * time in arrival order. State changes pass through statusMutex and ReportLocked, which attaches a
 * checkpoint that climbs while a state is pending and resets on Running or Stopped. The stop flag
 * ties the parts together: raising it cuts waits and launches short and silences worker reports,
 * and StopWorker then drops queued jobs and joins the thread. Debug text goes to one process-wide
 * sink under its own mutex.
 */
#include "GamingMouseService.h"

#include "ServiceLog.h"
#include "SessionLaunch.h"

#include <Common/System/CloseEventName.h>

namespace zov::service
{
using platform::servicewire::Result;

const char* const kBgProgramName = "WvBgService.exe";

namespace
{
// Guards debugSink so a host can replace it while other threads write; the sink itself runs under
// the lock, so its calls never overlap.
std::mutex debugMutex;
std::function<void (const std::string&)> debugSink;
} // namespace

void SetDebugOutput (std::function<void (const std::string&)> sink)
{
    std::lock_guard<std::mutex> lock (debugMutex);
    debugSink = std::move (sink);
}

void DebugOutput (const std::string& text)
{
    std::lock_guard<std::mutex> lock (debugMutex);
    if (debugSink)
        debugSink (text);
}

GamingMouseService::GamingMouseService (ServiceDependencies d, ServiceTiming t)
    : deps (d)
    , timing (t)
{
    // worker is the last member declared, so every other member is constructed before the thread
    // first touches them.
    worker = std::thread ([this] { RunWorker(); });
}

GamingMouseService::~GamingMouseService()
{
    // The flag is raised before the join so that a job waiting in a launch or a sleep returns
    // early rather than holding up destruction.
    stop.Raise();
    StopWorker();
}

void GamingMouseService::SetServiceState (State newState)
{
    std::lock_guard<std::mutex> lock (statusMutex);
    state = newState;
    ReportLocked();
}

void GamingMouseService::ReportStatus()
{
    std::lock_guard<std::mutex> lock (statusMutex);
    ReportLocked();
}

void GamingMouseService::ReportLocked()
{
    // Under the status lock, so reports reach the sink in the order their states were set.
    std::uint32_t checkpoint = 0;
    // Example: from a fresh object, three StartPending reports carry checkpoints 2, 3 and 4
    // (counter starts at 1); Running then reports 0 and resets counter, so a later StopPending
    // carries 1.
    if (state == State::Running || state == State::Stopped)
        counter = 0;
    else
        checkpoint = (std::uint32_t) ++counter;
    deps.status.Report (state, checkpoint);
}

void GamingMouseService::ReportFromWorker()
{
    // Once the service stops, its stop reports are the last word; work cut short adds none.
    if (!stop.IsRaised())
        ReportStatus();
}

State GamingMouseService::CurrentState() const
{
    std::lock_guard<std::mutex> lock (statusMutex);
    return state;
}

Result GamingMouseService::Control (std::uint32_t control, std::uint32_t eventType, SessionId session)
{
    // One snapshot of the state, taken under the status lock, decides the whole call even though
    // it is acted on after the lock is released.
    const State now = CurrentState();
    const bool stopping = now == State::StopPending || now == State::Stopped;
    switch (control)
    {
        case kControlStop:
            if (stopping)
                return Result::NotAcceptingNow;
            // OnStop runs on the calling thread and joins the worker, so it returns only after any
            // running job has finished.
            OnStop();
            return Result::Ok;
        case kControlShutdown:
            if (!stopping)
                OnShutdown();
            return Result::Ok;
        case kControlSessionChange:
            if (!stopping)
                OnSessionChange (eventType, session);
            return Result::Ok;
        // The service does not accept pause and continue, so the manager sends neither; the
        // handler still answers them with their reports.
        case kControlPause:
            if (!stopping)
                OnPause();
            return Result::Ok;
        case kControlContinue:
            if (!stopping)
                OnContinue();
            return Result::Ok;
        default:
            break;
    }
    // Codes 128 to 255 are the user-defined range; anything outside it that no case above took is
    // answered InvalidControl.
    if (control < 128 || control > 255)
        return Result::InvalidControl;
    if (now == State::StartPending || stopping)
    {
        SERVICE_LOG_INFO ("Control code " + std::to_string (control) + " not accepted while the service " +
                          (stopping ? "stops" : "starts"));
        return Result::NotAcceptingNow;
    }
    // known is a range test between the first and the last ServiceCommand value.
    const bool known = control >= (std::uint32_t) ServiceCommand::UninstallCleanup &&
                       control <= (std::uint32_t) ServiceCommand::CloseBackground;
    // A user code the service has no meaning for still gets its one status report, as the
    // service manager expects of every user code; the sender learns that nothing was done.
    if (control <= 254)
        HandleCustomCommand (control);
    // An unknown code was still queued above and gets its report; the result tells the sender
    // nothing was done.
    if (!known)
    {
        SERVICE_LOG_WARNING ("Control code " + std::to_string (control) + " is unknown: refused");
        return Result::UnknownControl;
    }
    return Result::Ok;
}

// Called by the host's service main while the state is still StartPending, so the first report
// carries checkpoint 2; when a stop arrives during console preparation, the state is left to
// OnStop.
void GamingMouseService::OnStart()
{
    SERVICE_LOG_INFO ("Service starting");
    ReportStatus();
    PrepareConsoleSession();
    if (stop.IsRaised())
        return;
    SetServiceState (State::Running);
    SERVICE_LOG_INFO ("Service running");
}

void GamingMouseService::OnStop()
{
    SERVICE_LOG_INFO ("Service stopping");
    // StopPending is reported before the flag is raised and the worker joined, and Stopped only
    // after, so Stopped is the last report; worker reports are already silenced by then.
    SetServiceState (State::StopPending);
    stop.Raise();
    StopWorker();
    SetServiceState (State::Stopped);
    SERVICE_LOG_INFO ("Service stopped");
}

void GamingMouseService::OnShutdown()
{
    SERVICE_LOG_INFO ("Service stopped for the shutdown");
    // Unlike OnStop, Stopped is reported before the worker is joined, with no pending state in
    // between.
    stop.Raise();
    SetServiceState (State::Stopped);
    StopWorker();
}

void GamingMouseService::OnPause()
{
    SetServiceState (State::PausePending);
    SetServiceState (State::Paused);
}

void GamingMouseService::OnContinue()
{
    SetServiceState (State::ContinuePending);
    SetServiceState (State::Running);
}

void GamingMouseService::OnSessionChange (std::uint32_t eventType, SessionId session)
{
    switch (eventType)
    {
        case kSessionLogon:
            // The launch may wait up to waitLimitMs for the session's desktop, which is why it
            // runs on the worker and not in the handler.
            Queue (
                [this, session]
                {
                    OnUserLogon (session);
                    ReportFromWorker();
                });
            break;
        case kConsoleConnect:
        case kConsoleDisconnect:
        case kSessionLogoff:
            // These events only add a status report, queued behind earlier work so the reports
            // keep their order.
            Queue ([this] { ReportFromWorker(); });
            break;
        default:
            break;
    }
}

void GamingMouseService::OnUserLogon (SessionId session)
{
    if (IsBgRunningIn (session))
        return;
    // The session function here always returns the logon's session, while the LaunchBackground and
    // CloseBackground cases pass one that reads the console session each time it is called.
    if (!deps.launcher.Launch (
            {}, [session] { return session; }, timing.waitLimitMs, stop))
        DebugOutput ("OnUserLogon() failed to launch WvBgService.exe\n");
}

void GamingMouseService::OnCustomCommand (std::uint32_t code)
{
    SERVICE_LOG_INFO ("Control code " + std::to_string (code));
    auto console = [this] { return ConsoleSession(); };
    switch (code)
    {
        case (std::uint32_t) ServiceCommand::UninstallCleanup:
            signalCloseEvents();
            ReportFromWorker();
            // When SleepFor returns true the job ends before anything is deleted; otherwise the
            // pause of closeWaitMs separates the close events from the deletions.
            if (stop.SleepFor (timing.closeWaitMs))
                return;
            deps.cleanup.RemoveGuidTempFolders();
            deps.cleanup.DeleteUserDataFolders();
            deps.cleanup.UnpinTaskbarShortcuts();
            ReportFromWorker();
            break;
        case (std::uint32_t) ServiceCommand::CloseAllSessions:
            signalCloseEvents();
            ReportFromWorker();
            break;
        case (std::uint32_t) ServiceCommand::LaunchBackground:
            if (!IsBgRunningIn (ConsoleSession()))
                deps.launcher.Launch ({}, console, timing.waitLimitMs, stop);
            else
                SERVICE_LOG_INFO ("The background program already runs at the console");
            ReportFromWorker();
            break;
        case (std::uint32_t) ServiceCommand::CloseBackground:
            if (!IsBgRunningIn (ConsoleSession()))
                SERVICE_LOG_INFO ("No background program runs at the console");
            else if (!deps.launcher.Launch ("--close", console, timing.waitLimitMs, stop))
                SERVICE_LOG_ERROR ("Code 203: the background program was not closed");
            ReportFromWorker();
            break;
        default:
            break;
    }
}

void GamingMouseService::HandleCustomCommand (std::uint32_t code)
{
    Queue (
        [this, code]
        {
            // Each queued code gets OnCustomCommand and then this report, so the reports inside a
            // known code come before it.
            OnCustomCommand (code);
            ReportFromWorker();
        });
}

void GamingMouseService::PrepareConsoleSession()
{
    deps.cleanup.RemoveGuidTempFolders();
    // Short-circuit order: no launch when the console already runs the background program, and no
    // warning when a failed launch was cut short by the stop flag.
    if (!IsBgRunningIn (ConsoleSession()) &&
        !deps.launcher.Launch (
            {}, [this] { return ConsoleSession(); }, timing.startWaitLimitMs, stop) &&
        !stop.IsRaised())
        SERVICE_LOG_WARNING ("No background program at the start: it starts at the next logon or when the settings "
                             "program asks for it (code 202)");
    if (!stop.IsRaised())
        ReportFromWorker();
}

void GamingMouseService::signalCloseEvents()
{
    for (auto session : deps.sessions.List())
    {
        auto event = deps.signaller.Open (sarvik::makeCloseEventName (session));
        if (event == nullptr)
            continue; // nobody in that session holds it
        for (int i = 0; i < 5; ++i)
            event->Set();
    }
}

bool GamingMouseService::IsBgRunningIn (SessionId session) const
{
    return isProcessRunningInSession (deps.processes, deps.sessions, kBgProgramName, session);
}

SessionId GamingMouseService::ConsoleSession() const
{
    return deps.sessions.ActiveConsoleSession();
}

void GamingMouseService::Queue (std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> lock (queueMutex);
        // Once StopWorker has run, no job is accepted, so a control arriving during or after a
        // stop is dropped without a report.
        if (workerQuit)
            return;
        jobs.push_back (std::move (job));
    }
    queueWake.notify_all();
}

void GamingMouseService::RunWorker()
{
    std::unique_lock<std::mutex> lock (queueMutex);
    for (;;)
    {
        // The predicate covers spurious wakeups; workerQuit wins over pending jobs, which
        // StopWorker has cleared anyway.
        queueWake.wait (lock, [this] { return workerQuit || !jobs.empty(); });
        if (workerQuit)
            return;
        auto job = std::move (jobs.front());
        jobs.pop_front();
        // busy tells WaitUntilIdle that a job has left the queue but not finished, since jobs may
        // already be empty then.
        busy = true;
        // The job runs with the queue unlocked so that Control can queue more work and StopWorker
        // can set workerQuit meanwhile.
        lock.unlock();
        job();
        lock.lock();
        busy = false;
        // Wakes WaitUntilIdle, which shares this condition variable with the worker's own wait.
        queueWake.notify_all();
    }
}

void GamingMouseService::StopWorker()
{
    {
        std::lock_guard<std::mutex> lock (queueMutex);
        workerQuit = true;
        jobs.clear();
    }
    queueWake.notify_all();
    // join is skipped when StopWorker runs on the worker thread itself, where joining would throw.
    if (worker.joinable() && worker.get_id() != std::this_thread::get_id())
        worker.join();
}

void GamingMouseService::WaitUntilIdle()
{
    std::unique_lock<std::mutex> lock (queueMutex);
    // Also returns once the worker has quit, so a waiting test does not hang after a stop.
    queueWake.wait (lock, [this] { return workerQuit || (jobs.empty() && !busy); });
}
} // namespace zov::service
