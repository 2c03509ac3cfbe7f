/*
 * The Linux side of the portable seams. LinuxDesktop decides whether a session is ready and spawns
 * programs detached, placing each in its own scope through the manager when it has one.
 * SendServiceNotification sends datagrams to the socket named by NOTIFY_SOCKET, and
 * NotifyStatusSink maps service states onto those messages. LogindLogonMonitor reports sessions
 * that appeared since its previous call: all of them when running as root, otherwise only the
 * service user's.
 */
#include "LinuxSeams.h"

#include "ServiceHost.h"

#include <Portable/ServiceLog.h>

#include <Common/Platform/Spawn.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace zov::service
{
std::vector<std::string> LinuxDesktop::DisplayFromManager() const
{
    if (manager == nullptr)
        return {};
    // The manager's display variables are used only when our own environment has none; there is no
    // result without a manager.
    if (!platform::DisplayVariables().empty())
        return {};
    return platform::DisplayVariables (manager->Environment());
}

bool LinuxDesktop::IsReady (SessionId session)
{
    if (!platform::IsSessionDesktopReady (session))
    {
        // Without logind our own session is the desktop once a display is known.
        if (platform::SessionsUseLogind() || session != (SessionId)::geteuid() || DisplayFromManager().empty())
            return false;
    }
    // Root may launch into any ready session. Otherwise the session's user must be ours, and an
    // unknown user gives false.
    if (::geteuid() == 0)
        return true;
    auto user = sessions.UserOfSession (session);
    return user && user->uid == (std::uint32_t)::geteuid();
}

bool LinuxDesktop::CreateProcessIn (const std::string& programPath, const std::string& arguments, const std::string&,
                                    const std::string& workingFolder, SessionId session, int waitForExitMs)
{
    std::vector<std::string> argv{programPath};
    // The arguments are split on whitespace with no quoting: "--close  x" becomes {"--close",
    // "x"}. The composed command line is ignored.
    std::istringstream words (arguments);
    for (std::string word; words >> word;)
        argv.push_back (word);
    platform::SpawnOptions options;
    options.workingFolder = workingFolder;
    options.targetSession = session;
    options.setEnvironment = DisplayFromManager();
    options.waitForExitMs = waitForExitMs;
    const auto slash = programPath.find_last_of ('/');
    const auto program = slash == std::string::npos ? programPath : programPath.substr (slash + 1);
    // program is captured by reference, so the callback is valid only while this call runs.
    if (manager != nullptr)
        options.beforeExec = [this, &program] (platform::ProcessId pid)
        {
            std::string why;
            // A failed scope placement is only logged; the process still runs.
            if (manager->PlaceInScope (pid, program, why))
                SERVICE_LOG_INFO (program + " (pid " + std::to_string (pid) + ") runs in " +
                                  ScopeUnitName (program, pid));
            else
                SERVICE_LOG_WARNING (program + " (pid " + std::to_string (pid) +
                                     ") stays in the service's unit, a stop of the service ends it: " + why);
        };
    const auto result = platform::SpawnDetached (argv, options);
    if (!result.started)
    {
        SERVICE_LOG_ERROR ("Cannot start " + programPath + ": " + std::strerror (result.error));
        return false;
    }
    // Without a wait, success means only that the process started; its exit code is never seen.
    if (waitForExitMs < 0)
        return true;
    if (result.timedOut)
        SERVICE_LOG_ERROR (programPath + " " + arguments + " did not end within " + std::to_string (waitForExitMs) +
                           " ms");
    else if (result.exitCode != 0)
        SERVICE_LOG_ERROR (programPath + " " + arguments + " ended with " + std::to_string (result.exitCode));
    // With a wait, true only when the program ended in time with 0.
    return !result.timedOut && result.exitCode == 0;
}

bool SendServiceNotification (const std::string& text)
{
    const char* path = std::getenv ("NOTIFY_SOCKET");
    // No variable, or an empty one, means no notification and false.
    if (path == nullptr || *path == '\0')
        return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::size_t length = std::strlen (path);
    // The path must be shorter than sun_path and start with '/' or '@'.
    if (length >= sizeof addr.sun_path || (path[0] != '/' && path[0] != '@'))
        return false;
    std::memcpy (addr.sun_path, path, length);
    // A leading '@' names an abstract socket, whose first byte is NUL.
    if (path[0] == '@')
        addr.sun_path[0] = '\0'; // abstract socket
    int fd = ::socket (AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // The length covers only the name's bytes, with no terminating NUL, as an abstract name
    // requires.
    const auto size = (socklen_t) (offsetof (sockaddr_un, sun_path) + length);
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; success means the whole text went
    // out.
    bool ok = ::sendto (fd, text.data(), text.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*> (&addr), size) ==
              (ssize_t) text.size();
    ::close (fd);
    return ok;
}

void NotifyStatusSink::Report (State state, std::uint32_t checkpoint)
{
    // StartPending sends its checkpoint, for example "Waiting for the desktop (3)". Other states
    // send nothing, and send failures are ignored.
    switch (state)
    {
        case State::Running:
            SendServiceNotification ("READY=1\nSTATUS=Running");
            break;
        case State::StopPending:
            SendServiceNotification ("STOPPING=1\nSTATUS=Stopping");
            break;
        case State::StartPending:
            SendServiceNotification ("STATUS=Waiting for the desktop (" + std::to_string (checkpoint) + ")");
            break;
        default:
            break;
    }
}

namespace
{
class LogindLogonMonitor final : public LogonMonitor
{
public:
    explicit LogindLogonMonitor (const platform::Sessions& s)
        : sessions (s)
    {
        // Sessions present at construction are known, so they never count as new logons.
        for (auto id : sessions.List())
            known.insert (id);
    }

    int Fd() override { return monitor.Fd(); }

    std::vector<SessionId> TakeNewLogons() override
    {
        // Pending change notices are flushed before the session list is read.
        monitor.Flush();
        std::set<SessionId> now;
        std::vector<SessionId> fresh;
        for (auto id : sessions.List())
        {
            now.insert (id);
            if (known.count (id) != 0)
                continue;
            // Sessions of other users (unless root), or with no user, are not reported but still
            // become known, so they are never reported later.
            auto user = sessions.UserOfSession (id);
            if (user && (::geteuid() == 0 || user->uid == (std::uint32_t)::geteuid()))
                fresh.push_back (id);
        }
        // Replaced with the current set, so ended sessions are forgotten and a reused id counts as
        // new again.
        known = now;
        return fresh;
    }

private:
    const platform::Sessions& sessions;
    platform::SessionChangeMonitor monitor;
    std::set<SessionId> known;
};
} // namespace

std::unique_ptr<LogonMonitor> MakeLogindLogonMonitor (const platform::Sessions& sessions)
{
    return std::make_unique<LogindLogonMonitor> (sessions);
}
} // namespace zov::service
