#pragma once

#include <cstdint>
#include <string>

// The wire format between the service-control client and the service program (Linux): one
// request and one reply per connection on the service's per-user Unix stream socket
// "<runtime folder>/<service name>.sock". All fields are 32-bit in host byte order (both ends
// run on the same machine). The service checks the peer with SO_PEERCRED.
namespace zov::platform::servicewire
{
constexpr std::uint32_t kMagic = 0x31535651u; // "QVS1"

enum class Op : std::uint32_t
{
    QueryStatus = 1, // reply: the current state
    Control = 2      // `code` is a user-defined control code (128..255), e.g. 200..203
};

// Service states, the Windows values.
enum class State : std::uint32_t
{
    Unknown = 0,
    Stopped = 1,
    StartPending = 2,
    StopPending = 3,
    Running = 4,
    ContinuePending = 5,
    PausePending = 6,
    Paused = 7
};

// Results, Windows error values so that callers log the same numbers on both systems.
enum class Result : std::uint32_t
{
    Ok = 0,
    AccessDenied = 5,
    UnknownControl = 120,   // a user-defined code the service has no meaning for
    InvalidControl = 1052,  // code outside 128..255 or unknown operation
    NotAcceptingNow = 1061, // the service cannot accept controls in its current state
    BadRequest = 1784       // malformed request
};

struct Request
{
    std::uint32_t magic = kMagic;
    std::uint32_t op = 0;
    std::uint32_t code = 0;
};

struct Reply
{
    std::uint32_t magic = kMagic;
    std::uint32_t result = 0; // Result
    std::uint32_t state = 0;  // State after the request
};

static_assert (sizeof (Request) == 12, "wire size");
static_assert (sizeof (Reply) == 12, "wire size");

// The service's socket file name inside the runtime folder.
inline std::string SocketFileName (const std::string& serviceName)
{
    return serviceName + ".sock";
}

// User-defined control codes of the service.
constexpr std::uint32_t kUninstallCleanup = 200;
constexpr std::uint32_t kCloseAllSessions = 201;
constexpr std::uint32_t kLaunchBackground = 202;
constexpr std::uint32_t kCloseBackground = 203;
} // namespace zov::platform::servicewire
