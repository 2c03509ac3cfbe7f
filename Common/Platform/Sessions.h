#pragma once

#include "Types.h"

#include <memory>
#include <optional>
#include <vector>

// User sessions. Linux: logind (sd-login) when it runs; otherwise each user is one session whose
// id is the user's uid and the caller's own session is the console session. Windows: WTS.
namespace zov::platform
{
class Sessions
{
public:
    virtual ~Sessions() = default;

    // The session at the screen (seat0's active session), or kNoSession.
    virtual SessionId ActiveConsoleSession() const = 0;
    // The session a process belongs to, or kNoSession when unknown.
    virtual SessionId SessionOfProcess (ProcessId pid) const = 0;
    // The user signed in to a session.
    virtual std::optional<UserAccount> UserOfSession (SessionId session) const = 0;
    // All current sessions.
    virtual std::vector<SessionId> List() const = 0;
};

// The sessions source every caller uses (the system's unless a test replaced it).
Sessions& GetSessions();
// Replaces the source for tests; nullptr restores the system's.
void SetSessionsForTesting (std::shared_ptr<Sessions> sessions);
// The system's own source (logind or the fallback on Linux, WTS on Windows).
std::unique_ptr<Sessions> MakeSystemSessions();
// Whether programs can be started on the session's desktop. Windows: the shell (explorer.exe)
// runs in it. Linux with logind: the session is graphical (x11 or wayland) and active; without
// logind: it is the caller's own and a display (DISPLAY or WAYLAND_DISPLAY) is set.
bool IsSessionDesktopReady (SessionId session);

// Tells when sessions come and go: a descriptor that becomes readable (logind's monitor on
// Linux; -1 where there is none). Call Flush after each wake-up.
class SessionChangeMonitor
{
public:
    SessionChangeMonitor();
    ~SessionChangeMonitor();
    SessionChangeMonitor (const SessionChangeMonitor&) = delete;
    SessionChangeMonitor& operator= (const SessionChangeMonitor&) = delete;
    int Fd() const;
    void Flush();

private:
    void* monitor = nullptr;
};

// Whether the Linux backend found logind (false on Windows and without logind).
bool SessionsUseLogind();
// The logind source itself, whether or not logind runs (null when built without sd-login or on
// Windows); the system's source picks it only when logind runs.
std::unique_ptr<Sessions> MakeLogindSessions();
} // namespace zov::platform
