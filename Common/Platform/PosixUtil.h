#pragma once
// Small helpers shared by the Linux backends (not part of the layer's interface).

#include <cstdint>
#include <optional>
#include <string>

struct sockaddr_un;

namespace zov::platform::posix
{
// The whole file, or nothing when it cannot be read.
std::optional<std::string> ReadWholeFile (const std::string& path, std::size_t limit = 1u << 20);

// A file name made from an object name: letters, digits, '-', '_', '.' kept, everything else
// as %XX; "Global\" gives prefix "g-", "Local\" (or none) "l<session>-". Empty when too long.
std::string ObjectFileName (const std::string& kind, const std::string& name);

// Passwd entry of a uid (thread-safe).
struct PasswdEntry
{
    std::string name;
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
    std::string home;
};
std::optional<PasswdEntry> LookupUser (std::uint32_t uid);

// Monotonic milliseconds.
std::int64_t NowMs();

// Local stream sockets.
// Fills addr for a socket file; false when the path does not fit.
bool MakeAddress (const std::string& path, sockaddr_un& addr);
// Send and receive timeouts, so a stuck peer cannot hold the caller.
void SetTimeouts (int fd, int timeoutMs);
// The whole buffer or false (peer gone, timeout); interruptions and short transfers go on.
bool SendAll (int fd, const void* data, std::size_t size);
bool ReceiveAll (int fd, void* data, std::size_t size);
// The user at the other end of a connected socket; ok tells whether the system said.
std::uint32_t PeerUid (int fd, bool& ok);

// Connections a listener waits on at once for their request; one more pushes out the one
// closest to its deadline, so idle peers can neither hold every slot nor use up descriptors.
constexpr std::size_t kMaxWaitingPeers = 16;
// One connection from a listening socket (non-blocking, close-on-exec), or -1 when none can be
// had now. Out of descriptors (EMFILE, ENFILE) the connection stays queued and the call first
// waits a moment, so a poll loop that is woken again at once by it does not spin.
int AcceptPeer (int listenFd);
} // namespace zov::platform::posix
