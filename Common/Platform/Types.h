#pragma once

#include <cstdint>
#include <string>

namespace zov::platform
{
// Process and session ids as the system's callers use them (32-bit, as on Windows).
using ProcessId = std::uint32_t;
using SessionId = std::uint32_t;

// "No session": no active console session, or the session of a process is unknown.
constexpr SessionId kNoSession = 0xFFFFFFFFu;

// A local account. On Linux `uid` is the POSIX user id and `home` the passwd home folder;
// on Windows `uid` is 0 and `home` the profile folder.
struct UserAccount
{
    std::string name;
    std::uint32_t uid = 0;
    std::string home;
};

// Wait time for the blocking calls of the layer: milliseconds, or kWaitForever.
constexpr int kWaitForever = -1;
} // namespace zov::platform
