#pragma once

#include <cstddef>
#include <optional>
#include <string>

// Windows command lines of the service and the background program, built the way their fixed
// buffers allow: a line longer than the buffer is refused whole, never cut. Lengths count
// UTF-16 code units (what the Windows buffers hold).
namespace zov::platform
{
// The service's buffer of 260 wide characters and the start buffers of 520.
constexpr std::size_t kSessionCommandMax = 259;
constexpr std::size_t kStartCommandMax = 519;

inline std::size_t Utf16Length (const std::string& utf8)
{
    std::size_t units = 0;
    for (unsigned char c : utf8)
    {
        if ((c & 0xC0) == 0x80)
            continue; // continuation byte
        units += c >= 0xF0 ? 2 : 1;
    }
    return units;
}

// A double quote before and after, always.
inline std::string QuoteAlways (const std::string& path)
{
    return "\"" + path + "\"";
}

// A double quote at the start and at the end, each unless already there.
inline std::string QuoteUnlessQuoted (const std::string& path)
{
    std::string quoted = path;
    if (quoted.empty() || quoted.front() != '"')
        quoted.insert (quoted.begin(), '"');
    if (quoted.size() < 2 || quoted.back() != '"')
        quoted.push_back ('"');
    return quoted;
}

// The program part followed, when arguments are given, by one blank and the arguments;
// nothing when the result would not fit in `maxUnits`.
inline std::optional<std::string> ComposeCommand (const std::string& program, const std::string& arguments,
                                                  std::size_t maxUnits)
{
    std::string line = program;
    if (!arguments.empty())
        line += " " + arguments;
    if (Utf16Length (line) > maxUnits)
        return std::nullopt;
    return line;
}
} // namespace zov::platform
