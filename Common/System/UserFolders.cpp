/*
 * Builds folder paths from the platform's UTF-8 folder answers. A missing, empty or relative
 * answer becomes an empty juce::File, and Product and ChildOrNothing pass that emptiness on
 * instead of appending names to an empty path. ListAllUsersDataFolders keeps only existing,
 * non-link product folders, one per distinct path.
 */
#include "UserFolders.h"

#include <Common/Platform/Folders.h>

#include <set>

namespace zov::sarvik
{
namespace
{
juce::File FromUtf8 (const std::optional<std::string>& path)
{
    // A relative path is treated like no answer, so each result is either absolute or empty.
    if (!path || path->empty() || !juce::File::isAbsolutePath (juce::String::fromUTF8 (path->c_str())))
        return {};
    return juce::File (juce::String::fromUTF8 (path->c_str()));
}

juce::File Product (const juce::File& roaming)
{
    // An empty roaming folder stays empty rather than becoming a path that starts at "Sarvik".
    if (roaming == juce::File())
        return {};
    return roaming.getChildFile ("Sarvik").getChildFile ("Gaming Mouse");
}

juce::File ChildOrNothing (const juce::File& folder, const juce::String& name)
{
    return folder == juce::File() ? juce::File() : folder.getChildFile (name);
}
} // namespace

juce::File GetConsoleUserRoamingFolder()
{
    return FromUtf8 (platform::SessionUserConfigFolder());
}

juce::File GetUserDataSubFolder (const juce::String& folderName)
{
    return ChildOrNothing (Product (GetConsoleUserRoamingFolder()), folderName);
}

juce::File GetUserDataFile (const juce::String& fileName)
{
    // Empty when the console user is unknown; otherwise "a.json" gives <roaming>/Sarvik/Gaming
    // Mouse/Q/a.json.
    return ChildOrNothing (GetUserDataSubFolder ("Q"), fileName);
}

juce::File GetAppDataFolder()
{
    return FromUtf8 (platform::OwnConfigFolder());
}

juce::File GetAppDataVendorFolder()
{
    return ChildOrNothing (GetAppDataFolder(), "Sarvik");
}

juce::File GetAppDataProductFolder()
{
    return Product (GetAppDataFolder());
}

juce::File GetTaskbarPinFolder()
{
#ifdef _WIN32
    // Windows separators, used only on Windows.
    return ChildOrNothing (GetAppDataFolder(), "Microsoft\\Internet Explorer\\Quick Launch\\User Pinned\\TaskBar");
#else
    return {}; // no taskbar pins here
#endif
}

juce::File GetProgramFolderFile (const juce::String& name)
{
    return juce::File (juce::String::fromUTF8 (platform::ProgramFolder().c_str())).getChildFile (name);
}

juce::File GetAssetsFolder()
{
    return GetProgramFolderFile ("assets");
}

bool CreateProtectedDirectory (const juce::String& path)
{
    // The two creators differ only in the DirectoryAccess they pass.
    return platform::CreateSecuredDirectory (path.toStdString(), platform::DirectoryAccess::Protected);
}

bool CreatePrivateDirectory (const juce::String& path)
{
    return platform::CreateSecuredDirectory (path.toStdString(), platform::DirectoryAccess::Private);
}

std::vector<juce::File> ListAllUsersDataFolders()
{
    return ListAllUsersDataFolders (platform::ListLocalUsers());
}

std::vector<juce::File> ListAllUsersDataFolders (const std::vector<platform::UserAccount>& accounts)
{
    std::vector<juce::File> folders;
    std::set<juce::String> seen;
    for (const auto& account : accounts)
    {
        // Each account's folder comes from its own home, never from another account's path.
        auto folder = Product (FromUtf8 (platform::ConfigFolderOfUser (account)));
        // Skips accounts whose folder is unknown, absent, not a directory, or a symbolic link.
        if (folder == juce::File() || !folder.isDirectory() || folder.isSymbolicLink())
            continue;
        // Compares full path names, so two accounts that resolve to one folder give a single
        // entry, placed where the first of them came in the given order.
        if (seen.insert (folder.getFullPathName()).second)
            folders.push_back (folder);
    }
    return folders;
}
} // namespace zov::sarvik
