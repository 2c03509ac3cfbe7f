#pragma once

#include <Common/Platform/Types.h>

#include <juce_core/juce_core.h>

#include <vector>

// Folders of the system: the per-user data folder Q of the console session's user, the calling
// user's own application-data folders and the program folder.
// Every builder that depends on the console user returns an empty juce::File (empty path) when
// there is no console session or its user is unknown: callers must then fail cleanly.
namespace zov::sarvik
{
juce::File GetConsoleUserRoamingFolder();
// Roaming folder of the console user + "Sarvik" + "Gaming Mouse" + folderName ("Q": data folder).
juce::File GetUserDataSubFolder (const juce::String& folderName);
// ... + "Sarvik" + "Gaming Mouse" + "Q" + fileName.
juce::File GetUserDataFile (const juce::String& fileName);
// Held by the background program from the end of its preparation of the data folder: while it
// exists, that program will not rebuild the folder (it does so only at its start).
inline constexpr const char* kDataFolderSettledEventName = "Local\\WvBgService-DataFolderSettled";

// The calling user's own Roaming folder and what lies below it.
juce::File GetAppDataFolder();
juce::File GetAppDataVendorFolder();  // + "Sarvik"
juce::File GetAppDataProductFolder(); // + "Sarvik" + "Gaming Mouse"
// Windows taskbar pins of the calling user; empty on Linux (no such folder).
juce::File GetTaskbarPinFolder();

juce::File GetProgramFolderFile (const juce::String& name);
juce::File GetAssetsFolder();

// Create only the last folder of the path (its parent must exist); false when it exists already
// (symlinks included), the parent is missing or the result fails the owner check.
// Protected: the data folder Q, private to its user (Linux 0700). Private: temporary folders.
bool CreateProtectedDirectory (const juce::String& path);
bool CreatePrivateDirectory (const juce::String& path);

// Product folders ("Sarvik/Gaming Mouse" below each account's own Roaming folder) of all local
// accounts that exist on disk; each path is built from that account's own home.
std::vector<juce::File> ListAllUsersDataFolders();
std::vector<juce::File> ListAllUsersDataFolders (const std::vector<platform::UserAccount>& accounts);
} // namespace zov::sarvik
