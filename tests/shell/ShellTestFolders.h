#pragma once

#include "TempDir.h"
#include <Common/Platform/Folders.h>
#include <Common/System/UserFolders.h>

#include <cstdlib>

namespace shelltest
{
// Points the per-user data folder at a private one, once per process, seeded with the shipped
// default mouse.json, and the program folder at the built one.
inline void UsePrivateDataFolder()
{
    static qztest::TempDir config;
    static const bool done = []
    {
        setenv ("XDG_CONFIG_HOME", config.path().c_str(), 1);
        if (const char* programDir = std::getenv ("QZ_PROGRAM_DIR"))
            zov::platform::SetProgramFolderForTesting (programDir);
        const auto q = juce::File (juce::String (config.path())).getChildFile ("Sarvik/Gaming Mouse/Q");
        q.createDirectory();
        zov::sarvik::GetProgramFolderFile ("default_mouse.json").copyFileTo (q.getChildFile ("mouse.json"));
        return true;
    }();
    (void) done;
}
} // namespace shelltest
