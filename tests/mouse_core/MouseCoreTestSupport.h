#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace mousecoretest
{
inline juce::File SourceDir()
{
    const char* dir = std::getenv ("QZ_SOURCE_DIR");
    return juce::File (dir != nullptr ? juce::String (dir)
                                      : juce::File::getCurrentWorkingDirectory().getFullPathName());
}

inline juce::File ProgramDir()
{
    const char* dir = std::getenv ("QZ_PROGRAM_DIR");
    return dir != nullptr ? juce::File (juce::String (dir)) : juce::File();
}

inline juce::File ShippedDefaultMouseJson()
{
    return SourceDir().getChildFile ("data/default_mouse.json");
}
} // namespace mousecoretest
