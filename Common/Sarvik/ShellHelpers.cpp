/*
 * Thin wrappers that convert JUCE strings to std::string for the platform layer. They start a
 * detached, hidden copy of the launcher in the program folder, open a file with its default
 * application, and unpin a link from the taskbar.
 */
#include "ShellHelpers.h"

#include "UserFolders.h"

#include "Common/Platform/OpenWithDefaultApp.h"
#include "Common/Platform/ProcessTable.h"
#include "Common/Platform/Spawn.h"
#include "Common/Platform/TaskbarPins.h"

namespace zov::sarvik
{
bool RelaunchSettingsProgram (const juce::String& extraArgument)
{
    const auto launcher = GetProgramFolderFile (juce::String (platform::ExeName ("Tevvo")));
    // Returns false without spawning anything when the launcher is not a file in the program
    // folder.
    if (!launcher.existsAsFile())
        return false;
    std::vector<std::string> argv{launcher.getFullPathName().toStdString(), "--launch-ui", "--delay=3000"};
    // An empty extra argument is left out rather than passed as an empty argv element.
    if (extraArgument.isNotEmpty())
        argv.push_back (extraArgument.toStdString());
    platform::SpawnOptions options;
    options.hideWindow = true;
    // The result reports only whether the detached process started.
    return platform::SpawnDetached (argv, options).started;
}

bool ShellExecuteOpen (const juce::String& filePath, const juce::String& parameters)
{
    return platform::OpenWithDefaultApp (filePath.toStdString(), parameters.toStdString());
}

void UnpinFromTaskbar (const juce::String& linkPath)
{
    platform::UnpinFromTaskbar (linkPath.toStdString());
}
} // namespace zov::sarvik
