// Accounts on Linux: the service runs per user, so it cleans its own account; run as root it
// also cleans every local account of a person, each from its own home and runtime folder.
#include <Portable/UninstallCleanup.h>

#include <Common/Platform/FileTree.h>
#include <Common/Platform/Folders.h>

#include <dirent.h>
#include <pwd.h>
#include <unistd.h>

namespace zov::service
{
namespace
{
std::string NameOfUid (uid_t uid)
{
    struct passwd entry
    {
    };
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r (uid, &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr)
        return {};
    return found->pw_name;
}
} // namespace

std::vector<std::string> listLocalUserNames()
{
    std::vector<std::string> names;
    if (::geteuid() != 0)
    {
        auto own = NameOfUid (::geteuid());
        if (!own.empty())
            names.push_back (own);
        return names;
    }
    for (const auto& account : platform::ListLocalUsers())
        names.push_back (account.name);
    return names;
}

std::vector<CleanupAccount> listCleanupAccounts()
{
    // The service's own account (its configuration and runtime folders as it runs), and as root
    // every local account of a person, each from its own home.
    std::vector<CleanupAccount> accounts;
    CleanupAccount own;
    own.name = NameOfUid (::geteuid());
    own.roamingFolder = platform::OwnConfigFolder().value_or (std::string());
    own.tempFolder = platform::RuntimeFolder().value_or (std::string());
    accounts.push_back (own);
    if (::geteuid() != 0)
        return accounts;
    for (const auto& user : platform::ListLocalUsers())
    {
        if (IsSkippedAccountName (user.name))
            continue;
        CleanupAccount account;
        account.name = user.name;
        account.roamingFolder = platform::ConfigFolderOfUser (user);
        account.tempFolder = "/run/user/" + std::to_string (user.uid) + "/sarvik";
        if (account.roamingFolder != own.roamingFolder)
            accounts.push_back (account);
    }
    return accounts;
}

std::vector<std::string> listUserTempFolders (const std::vector<CleanupAccount>& accounts, const std::string& child)
{
    std::vector<std::string> folders;
    for (const auto& account : accounts)
    {
        if (account.tempFolder.empty())
            continue;
        DIR* dir = ::opendir (account.tempFolder.c_str());
        if (dir == nullptr)
            continue;
        while (auto* entry = ::readdir (dir))
        {
            const std::string name = entry->d_name;
            if (name.rfind (child, 0) == 0)
                folders.push_back (platform::JoinPath (account.tempFolder, name));
        }
        ::closedir (dir);
    }
    return folders;
}

void unpinTaskbarShortcuts (const std::vector<CleanupAccount>&)
{
    // Linux desktops keep no taskbar pins of ours.
}
} // namespace zov::service
