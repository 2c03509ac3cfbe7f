/*
 * Linux helpers for the backends: bounded file reading, object names mapped to scoped file names,
 * thread-safe passwd lookup, a monotonic clock and Unix stream socket plumbing. The socket helpers
 * work together. MakeAddress fills the address, SetTimeouts bounds each blocking call, SendAll and
 * ReceiveAll loop until the whole buffer has moved, PeerUid reads the peer's credentials, and
 * AcceptPeer takes connections without blocking.
 */
#include "PosixUtil.h"

#include "Sessions.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zov::platform::posix
{
std::optional<std::string> ReadWholeFile (const std::string& path, std::size_t limit)
{
    int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string out;
    char buf[4096];
    for (;;)
    {
        ssize_t n = ::read (fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        out.append (buf, (std::size_t) n);
        // Reading stops once more than limit bytes have arrived, and the result is cut to exactly
        // limit. A read error ends the loop and returns what was read so far.
        if (out.size() > limit)
        {
            out.resize (limit);
            break;
        }
    }
    ::close (fd);
    return out;
}

std::string ObjectFileName (const std::string& kind, const std::string& name)
{
    std::string scope;
    std::string rest = name;
    if (rest.rfind ("Global\\", 0) == 0)
    {
        scope = "g";
        // Global names share one file across sessions. Any other name gets the caller's session,
        // so kind "mx", name "Foo" and session 2 give "mx-l2-Foo".
        rest = rest.substr (7);
    }
    else
    {
        if (rest.rfind ("Local\\", 0) == 0)
            rest = rest.substr (6);
        scope = "l" + std::to_string (GetSessions().SessionOfProcess ((ProcessId)::getpid()));
    }
    static const char* hex = "0123456789ABCDEF";
    std::string out = kind + "-" + scope + "-";
    for (unsigned char c : rest)
    {
        // Every other byte, including each byte of a multi-byte character, becomes %XX in
        // uppercase hex. A blank gives %20, and a '/' can never reach the path.
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.')
            out += (char) c;
        else
        {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    // An empty name or a result over 200 characters gives an empty string.
    if (rest.empty() || out.size() > 200)
        return {};
    return out;
}

std::optional<PasswdEntry> LookupUser (std::uint32_t uid)
{
    long size = ::sysconf (_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf ((std::size_t) (size > 0 ? size : 16384));
    passwd pw{};
    passwd* result = nullptr;
    // getpwuid_r reports ERANGE when the buffer is too small, so the buffer is doubled while it is
    // under 1 MiB. A missing user or any other error leaves result null.
    while (::getpwuid_r ((uid_t) uid, &pw, buf.data(), buf.size(), &result) == ERANGE && buf.size() < (1u << 20))
        buf.resize (buf.size() * 2);
    if (result == nullptr)
        return std::nullopt;
    return PasswdEntry{pw.pw_name ? pw.pw_name : "", (std::uint32_t) pw.pw_uid, (std::uint32_t) pw.pw_gid,
                       pw.pw_dir ? pw.pw_dir : ""};
}

std::int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool MakeAddress (const std::string& path, sockaddr_un& addr)
{
    std::memset (&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // The path and its terminating zero must fit in sun_path, so a path that would fill it exactly
    // is refused.
    if (path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy (addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

void SetTimeouts (int fd, int timeoutMs)
{
    timeval tv{};
    // For example, 2500 ms gives 2 s and 500000 µs. A zero timeout means the calls block without
    // limit.
    tv.tv_sec = timeoutMs / 1000;
    tv.tv_usec = (timeoutMs % 1000) * 1000;
    ::setsockopt (fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt (fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

namespace
{
// Moves the whole buffer, going on after interruptions and short transfers; false once the
// peer is gone or the timeout ran out.
template <typename Byte, typename Transfer>
bool TransferAll (Byte* p, std::size_t size, Transfer transfer)
{
    while (size > 0)
    {
        ssize_t n = transfer (p, size);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero bytes means the peer closed. A negative result with EAGAIN is how a SetTimeouts
        // timeout shows, so both end with false.
        if (n <= 0)
            return false;
        p += n;
        size -= (std::size_t) n;
    }
    return true;
}
} // namespace

bool SendAll (int fd, const void* data, std::size_t size)
{
    // MSG_NOSIGNAL makes a closed peer give EPIPE instead of raising SIGPIPE.
    return TransferAll (static_cast<const char*> (data), size,
                        [fd] (const char* p, std::size_t n) { return ::send (fd, p, n, MSG_NOSIGNAL); });
}

bool ReceiveAll (int fd, void* data, std::size_t size)
{
    return TransferAll (static_cast<char*> (data), size, [fd] (char* p, std::size_t n) { return ::recv (fd, p, n, 0); });
}

std::uint32_t PeerUid (int fd, bool& ok)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    // ok is false when getsockopt fails or returns a short structure; the uid returned is then the
    // zero of the initialised struct.
    ok = ::getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred;
    return (std::uint32_t) cred.uid;
}

int AcceptPeer (int listenFd)
{
    for (;;)
    {
        // accept4 sets close-on-exec and non-blocking in the same call, so no descriptor leaks
        // into a child spawned between accept and fcntl.
        const int fd = ::accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0)
            return fd;
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        // Resource errors get a 50 ms pause before -1, while EAGAIN and other errors return -1 at
        // once.
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        return -1;
    }
}
} // namespace zov::platform::posix
