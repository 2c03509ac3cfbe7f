/*
 * Restarts the settings program through the launcher and hands file opening and taskbar unpinning
 * to the platform, passing paths as UTF-8 std::string.
 */
#include "ShellHelpers.h"

#include "UserFolders.h"

#include <Common/Platform/OpenWithDefaultApp.h>
#include <Common/Platform/ProcessTable.h>
#include <Common/Platform/Spawn.h>
#include <Common/Platform/TaskbarPins.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace zov::sarvik
{
namespace
{
unsigned long CurrentProcessId()
{
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long> (getpid());
#endif
}
} // namespace

bool RelaunchSettingsProgram (const juce::String& extraArgument)
{
    const auto launcher = GetProgramFolderFile (juce::String (platform::ExeName ("Tevvo")));
    // A missing launcher fails before anything is spawned.
    if (!launcher.existsAsFile())
        return false;
    // With extra "--x" and process id 4242, argv becomes: launcher path, "--launch-ui",
    // "--delay=3000", "--x", "--wait-pid=4242".
    std::vector<std::string> argv{launcher.getFullPathName().toStdString(), "--launch-ui", "--delay=3000"};
    if (extraArgument.isNotEmpty())
        argv.push_back (extraArgument.toStdString());
    // The launcher waits for this process to end, so the new instance never meets the old one.
    argv.push_back ("--wait-pid=" + std::to_string (CurrentProcessId()));
    platform::SpawnOptions options;
    options.hideWindow = true;
    // The result says only that the detached, hidden launcher started, not that a new instance
    // came up.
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
