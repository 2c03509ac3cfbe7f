#pragma once
// Small helpers shared by the Linux backends (not part of the layer's interface).

#include <cstdint>
#include <optional>
#include <string>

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
} // namespace zov::platform::posix
