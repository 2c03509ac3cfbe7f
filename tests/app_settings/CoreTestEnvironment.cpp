/*
 * Builds one temporary folder tree for the whole test program and points XDG_CONFIG_HOME and the
 * platform's program folder at it. The function-local statics make the setup run once, on the
 * first call, and keep the temporary folder until the program ends.
 */
#include "CoreTestEnvironment.h"

#include <Common/Platform/Folders.h>

#include <cstdlib>

namespace settingstest
{
const CoreFolders& GetCoreFolders()
{
    static qztest::TempDir root;
    static const CoreFolders folders = []
    {
        CoreFolders f;
        const juce::File base (root.path());
        f.programFolder = base.getChildFile ("program");
        f.configHome = base.getChildFile ("config");
        // The data folder sits under the configuration home, so stores that follow XDG_CONFIG_HOME
        // find their files there.
        f.dataFolder = f.configHome.getChildFile ("Sarvik").getChildFile ("Gaming Mouse").getChildFile ("Q");
        f.programFolder.createDirectory();
        f.dataFolder.createDirectory();
        setenv ("XDG_CONFIG_HOME", f.configHome.getFullPathName().toRawUTF8(), 1);
        zov::platform::SetProgramFolderForTesting (f.programFolder.getFullPathName().toStdString());
        return f;
    }();
    return folders;
}

juce::File SourceDataFolder()
{
    const char* source = std::getenv ("QZ_SOURCE_DIR");
    return juce::File (juce::String::fromUTF8 (source != nullptr ? source : ".")).getChildFile ("data");
}

void WriteFile (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text, false, false, "\n");
}
} // namespace settingstest
