#pragma once

#include "BuildFolders.h"
#include "TempDir.h"

#include <Common/Platform/Folders.h>

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace qztest
{
// Points the per-user data and runtime folders (mouse.json and its lock) at private temporary
// ones, once per process, before the first use of the mouse.json store fixes its path.
inline juce::File UseTemporaryUserDataFolder()
{
    static qztest::TempDir config, runtime;
    static const juce::File q = []
    {
        setenv ("XDG_CONFIG_HOME", config.path().c_str(), 1);
        setenv ("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        // default_mouse.json as shipped beside the programs
        if (const auto programDir = qztest::ProgramFolder(); !programDir.empty())
            zov::platform::SetProgramFolderForTesting (programDir);
        auto folder = juce::File (juce::String (config.path())).getChildFile ("Sarvik/Gaming Mouse/Q");
        folder.createDirectory();
        return folder;
    }();
    return q;
}
} // namespace qztest
