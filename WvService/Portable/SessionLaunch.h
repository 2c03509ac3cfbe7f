#pragma once

#include "ServiceSeams.h"

#include <Common/Platform/ProcessTable.h>
#include <Common/Platform/Sessions.h>

#include <string>

// Starting the background program inside a user's session: wait (bounded) until the session's
// desktop is ready, then create the process there. Windows: ready = explorer.exe runs in the
// session; the process gets a copy of the service's token moved into it. Linux: ready = a
// graphical, active session of our user; the program is spawned detached (as root: as that user).
namespace zov::service
{
// True when a process of that whole name (letter case ignored) runs in the session.
bool isProcessRunningInSession (const platform::ProcessTable& processes, const platform::Sessions& sessions,
                                const std::string& exeName, SessionId session);

// The path with a double quote before and after, always.
std::string quoteCommandPath (const std::string& path);

// "WvBgService.exe" in the service program's folder.
std::string getBgProgramPath();

// A session's desktop, as the launch needs it.
class SessionDesktop
{
public:
    virtual ~SessionDesktop() = default;
    virtual bool IsReady (SessionId session) = 0;
    // commandLine is the Windows form (quoted path and arguments, at most 259 characters).
    // waitForExitMs >= 0: true only when the program ended with 0 within that time.
    virtual bool CreateProcessIn (const std::string& programPath, const std::string& arguments,
                                  const std::string& commandLine, const std::string& workingFolder, SessionId session,
                                  int waitForExitMs) = 0;
};

constexpr int kDesktopPollMs = 200;
// A start with arguments hands them to the running instance ("--close"): its end says whether
// the hand-over was taken, and the running instance tries for about 10 s.
constexpr int kHandOverWaitMs = 15000;

// Waits until the session (asked again on every poll) is ready, tests once more, and creates the
// program there. False when the wait ran out or was stopped, the session changed or its desktop
// went away between the two tests, the command line is too long, or the creation failed (with
// arguments: or the program did not end with 0 within kHandOverWaitMs). Each outcome is logged.
bool launchInUserSession (SessionDesktop& desktop, const std::string& programPath, const std::string& arguments,
                          const std::function<SessionId()>& session, int waitLimitMs, const StopFlag& stop);

// launchInUserSession for the background program; false at once when its file is missing.
bool launchBgProgram (SessionDesktop& desktop, const std::string& arguments, const std::function<SessionId()>& session,
                      int waitLimitMs, const StopFlag& stop);

// The BgLauncher of the hosts.
class SessionBgLauncher final : public BgLauncher
{
public:
    explicit SessionBgLauncher (SessionDesktop& d)
        : desktop (d)
    {
    }
    bool Launch (const std::string& arguments, const std::function<SessionId()>& session, int waitLimitMs,
                 const StopFlag& stop) override
    {
        return launchBgProgram (desktop, arguments, session, waitLimitMs, stop);
    }

private:
    SessionDesktop& desktop;
};
} // namespace zov::service
