#pragma once

#include <juce_core/juce_core.h>

// Restart through the launcher, opening files with their default handler, taskbar pins.
namespace zov::sarvik
{
// Starts "Tevvo" (program folder) with "--launch-ui" "--delay=3000" and, when not empty, the
// extra argument; true when the launcher started.
bool RelaunchSettingsProgram (const juce::String& extraArgument);
// Opens the file with its default handler; true when the opener started.
bool ShellExecuteOpen (const juce::String& filePath, const juce::String& parameters);
// Removes the taskbar pin of a link file (Windows only; nothing to do on Linux).
void UnpinFromTaskbar (const juce::String& linkPath);
} // namespace zov::sarvik
