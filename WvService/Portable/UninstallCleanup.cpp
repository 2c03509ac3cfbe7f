/*
 * Removes per-account leftovers: the update temp folders under each account's temp root and the
 * product data folder under its roaming root. Each deletion runs through platform::RunAsOwnerOf on
 * the account folder involved. Data is deleted only after every step from the roaming root to the
 * vendor folder tests as a real folder. Accounts with empty roots are skipped, and the list
 * helpers keep the accounts' order.
 */
#include "UninstallCleanup.h"

#include <Common/Platform/FileTree.h>
#include <Common/Platform/Folders.h>

#include <cctype>

namespace zov::service
{

// The fixed child name looked for under each account's temp folder.
const char* const kUpdateFolderName = "{B846A75F-1044-489A-9B3F-EB4AFBFF4BE1}";

namespace
{
std::string Lower (std::string s)
{
    for (auto& c : s)
        c = (char) std::tolower ((unsigned char) c);
    return s;
}

std::string VendorFolder (const CleanupAccount& account)
{
    return platform::JoinPath (account.roamingFolder, "Sarvik");
}

// A path below an account's root may be used only when every folder on the way is a real folder.
bool RealFolderChain (const std::string& root, const std::vector<std::string>& names)
{
    // The root itself must be a folder too. With names {"Sarvik"}, root and then root/Sarvik are
    // tested, and any other kind, including missing, gives false.
    std::string path = root;
    if (platform::KindOfEntry (path) != platform::EntryKind::Folder)
        return false;
    for (const auto& name : names)
    {
        path = platform::JoinPath (path, name);
        if (platform::KindOfEntry (path) != platform::EntryKind::Folder)
            return false;
    }
    return true;
}
} // namespace

bool IsSkippedAccountName (const std::string& name)
{
    const auto lower = Lower (name);
    // An exact, case-insensitive match: "GUEST" is skipped, "guest2" is not.
    return lower == "administrator" || lower == "defaultaccount" || lower == "guest";
}

std::vector<std::string> listUserRoamingFolders (const std::vector<CleanupAccount>& accounts)
{
    std::vector<std::string> folders;
    for (const auto& account : accounts)
        if (!account.roamingFolder.empty())
            folders.push_back (account.roamingFolder);
    return folders;
}

std::vector<std::string> listUserDataFolders (const std::vector<CleanupAccount>& accounts)
{
    std::vector<std::string> folders;
    for (const auto& account : accounts)
        if (!account.roamingFolder.empty())
            folders.push_back (platform::JoinPath (VendorFolder (account), "Gaming Mouse"));
    return folders;
}

void removeGuidTempFolders (const std::vector<CleanupAccount>& accounts)
{
    for (const auto& account : accounts)
    {
        // Accounts whose temp root is empty or not a folder are passed over.
        if (account.tempFolder.empty() || platform::KindOfEntry (account.tempFolder) != platform::EntryKind::Folder)
            continue;
        const auto folders = listUserTempFolders ({account}, kUpdateFolderName);
        if (folders.empty())
            continue;
        // The folders are listed for this one account and removed as the temp folder's owner.
        // RemoveTree results are not checked.
        platform::RunAsOwnerOf (account.tempFolder,
                                [&folders]
                                {
                                    for (const auto& folder : folders)
                                        platform::RemoveTree (folder);
                                    return true;
                                });
    }
}

void deleteUserDataFolders (const std::vector<CleanupAccount>& accounts)
{
    for (const auto& account : accounts)
    {
        // Requires the roaming root and roaming/Sarvik to be folders; the product folder itself is
        // not tested here.
        if (account.roamingFolder.empty() || !RealFolderChain (account.roamingFolder, {"Sarvik"}))
            continue;
        const auto vendor = VendorFolder (account);
        const auto product = platform::JoinPath (vendor, "Gaming Mouse");
        platform::RunAsOwnerOf (vendor,
                                [&]
                                {
                                    // The product tree goes first so the vendor folder can then be
                                    // removed if nothing else is left in it.
                                    platform::RemoveTree (product);
                                    platform::RemoveEmptyFolder (vendor);
                                    return true;
                                });
    }
}
} // namespace zov::service
