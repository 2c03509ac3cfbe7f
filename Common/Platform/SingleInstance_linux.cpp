#include "RegularFile.h"
#include "SingleInstance.h"

#include "Folders.h"
#include "PosixUtil.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zov::platform
{
namespace
{
using posix::MakeAddress;
using posix::PeerUid;
using posix::ReceiveAll;
using posix::SendAll;
using posix::SetTimeouts;

bool ValidId (const std::string& id)
{
    if (id.empty() || id.size() > 64)
        return false;
    for (unsigned char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
              c == '.'))
            return false;
    return id != "." && id != "..";
}
} // namespace

struct SingleInstance::Impl
{
    std::string id;
    int lockFd = -1;
    int listenFd = -1;
    int wake[2] = {-1, -1};
    std::string socketPath;
    std::thread listener;
    Handler handler;

    // A peer connection whose frame is still coming in.
    struct Pending
    {
        int fd = -1;
        std::string frame; // the 32-bit length, then the command line
        std::size_t received = 0;
        std::chrono::steady_clock::time_point deadline;
    };

    // A frame must arrive whole within this time of its connection; a slow or idle peer is
    // dropped then and never holds up another one.
    static constexpr int kFrameTimeoutMs = 2000;

    void Listen()
    {
        ::pthread_setname_np (::pthread_self(), "SingleInstance");
        std::vector<Pending> pending;
        auto drop = [&pending] (std::size_t k)
        {
            ::close (pending[k].fd);
            pending.erase (pending.begin() + static_cast<std::ptrdiff_t> (k));
        };
        for (;;)
        {
            std::vector<pollfd> fds{{listenFd, POLLIN, 0}, {wake[0], POLLIN, 0}};
            const auto now = std::chrono::steady_clock::now();
            int timeoutMs = -1;
            for (const auto& p : pending)
            {
                fds.push_back ({p.fd, POLLIN, 0});
                const auto left = std::chrono::ceil<std::chrono::milliseconds> (p.deadline - now).count();
                const int leftMs = left < 0 ? 0 : static_cast<int> (left);
                timeoutMs = timeoutMs < 0 ? leftMs : std::min (timeoutMs, leftMs);
            }
            if (::poll (fds.data(), fds.size(), timeoutMs) < 0)
            {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (fds[1].revents != 0)
                break;

            // Peers first (back to front, so erasing keeps the indexes of the rest).
            for (std::size_t k = pending.size(); k-- > 0;)
            {
                const bool ready = fds[k + 2].revents != 0;
                if ((ready && !Progress (pending[k])) || std::chrono::steady_clock::now() >= pending[k].deadline)
                    drop (k);
            }

            if ((fds[0].revents & POLLIN) != 0)
            {
                const int client = posix::AcceptPeer (listenFd);
                if (client < 0)
                    continue;
                bool credOk = false;
                const auto uid = PeerUid (client, credOk);
                if (!credOk || uid != (std::uint32_t)::geteuid())
                {
                    ::close (client); // another user's process never reaches the program
                    continue;
                }
                if (pending.size() >= posix::kMaxWaitingPeers)
                    drop (0); // the oldest has the nearest deadline
                Pending p;
                p.fd = client;
                p.frame.resize (sizeof (std::uint32_t));
                p.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (kFrameTimeoutMs);
                pending.push_back (std::move (p));
            }
        }
        for (auto& p : pending)
            ::close (p.fd);
    }

    // Reads what has come of a peer's frame and hands over a complete one. False when the peer is
    // done with (served, gone or refused).
    bool Progress (Pending& p)
    {
        for (;;)
        {
            const auto n = ::recv (p.fd, p.frame.data() + p.received, p.frame.size() - p.received, MSG_DONTWAIT);
            if (n < 0)
                return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            if (n == 0)
                return false;
            p.received += static_cast<std::size_t> (n);
            if (p.received < p.frame.size())
                continue;
            if (p.frame.size() == sizeof (std::uint32_t))
            {
                std::uint32_t size = 0;
                std::memcpy (&size, p.frame.data(), sizeof size);
                if (size > kMaxCommandLine)
                    return false;
                p.frame.resize (sizeof size + size);
                if (size > 0)
                    continue;
            }
            Deliver (p);
            return false;
        }
    }

    // One command line per connection: a 32-bit length, the bytes; answered with one byte 1 once
    // the handler has it. A peer that has already given up gets nothing delivered: its Forward
    // said false.
    void Deliver (Pending& p)
    {
        pollfd check{p.fd, POLLRDHUP, 0};
        if (::poll (&check, 1, 0) < 0 || (check.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0)
            return;
        if (handler)
            handler (p.frame.substr (sizeof (std::uint32_t)));
        const char ack = 1;
        [[maybe_unused]] const auto sent = ::send (p.fd, &ack, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
};

SingleInstance::SingleInstance (std::string id)
    : impl (std::make_unique<Impl>())
{
    impl->id = std::move (id);
}

SingleInstance::~SingleInstance()
{
    if (impl->listener.joinable())
    {
        const char b = 1;
        (void) !::write (impl->wake[1], &b, 1);
        impl->listener.join();
    }
    if (impl->listenFd >= 0)
    {
        ::close (impl->listenFd);
        ::unlink (impl->socketPath.c_str()); // before the lock goes, so no successor's socket is hit
    }
    for (int fd : impl->wake)
        if (fd >= 0)
            ::close (fd);
    if (impl->lockFd >= 0)
        ::close (impl->lockFd);
}

bool SingleInstance::TryAcquire (Handler handler)
{
    if (IsFirst())
        return true;
    auto folder = RuntimeFolder();
    if (!folder || !ValidId (impl->id))
        return false;
    std::string refusal;
    int fd = OpenRegularFile (*folder + "/" + impl->id + ".instance", FileAccess::ReadWrite, refusal);
    if (fd < 0)
        return false;
    if (::flock (fd, LOCK_EX | LOCK_NB) != 0)
    {
        ::close (fd);
        return false;
    }

    // We hold the instance: a socket left by a crashed predecessor is ours to replace.
    const auto path = *folder + "/" + impl->id + ".sock";
    sockaddr_un addr{};
    int s = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool ok = s >= 0 && MakeAddress (path, addr) && ::pipe2 (impl->wake, O_CLOEXEC) == 0;
    if (ok)
    {
        ::unlink (path.c_str());
        ok = ::bind (s, reinterpret_cast<sockaddr*> (&addr), sizeof addr) == 0 && ::listen (s, 8) == 0;
    }
    if (!ok)
    {
        if (s >= 0)
            ::close (s);
        ::close (fd);
        return false;
    }
    impl->lockFd = fd;
    impl->listenFd = s;
    impl->socketPath = path;
    impl->handler = std::move (handler);
    impl->listener = std::thread ([this] { impl->Listen(); });
    return true;
}

bool SingleInstance::IsFirst() const
{
    return impl->lockFd >= 0;
}

bool SingleInstance::Forward (const std::string& commandLine, int timeoutMs)
{
    if (commandLine.size() > kMaxCommandLine || !ValidId (impl->id))
        return false;
    auto folder = RuntimeFolder();
    sockaddr_un addr{};
    if (!folder || !MakeAddress (*folder + "/" + impl->id + ".sock", addr))
        return false;
    const int limitMs = timeoutMs > 0 ? timeoutMs : 2000;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (limitMs);
    int s = -1;
    bool connected = false;
    for (;;)
    {
        s = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (s < 0)
            return false;
        SetTimeouts (s, limitMs);
        connected = ::connect (s, reinterpret_cast<sockaddr*> (&addr), sizeof addr) == 0;
        // The first instance takes its lock before its socket listens: a start right after it
        // finds no socket (or a predecessor's dead one) for a moment.
        if (connected || (errno != ENOENT && errno != ECONNREFUSED) || std::chrono::steady_clock::now() >= deadline)
            break;
        ::close (s);
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    // The whole exchange, not each read, keeps to the deadline.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
    SetTimeouts (s, std::max<int> (1, static_cast<int> (left.count())));
    bool credOk = false;
    const auto size = (std::uint32_t) commandLine.size();
    char ack = 0;
    bool ok = connected && PeerUid (s, credOk) == (std::uint32_t)::geteuid() && credOk &&
              SendAll (s, &size, sizeof size) && SendAll (s, commandLine.data(), commandLine.size()) &&
              ReceiveAll (s, &ack, 1) && ack == 1;
    ::close (s);
    return ok;
}
} // namespace zov::platform
