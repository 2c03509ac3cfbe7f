/*
 * Starts programs inside a user session and checks whether a named program runs in one.
 * launchInUserSession asks the session callback and the desktop every kDesktopPollMs until the
 * desktop is ready, the wait limit passes or a stop is raised. It then tests again, composes the
 * quoted command line and creates the process. launchBgProgram adds a missing-file check in front
 * of it.
 */
#include "SessionLaunch.h"

#include "GamingMouseService.h"
#include "ServiceLog.h"

#include <Common/Platform/FileTree.h>
#include <Common/Platform/Folders.h>
#include <Common/Platform/QuotedCommand.h>

#include <chrono>

namespace zov::service
{
bool isProcessRunningInSession (const platform::ProcessTable& processes, const platform::Sessions& sessions,
                                const std::string& exeName, SessionId session)
{
    // No session means false without scanning the process list.
    if (session == platform::kNoSession)
        return false;
    // Each process is matched by name first, and only then is its session looked up.
    for (const auto& entry : processes.List())
        if (platform::ProcessNamesMatch (entry.name, exeName) && sessions.SessionOfProcess (entry.pid) == session)
            return true;
    return false;
}

std::string quoteCommandPath (const std::string& path)
{
    return platform::QuoteAlways (path);
}

std::string getBgProgramPath()
{
    return platform::JoinPath (platform::ProgramFolder(), platform::ExeName ("WvBgService"));
}

bool launchInUserSession (SessionDesktop& desktop, const std::string& programPath, const std::string& arguments,
                          const std::function<SessionId()>& session, int waitLimitMs, const StopFlag& stop)
{
    const auto start = std::chrono::steady_clock::now();
    SessionId target = platform::kNoSession;
    for (;;)
    {
        // The session is asked again on every pass, so a console switch changes the target.
        target = session();
        if (target != platform::kNoSession && desktop.IsReady (target))
            break;
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start).count();
        // kWaitForever disables the limit. With 5000 ms and 200 ms polls, the launch gives up
        // after about 25 sleeps. The message rounds seconds down, so 1500 prints "1 s".
        if (waitLimitMs != platform::kWaitForever && waited >= waitLimitMs)
        {
            SERVICE_LOG_WARNING ("No desktop to start " + programPath + " on within " +
                                 std::to_string (waitLimitMs / 1000) + " s");
            return false;
        }
        // SleepFor returns true once the stop is raised, so a stop ends the wait within one poll
        // and logs nothing.
        if (stop.SleepFor (kDesktopPollMs))
            return false;
    }
    // The desktop may have gone (or the console moved on) since the first test.
    if (session() != target || !desktop.IsReady (target))
    {
        SERVICE_LOG_WARNING ("The desktop of session " + std::to_string (target) + " went away: " + programPath +
                             " not started");
        return false;
    }
    const auto command =
        platform::ComposeCommand (quoteCommandPath (programPath), arguments, platform::kSessionCommandMax);
    // ComposeCommand yields no value when the line exceeds kSessionCommandMax. This failure goes
    // to DebugOutput, not to the service log.
    if (!command)
    {
        DebugOutput ("The command line of " + programPath + " is too long\n");
        return false;
    }
    const auto slash = programPath.find_last_of ("/\\");
    // The working folder is the program's folder without a trailing separator, or empty when the
    // path has none.
    const auto folder = slash == std::string::npos ? std::string() : programPath.substr (0, slash);
    // Non-empty arguments mean a hand-over: the launch waits up to kHandOverWaitMs for an exit
    // with 0. Without arguments, -1 asks for no wait.
    const bool handOver = !arguments.empty();
    const bool done =
        desktop.CreateProcessIn (programPath, arguments, *command, folder, target, handOver ? kHandOverWaitMs : -1);
    const auto what = *command + " in session " + std::to_string (target);
    if (done)
        SERVICE_LOG_INFO ((handOver ? "Handed over: " : "Started ") + what);
    else
        SERVICE_LOG_ERROR ((handOver ? "Hand-over failed: " : "Start failed: ") + what);
    return done;
}

bool launchBgProgram (SessionDesktop& desktop, const std::string& arguments, const std::function<SessionId()>& session,
                      int waitLimitMs, const StopFlag& stop)
{
    const auto path = getBgProgramPath();
    // Only a missing entry is rejected here; any other kind goes on to the launch.
    if (platform::KindOfEntry (path) == platform::EntryKind::Missing)
    {
        SERVICE_LOG_ERROR ("Start failed: " + path + " is missing");
        return false;
    }
    return launchInUserSession (desktop, path, arguments, session, waitLimitMs, stop);
}
} // namespace zov::service
