#pragma once

#include <juce_core/juce_core.h>

#include "BuildFolders.h"

namespace mousecoretest
{
// The source folder (data/ holds the shipped files), also for a suite started by hand.
inline juce::File SourceDir()
{
    const auto dir = qztest::SourceFolder();
    return dir.empty() ? juce::File::getCurrentWorkingDirectory() : juce::File (juce::String (dir));
}

// The program folder (the programs and their data as installed), or none.
inline juce::File ProgramDir()
{
    const auto dir = qztest::ProgramFolder();
    return dir.empty() ? juce::File() : juce::File (juce::String (dir));
}

inline juce::File ShippedDefaultMouseJson()
{
    return SourceDir().getChildFile ("data/default_mouse.json");
}
} // namespace mousecoretest
