/*
 * Runs the Linux service host as one poll loop over the control socket's listener, the stop signal
 * descriptor, a test wake descriptor, the logon monitor and every connected client, while the
 * service's OnStart runs on a thread of its own. Each client gets a deadline, and its bytes are
 * gathered until a whole Request arrives, the peer closes or an error occurs. Answer then parses
 * the request, checks the sender's uid for controls and replies once, and the connection is
 * closed. A stop signal, a wake-up or the service reaching Stopped ends the loop; the service is
 * then stopped if it has not stopped yet, its thread is joined and the socket file is removed.
 * TakeSingleCopyLock is a separate flock-based guard that lets only one copy run.
 */
#include "ServiceHost.h"
#include <Common/Platform/RegularFile.h>

#include "ControlRules.h"

#include <Portable/ServiceLog.h>

#include <Common/Platform/PosixUtil.h>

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
// State of one accepted connection that is still waiting for its request: deadline is an absolute
// NowMs time after which the connection is dropped, and got counts the bytes received so far into
// buffer.
struct Peer
{
    std::int64_t deadline = 0;
    // The buffer is one byte larger than Request, so a sender that writes more than one request
    // leaves got at sizeof (Request) + 1. ParseRequest then gets that length instead of what looks
    // like an exact request.
    std::uint8_t buffer[sizeof (Request) + 1] = {};
    std::size_t got = 0;
};

// Returns a nonblocking, close-on-exec listening socket bound to path, or -1 when the address does
// not fit, the socket cannot be made, or bind or listen fails.
int OpenListener (const std::string& path)
{
    sockaddr_un addr{};
    if (!platform::posix::MakeAddress (path, addr))
        return -1;
    int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    ::unlink (path.c_str()); // a socket left by a crashed copy; the copy lock says we are the only one
    // With the mask 0111, bind creates the socket file with mode 0666, so any user who can reach
    // the folder may connect; who may send controls is decided per connection from the peer's uid.
    // The old mask is restored at once because umask is process-wide.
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

// Sends one Reply without blocking and without raising SIGPIPE on a closed peer. A failed or short
// send is ignored because the connection is closed right after.
void SendReply (int fd, Result result, State state)
{
    Reply reply;
    reply.result = (std::uint32_t) result;
    reply.state = (std::uint32_t) state;
    ::send (fd, &reply, sizeof reply, MSG_NOSIGNAL | MSG_DONTWAIT);
}

// The uid of the user in the active console session, or none when that session has no user;
// AuthorizeControl gets it for the console-user case.
std::optional<std::uint32_t> ConsoleUid (platform::Sessions& sessions)
{
    auto user = sessions.UserOfSession (sessions.ActiveConsoleSession());
    if (!user)
        return std::nullopt;
    return user->uid;
}

// Why a control was refused, for the log: the code, or who sent it.
std::string RefusalReason (std::uint32_t code, Result result, bool credOk, std::uint32_t uid)
{
    if (!credOk)
        return "the sender's user cannot be told";
    const auto from = "uid " + std::to_string (uid);
    if (result == Result::InvalidControl)
        return "not a control code (128..255), from " + from;
    if (code == kLaunchBackground)
        return from + " is neither root, the service's user nor the console's user";
    return from + " is neither root nor the service's user";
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
    // A status query needs no credentials. Every other op is authorized by the peer's uid against
    // root, our effective uid and the console user, and it is refused when the peer's uid cannot
    // be read.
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
        SERVICE_LOG_WARNING ("Control code " + std::to_string (request->code) +
                             " refused: " + RefusalReason (request->code, result, credOk, uid));
    SendReply (fd, result, service.CurrentState());
}
} // namespace

