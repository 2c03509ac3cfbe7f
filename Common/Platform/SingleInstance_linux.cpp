#include "SingleInstance.h"

#include "Folders.h"
#include "PosixUtil.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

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

    void Listen()
    {
        ::pthread_setname_np (::pthread_self(), "SingleInstance");
        for (;;)
        {
            pollfd fds[2] = {{listenFd, POLLIN, 0}, {wake[0], POLLIN, 0}};
            if (::poll (fds, 2, -1) < 0)
            {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[1].revents != 0)
                return;
            if ((fds[0].revents & POLLIN) == 0)
                continue;
            int client = ::accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            Serve (client);
            ::close (client);
        }
    }

    // One command line per connection: a 32-bit length, the bytes; answered with one byte 1.
    void Serve (int client)
    {
        bool credOk = false;
        const auto uid = PeerUid (client, credOk);
        if (!credOk || uid != (std::uint32_t)::geteuid())
            return; // another user's process never reaches the program
        SetTimeouts (client, 2000);
        std::uint32_t size = 0;
        if (!ReceiveAll (client, &size, sizeof size) || size > kMaxCommandLine)
            return;
        std::string line (size, '\0');
        if (size > 0 && !ReceiveAll (client, line.data(), size))
            return;
        const char ack = 1;
        SendAll (client, &ack, 1);
        if (handler)
            handler (line);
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
    int fd = ::open ((*folder + "/" + impl->id + ".instance").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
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
