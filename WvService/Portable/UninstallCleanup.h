#pragma once

#include "ServiceSeams.h"

#include <Common/Platform/Types.h>

#include <string>
#include <vector>

// The per-account clean-up of the uninstall code and of every service start. Nothing here
// follows a link inside an account's folders; as root the deletions run as the folder's owner.
namespace zov::service
{
extern const char* const kUpdateFolderName; // "{B846A75F-1044-489A-9B3F-EB4AFBFF4BE1}"

// An account whose folders are cleaned, with the roots its paths are built from.
struct CleanupAccount
{
    std::string name;
    std::string roamingFolder; // Windows ...\AppData\Roaming; Linux the configuration folder
    std::string tempFolder;    // Windows ...\AppData\Local\Temp; Linux the private runtime folder
};

// The built-in accounts that are never cleaned: whole names, letter case ignored.
bool IsSkippedAccountName (const std::string& name);

// The local account names (Windows: the account database; Linux: as root the local accounts,
// otherwise the service's own).
std::vector<std::string> listLocalUserNames();
// The accounts to clean (skipped names left out), with their folder roots.
std::vector<CleanupAccount> listCleanupAccounts();

std::vector<std::string> listUserRoamingFolders (const std::vector<CleanupAccount>& accounts);
// Windows: <temp>\<child>; Linux: every entry of the runtime folder whose name begins with the
// child name (the settings program makes one per download).
std::vector<std::string> listUserTempFolders (const std::vector<CleanupAccount>& accounts, const std::string& child);
// <roaming>/Sarvik/Gaming Mouse of every account.
std::vector<std::string> listUserDataFolders (const std::vector<CleanupAccount>& accounts);

void removeGuidTempFolders (const std::vector<CleanupAccount>& accounts);
void deleteUserDataFolders (const std::vector<CleanupAccount>& accounts);
// Windows only: takes the product's shortcuts off each account's taskbar.
void unpinTaskbarShortcuts (const std::vector<CleanupAccount>& accounts);

// The Cleanup of the hosts: the accounts are listed again for every call.
class AccountCleanup final : public Cleanup
{
public:
    void RemoveGuidTempFolders() override { removeGuidTempFolders (listCleanupAccounts()); }
    void DeleteUserDataFolders() override { deleteUserDataFolders (listCleanupAccounts()); }
    void UnpinTaskbarShortcuts() override { unpinTaskbarShortcuts (listCleanupAccounts()); }
};
} // namespace zov::service