// Opens the lock file and takes a nonblocking exclusive flock on it. On success fd must stay open,
// because closing it or exiting releases the lock. When the file cannot be opened, refusal gets
// the reason. When another process holds the lock, fd is closed and set to -1 and refusal is left
// untouched.
bool TakeSingleCopyLock (const std::string& lockPath, int& fd, std::string* refusal)
{
    std::string error;
    fd = platform::OpenRegularFile (lockPath, platform::FileAccess::ReadWrite, error);
    if (fd < 0)
    {
        if (refusal != nullptr)
            *refusal = error;
        return false;
    }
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
    // OnStart runs on its own thread so the loop below can keep answering queries and stop
    // requests while it works. The thread is joined only after the service has been told to stop.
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
        // The descriptor list is rebuilt every round. Slot 0 is always the listener, then come the
        // optional stop, wake and logon descriptors, and from firstPeer on there is one slot per
        // waiting peer in map order.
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
        // The poll waits until the nearest peer deadline, or without limit when no peer waits. For
        // example, a deadline 1500 ms away gives 1500, and one already past gives 0, so expired
        // peers are closed at once.
        const int timeout = nearest < 0 ? -1 : (int) std::max<std::int64_t> (0, nearest - platform::posix::NowMs());
        // EINTR just repeats the round; any other poll error ends the loop and leads to the
        // shutdown steps below.
        if (::poll (fds.data(), fds.size(), timeout) < 0 && errno != EINTR)
            break;

        for (std::size_t i = 1; i < firstPeer; ++i)
        {
            if (!(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            if (fds[i].fd == options.stopSignalFd || fds[i].fd == options.wakeFd)
            {
                // Reading consumes the pending signal so the descriptor does not stay readable.
                // The wake descriptor is read the same way, and any readable state on either one
                // means stop.
                signalfd_siginfo info{};
                (void) !::read (fds[i].fd, &info, sizeof info);
                service.Control (kControlStop);
                running = false;
            }
            else if (fds[i].fd == logonFd)
            {
                // Each new session is passed to the service as a logon session change.
                for (auto session : options.logons->TakeNewLogons())
                    service.Control (kControlSessionChange, kSessionLogon, session);
            }
        }
        const auto now = platform::posix::NowMs();
        for (std::size_t i = firstPeer; i < fds.size(); ++i)
        {
            const int fd = fds[i].fd;
            // Every fd in this range comes from peers, so this finds the existing entry and never
            // adds one.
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
            // A peer is closed once it has been answered or once its deadline passes without a
            // whole request; a peer with nothing to read keeps waiting until then.
            if (done || now >= peer.deadline)
            {
                ::close (fd);
                peers.erase (fd);
            }
        }
        // Peers are handled before new connections are accepted so that the fds indices above
        // still match the map. Connections accepted now are polled from the next round on.
        if (fds[0].revents & POLLIN)
        {
            // Out of descriptors AcceptPeer waits a moment: the listener stays readable, and
            // the loop must not spin on it.
            for (int fd; (fd = platform::posix::AcceptPeer (listener)) >= 0;)
            {
                Peer peer;
                peer.deadline = platform::posix::NowMs() + options.peerTimeoutMs;
                // A request already there is answered at once and takes no place.
                const auto n = ::recv (fd, peer.buffer, sizeof peer.buffer, MSG_DONTWAIT);
                if (n > 0)
                    peer.got = (std::size_t) n;
                // n == 0 is a peer that connected and closed at once, and it is closed without a
                // reply.
                if (n == 0 || peer.got >= sizeof (Request))
                {
                    if (n > 0)
                        Answer (service, sessions, fd, peer);
                    ::close (fd);
                    continue;
                }
                if (peers.size() >= platform::posix::kMaxWaitingPeers)
                {
                    // Idle peers are bounded: the one closest to its deadline goes.
                    auto oldest = peers.begin();
                    // Every deadline is the accept time plus the same timeout, so the earliest
                    // deadline belongs to the peer that has waited longest.
                    for (auto it = peers.begin(); it != peers.end(); ++it)
                        if (it->second.deadline < oldest->second.deadline)
                            oldest = it;
                    ::close (oldest->first);
                    peers.erase (oldest);
                }
                peers[fd] = peer;
            }
        }
        // The service can reach Stopped through a stop control from a client, and that also ends
        // the loop.
        if (service.CurrentState() == State::Stopped)
            running = false;
    }
    for (auto& [fd, peer] : peers)
        ::close (fd);
    // When the loop ended on a poll error, the service has not been told to stop yet, so it is
    // stopped here before its thread is joined.
    if (service.CurrentState() != State::Stopped)
        service.Control (kControlStop);
    serviceMain.join();
    ::close (listener);
    ::unlink (options.socketPath.c_str());
    return 0;
}
} // namespace zov::service
