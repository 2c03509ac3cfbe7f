/*
 * Spawns the tray from the program folder as a detached process, with only its path as the
 * argument vector and the folder as working folder. A missing entry, or one that is not a file,
 * fails before any spawn.
 */
#include "MediumLaunch.h"

#include <Common/Platform/FileTree.h>
#include <Common/Platform/Folders.h>
#include <Common/Platform/ProcessTable.h>
#include <Common/Platform/Spawn.h>

namespace zov::bg
{
bool launchTrayProgram()
{
    const auto folder = platform::ProgramFolder();
    const auto tray = platform::JoinPath (folder, platform::ExeName ("WvGamingTray"));
    if (platform::KindOfEntry (tray) != platform::EntryKind::File)
        return false;
    platform::SpawnOptions options;
    options.workingFolder = folder;
    return platform::SpawnDetached ({tray}, options).started;
}
} // namespace zov::bg
