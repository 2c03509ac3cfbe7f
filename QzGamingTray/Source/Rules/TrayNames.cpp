/*
 * Builds the per-session hand-over id and spots the close switch; e.g. session 3 gives
 * "WvGamingTray-3", and "--CLOSE" or "x--closeall" both count.
 */
#include "TrayNames.h"

#include <algorithm>
#include <cctype>

namespace zov::tray
{
std::string TrayInstanceId (platform::SessionId session)
{
    return "WvGamingTray-" + std::to_string (session);
}

bool IsCloseCommand (const std::string& commandLine)
{
    std::string lower (commandLine);
    std::transform (lower.begin(), lower.end(), lower.begin(),
                    [] (unsigned char c) { return (char) std::tolower (c); });
    return lower.find ("--close") != std::string::npos;
}
} // namespace zov::tray
