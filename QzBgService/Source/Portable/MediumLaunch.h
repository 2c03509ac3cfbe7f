#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Starting the tray from the background program. Windows: through explorer.exe under a token at
// medium integrity (the background program runs with the service's token). Linux: the tray is
// spawned detached with the argument vector; there is no explorer step and no integrity level
// (as root it runs as the console session's user).
namespace zov::bg
{
// The integrity level of a mandatory-label RID: 0x1000 -> 1 (low), 0x2000 -> 2 (medium),
// 0x3000 -> 3 (high), 0x4000 -> 4 (system), any other -> 1.
int IntegrityLevelFromRid (std::uint32_t rid);
constexpr int kMediumIntegrity = 2;

// The command line of launchAtMediumIntegrity: the program path unchanged when it begins (after
// leading white space) with a double or single quote, else quoted; then one blank and the
// arguments when there are any. Nothing when it is longer than 519 characters.
std::optional<std::string> ComposeMediumCommand (const std::string& programPath, const std::string& arguments);

// Starts the tray program ("WvGamingTray" in the program folder); false when the file is missing
// or no start succeeded.
bool launchTrayProgram();

#ifdef _WIN32
bool launchAtMediumIntegrity (const std::string& programPath, const std::string& arguments);
// True only when the own token is at medium integrity and the process was created.
bool createProcessIfMediumIntegrity (const std::string& commandLine);
bool createProcessWithMediumToken (const std::string& commandLine, const std::string& workingFolder);
#endif
} // namespace zov::bg
