#include "ServiceHost.h"

#include "ControlRules.h"

#include "../Portable/ServiceLog.h"

#include "Common/Platform/PosixUtil.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sys/file.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace zov::service
{
using namespace platform::servicewire;

namespace
{
struct Peer
{
    std::int64_t deadline = 0;
    std::uint8_t buffer[sizeof (Request) + 1] = {};
    std::size_t got = 0;
};

int OpenListener (const std::string& path)
{
    sockaddr_un addr{};
    if (!platform::posix::MakeAddress (path, addr))
        return -1;
    int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    ::unlink (path.c_str()); // a socket left by a crashed copy; the copy lock says we are the only one
    const auto oldMask = ::umask (0111);
    bool ok = ::bind (fd, reinterpret_cast<sockaddr*> (&addr), sizeof addr) == 0 && ::listen (fd, 16) == 0;
    ::umask (oldMask);
    if (!ok)
    {
        ::close (fd);
        return -1;
    }
    return fd;
}

void SendReply (int fd, Result result, State state)
{
    Reply reply;
    reply.result = (std::uint32_t) result;
    reply.state = (std::uint32_t) state;
    ::send (fd, &reply, sizeof reply, MSG_NOSIGNAL | MSG_DONTWAIT);
}

std::optional<std::uint32_t> ConsoleUid (platform::Sessions& sessions)
{
    auto user = sessions.UserOfSession (sessions.ActiveConsoleSession());
    if (!user)
        return std::nullopt;
    return user->uid;
}

// Answers one whole request; the connection is closed afterwards either way.
void Answer (GamingMouseService& service, platform::Sessions& sessions, int fd, const Peer& peer)
{
    auto request = ParseRequest (peer.buffer, peer.got);
    if (!request)
    {
        SendReply (fd, Result::BadRequest, service.CurrentState());
        return;
    }
    if (request->op == (std::uint32_t) Op::QueryStatus)
    {
        SendReply (fd, Result::Ok, service.CurrentState());
        return;
    }
    bool credOk = false;
    const auto uid = platform::posix::PeerUid (fd, credOk);
    Result result = credOk ? AuthorizeControl (request->code, uid, (std::uint32_t)::geteuid(), ConsoleUid (sessions))
                           : Result::AccessDenied;
    if (result == Result::Ok)
        result = service.Control (request->code);
    else
        SERVICE_LOG_WARNING ("Control code " + std::to_string (request->code) + " from uid " + std::to_string (uid) +
                             " refused");
    SendReply (fd, result, service.CurrentState());
}
} // namespace

bool TakeSingleCopyLock (const std::string& lockPath, int& fd)
{
    fd = ::open (lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (::flock (fd, LOCK_EX | LOCK_NB) != 0)
    {
        ::close (fd);
        fd = -1;
        return false;
    }
    return true;
}

int RunServiceHost (GamingMouseService& service, platform::Sessions& sessions, const HostOptions& options)
{
    const int listener = OpenListener (options.socketPath);
    if (listener < 0)
    {
        SERVICE_LOG_ERROR ("Cannot listen on " + options.socketPath + ": " + std::strerror (errno));
        return 1;
    }
    std::thread serviceMain (
        [&service]
        {
            SetServiceThreadName ("service main");
            service.OnStart();
        });

    std::map<int, Peer> peers;
    bool running = true;
    while (running)
    {
        std::vector<pollfd> fds;
        fds.push_back ({listener, POLLIN, 0});
        if (options.stopSignalFd >= 0)
            fds.push_back ({options.stopSignalFd, POLLIN, 0});
        if (options.wakeFd >= 0)
            fds.push_back ({options.wakeFd, POLLIN, 0});
        const int logonFd = options.logons != nullptr ? options.logons->Fd() : -1;
        if (logonFd >= 0)
            fds.push_back ({logonFd, POLLIN, 0});
        const std::size_t firstPeer = fds.size();
        std::int64_t nearest = -1;
        for (const auto& [fd, peer] : peers)
        {
            fds.push_back ({fd, POLLIN, 0});
            nearest = nearest < 0 ? peer.deadline : std::min (nearest, peer.deadline);
        }
        const int timeout = nearest < 0 ? -1 : (int) std::max<std::int64_t> (0, nearest - platform::posix::NowMs());
        if (::poll (fds.data(), fds.size(), timeout) < 0 && errno != EINTR)
            break;

        for (std::size_t i = 1; i < firstPeer; ++i)
        {
            if (!(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            if (fds[i].fd == options.stopSignalFd || fds[i].fd == options.wakeFd)
            {
                signalfd_siginfo info{};
                (void) !::read (fds[i].fd, &info, sizeof info);
                service.Control (kControlStop);
                running = false;
            }
            else if (fds[i].fd == logonFd)
            {
                for (auto session : options.logons->TakeNewLogons())
                    service.Control (kControlSessionChange, kSessionLogon, session);
            }
        }
        const auto now = platform::posix::NowMs();
        for (std::size_t i = firstPeer; i < fds.size(); ++i)
        {
            const int fd = fds[i].fd;
            auto& peer = peers[fd];
            bool done = false;
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
            {
                ssize_t n = ::recv (fd, peer.buffer + peer.got, sizeof peer.buffer - peer.got, MSG_DONTWAIT);
                if (n > 0)
                    peer.got += (std::size_t) n;
                // A whole request, one byte more than one (a longer request), or the peer's end.
                done = n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR) || peer.got >= sizeof (Request);
            }
            if (done)
                Answer (service, sessions, fd, peer);
            if (done || now >= peer.deadline)
            {
                ::close (fd);
                peers.erase (fd);
            }
        }
        if (fds[0].revents & POLLIN)
        {
            for (;;)
            {
                int fd = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd < 0)
                    break;
                Peer peer;
                peer.deadline = platform::posix::NowMs() + options.peerTimeoutMs;
                peers[fd] = peer;
            }
        }
        if (service.CurrentState() == State::Stopped)
            running = false;
    }
    for (auto& [fd, peer] : peers)
        ::close (fd);
    if (service.CurrentState() != State::Stopped)
        service.Control (kControlStop);
    serviceMain.join();
    ::close (listener);
    ::unlink (options.socketPath.c_str());
    return 0;
}
} // namespace zov::service
