/*
 * Process-name helpers. ExeName adds the Windows program suffix, and ProcessNamesMatch compares
 * two names whole and case-insensitively after Comparable has normalised each one.
 */
#include "ProcessTable.h"

#include <cctype>

namespace zov::platform
{
namespace
{
bool EndsWithExe (const std::string& s)
{
    if (s.size() < 4)
        return false;
    std::string tail = s.substr (s.size() - 4);
    for (auto& c : tail)
        c = (char) std::tolower ((unsigned char) c);
    return tail == ".exe";
}

// Lowercases ASCII letters. On Linux a trailing .exe in any case is removed first, so "Foo.EXE"
// and "foo" both become "foo".
std::string Comparable (const std::string& s)
{
#ifdef _WIN32
    const std::string& base = s;
#else
    // Callers may use the Windows names; our Linux programs carry no ".exe".
    std::string base = EndsWithExe (s) ? s.substr (0, s.size() - 4) : s;
#endif
    std::string out = base;
    for (auto& c : out)
        c = (char) std::tolower ((unsigned char) c);
    return out;
}
} // namespace

std::string ExeName (const std::string& baseName)
{
#ifdef _WIN32
    return EndsWithExe (baseName) ? baseName : baseName + ".exe";
#else
    return baseName;
#endif
}

bool ProcessNamesMatch (const std::string& processName, const std::string& wantedName)
{
    // Two empty names never match, not even each other.
    if (processName.empty() || wantedName.empty())
        return false;
    return Comparable (processName) == Comparable (wantedName);
}
} // namespace zov::platform
