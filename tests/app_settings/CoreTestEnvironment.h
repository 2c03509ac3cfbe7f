#pragma once

#include "TempDir.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace settingstest
{
// One private program folder and one private configuration home for the whole test program:
// the stores fix their files at first use, so every test sees the same folders.
struct CoreFolders
{
    juce::File programFolder;
    juce::File configHome;
    juce::File dataFolder; // configHome + "Sarvik/Gaming Mouse/Q"
};

// Made on first call; sets XDG_CONFIG_HOME and points the program folder there.
const CoreFolders& GetCoreFolders();

// The repository's data folder.
juce::File SourceDataFolder();

// Writes text to a file, creating its folder.
void WriteFile (const juce::File& file, const juce::String& text);
} // namespace settingstest
