#pragma once

#include "ServiceSeams.h"

#include <Common/Platform/ProcessTable.h>
#include <Common/Platform/Sessions.h>

#include <deque>
#include <thread>

// The service object: status and its report rule, the start sequence, the control handler and
// the custom codes. JUCE-free and host-free: the Windows host feeds it the service control
// manager's controls, the Linux host its socket, signals and logind.
//
// The handler never blocks: it answers stop and shutdown at once and queues everything else
// for one worker thread, which runs logons and codes in the order they came, each followed by
// its status report. The status is shared by the threads under a mutex.
namespace zov::service
{
// Control values of the service control manager.
constexpr std::uint32_t kControlStop = 1;
constexpr std::uint32_t kControlPause = 2;
constexpr std::uint32_t kControlContinue = 3;
constexpr std::uint32_t kControlShutdown = 5;
constexpr std::uint32_t kControlSessionChange = 14;

// Session change events.
constexpr std::uint32_t kConsoleConnect = 1;
constexpr std::uint32_t kConsoleDisconnect = 2;
constexpr std::uint32_t kSessionLogon = 5;
constexpr std::uint32_t kSessionLogoff = 6;

enum class ServiceCommand : std::uint32_t
{
    UninstallCleanup = platform::servicewire::kUninstallCleanup,
    CloseAllSessions = platform::servicewire::kCloseAllSessions,
    LaunchBackground = platform::servicewire::kLaunchBackground,
    CloseBackground = platform::servicewire::kCloseBackground
};

extern const char* const kBgProgramName; // "WvBgService.exe"

// Writes a line where a debugger (or the log) sees it; the hosts install theirs.
void SetDebugOutput (std::function<void (const std::string&)> sink);
void DebugOutput (const std::string& text);

struct ServiceDependencies
{
    StatusSink& status;
    platform::Sessions& sessions;
    platform::ProcessTable& processes;
    BgLauncher& launcher;
    CloseSignaller& signaller;
    Cleanup& cleanup;
};

struct ServiceTiming
{
    int closeWaitMs = 1000;  // code 200: between setting the close events and deleting
    int waitLimitMs = 60000; // how long a logon or a code waits for a session's desktop
    // How long the start waits for the console's desktop before it reports running without a
    // background program (a logon or code 202 starts it then).
    int startWaitLimitMs = 30000;
};

class GamingMouseService
{
public:
    explicit GamingMouseService (ServiceDependencies deps, ServiceTiming timing = {});
    ~GamingMouseService();
    GamingMouseService (const GamingMouseService&) = delete;
    GamingMouseService& operator= (const GamingMouseService&) = delete;

    // The control handler: acts on the control, queues it or ignores it. Never waits for work.
    // NotAcceptingNow for a code while the service starts or stops, InvalidControl outside
    // the user-defined range, else Ok.
    platform::servicewire::Result Control (std::uint32_t control, std::uint32_t eventType = 0,
                                           SessionId session = platform::kNoSession);

    // The service main's sequence: start pending, console preparation, running. Its wait for the
    // console desktop is bounded (startWaitLimitMs; a stop ends it sooner) and logged.
    void OnStart();
    void OnStop();
    void OnShutdown();
    void OnPause();
    void OnContinue();
    void OnSessionChange (std::uint32_t eventType, SessionId session);
    void OnUserLogon (SessionId session);
    void OnCustomCommand (std::uint32_t code);
    void HandleCustomCommand (std::uint32_t code);
    void PrepareConsoleSession();
    void signalCloseEvents();

    void SetServiceState (State state);
    void ReportStatus();
    State CurrentState() const;

    // Tests: returns when the worker has run everything queued so far.
    void WaitUntilIdle();

private:
    void ReportLocked();
    void ReportFromWorker();
    void Queue (std::function<void()> job);
    void RunWorker();
    void StopWorker();
    bool IsBgRunningIn (SessionId session) const;
    SessionId ConsoleSession() const;

    ServiceDependencies deps;
    ServiceTiming timing;
    StopFlag stop;

    mutable std::mutex statusMutex;
    State state = State::StartPending;
    std::int32_t counter = 1;

    std::mutex queueMutex;
    std::condition_variable queueWake;
    std::deque<std::function<void()>> jobs;
    bool busy = false;
    bool workerQuit = false;
    std::thread worker;
};
} // namespace zov::service
