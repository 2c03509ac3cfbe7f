#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

// Finding the system's programs by executable name and session. Names are whole file names,
// compared without regard to letter case ("WvGamingUI.exe" finds "wvgamingui.exe", never "UI.exe";
// on Linux the ".exe" may be left out on either side).
namespace zov::sarvik
{
bool IsProgramRunningInSession (const juce::String& exeName, std::uint32_t sessionId);
bool FindProcessIdInSession (const juce::String& exeName, std::uint32_t sessionId, std::uint32_t& processId);
// Appends every matching process id; true when at least one was found.
bool ListProcessIdsByName (const juce::String& exeName, std::vector<std::uint32_t>& processIds);
// Exactly one of the found processes runs in the active console session.
bool IsSingleProcessInConsoleSession (const juce::String& exeName);
// Every found process runs in the active console session (also true when none is found).
bool AreAllProcessesInConsoleSession (const juce::String& exeName);
// The active console session (platform::kNoSession when none).
std::uint32_t GetActiveConsoleSessionId();
} // namespace zov::sarvik
