#pragma once

#include "../Portable/SessionLaunch.h"

#include <string>

// The Linux counterparts of the service's seams.
namespace zov::service
{
// Ready = IsSessionDesktopReady and, unless we are root, a session of our own user; the program
// is spawned detached in the program folder (as root: as the session's user).
class LinuxDesktop final : public SessionDesktop
{
public:
    explicit LinuxDesktop (const platform::Sessions& s)
        : sessions (s)
    {
    }
    bool IsReady (SessionId session) override;
    bool CreateProcessIn (const std::string& programPath, const std::string& arguments, const std::string& commandLine,
                          const std::string& workingFolder, SessionId session) override;

private:
    const platform::Sessions& sessions;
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
