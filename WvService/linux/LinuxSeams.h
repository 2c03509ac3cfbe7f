#pragma once

#include <Portable/SessionLaunch.h>

#include "UserManager.h"

#include <string>

// The Linux counterparts of the service's seams.
namespace zov::service
{
// Ready = IsSessionDesktopReady and, unless we are root, a session of our own user; the program
// is spawned detached in the program folder (as root: as the session's user).
// With a user manager (may be null): a display the manager keeps counts when we have none of
// our own (the service then started before the desktop told the manager of it), the program
// gets that display, and it runs in a scope of its own before it runs anything.
class LinuxDesktop final : public SessionDesktop
{
public:
    LinuxDesktop (const platform::Sessions& s, UserManager* m)
        : sessions (s)
        , manager (m)
    {
    }
    bool IsReady (SessionId session) override;
    bool CreateProcessIn (const std::string& programPath, const std::string& arguments, const std::string& commandLine,
                          const std::string& workingFolder, SessionId session, int waitForExitMs) override;

private:
    // The display variables the programs are to get in place of ours; empty when ours serve.
    std::vector<std::string> DisplayFromManager() const;

    const platform::Sessions& sessions;
    UserManager* manager;
};

// Status goes to the user's service manager (sd_notify protocol on $NOTIFY_SOCKET) when it
// started us: READY=1 once running, STOPPING=1 when stopping, STATUS= always.
class NotifyStatusSink final : public StatusSink
{
public:
    void Report (State state, std::uint32_t checkpoint) override;
};

// Sends one notification datagram; false when there is no NOTIFY_SOCKET or it cannot be sent.
bool SendServiceNotification (const std::string& text);

class EventSignaller final : public CloseSignaller
{
public:
    std::unique_ptr<platform::NamedEvent> Open (const std::string& name) override
    {
        return platform::NamedEvent::Open (name);
    }
};
} // namespace zov::service
