#include "LinuxSeams.h"

#include "ServiceHost.h"

#include "Common/Platform/Spawn.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace zov::service
{
bool LinuxDesktop::IsReady (SessionId session)
{
    if (!platform::IsSessionDesktopReady (session))
        return false;
    if (::geteuid() == 0)
        return true;
    auto user = sessions.UserOfSession (session);
    return user && user->uid == (std::uint32_t)::geteuid();
}

bool LinuxDesktop::CreateProcessIn (const std::string& programPath, const std::string& arguments, const std::string&,
                                    const std::string& workingFolder, SessionId session)
{
    std::vector<std::string> argv{programPath};
    std::istringstream words (arguments);
    for (std::string word; words >> word;)
        argv.push_back (word);
    platform::SpawnOptions options;
    options.workingFolder = workingFolder;
    options.targetSession = session;
    return platform::SpawnDetached (argv, options).started;
}

bool SendServiceNotification (const std::string& text)
{
    const char* path = std::getenv ("NOTIFY_SOCKET");
    if (path == nullptr || *path == '\0')
        return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::size_t length = std::strlen (path);
    if (length >= sizeof addr.sun_path || (path[0] != '/' && path[0] != '@'))
        return false;
    std::memcpy (addr.sun_path, path, length);
    if (path[0] == '@')
        addr.sun_path[0] = '\0'; // abstract socket
    int fd = ::socket (AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const auto size = (socklen_t) (offsetof (sockaddr_un, sun_path) + length);
    bool ok = ::sendto (fd, text.data(), text.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*> (&addr), size) ==
              (ssize_t) text.size();
    ::close (fd);
    return ok;
}

void NotifyStatusSink::Report (State state, std::uint32_t checkpoint)
{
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
        for (auto id : sessions.List())
            known.insert (id);
    }

    int Fd() override { return monitor.Fd(); }

    std::vector<SessionId> TakeNewLogons() override
    {
        monitor.Flush();
        std::set<SessionId> now;
        std::vector<SessionId> fresh;
        for (auto id : sessions.List())
        {
            now.insert (id);
            if (known.count (id) != 0)
                continue;
            auto user = sessions.UserOfSession (id);
            if (user && (::geteuid() == 0 || user->uid == (std::uint32_t)::geteuid()))
                fresh.push_back (id);
        }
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
