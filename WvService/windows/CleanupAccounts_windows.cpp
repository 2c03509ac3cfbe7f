// Accounts on Windows: the local normal accounts of the account database, each with its folder
// under "Users" on the system drive.
#include <Portable/GamingMouseService.h>
#include <Portable/UninstallCleanup.h>

#include <Common/Platform/FileTree.h>
#include <Common/Platform/Folders.h>
#include <Common/Platform/TaskbarPins.h>
#include <Common/Platform/WinUtil.h>

#include <thread>
#include <windows.h>

#include <lm.h>
#include <shlwapi.h>

namespace zov::service
{
namespace
{
// The Users folder on the drive of the Windows directory; for example, "C:\Windows" gives
// "C:\Users". The result is empty when the Windows directory cannot be read.
std::string UsersRoot()
{
    wchar_t buffer[520] = {};
    if (::GetSystemWindowsDirectoryW (buffer, 520) == 0)
        return {};
    ::PathStripToRootW (buffer);
    ::PathAppendW (buffer, L"Users");
    return platform::win::Narrow (buffer);
}
} // namespace

// Pages through the normal local accounts: NetUserEnum is called again with the resume handle
// while it returns ERROR_MORE_DATA, and each page's buffer is freed. On any other failure the
// names gathered so far are returned.
std::vector<std::string> listLocalUserNames()
{
    std::vector<std::string> names;
    DWORD resume = 0;
    NET_API_STATUS status = 0;
    do
    {
        LPBYTE buffer = nullptr;
        DWORD read = 0, total = 0;
        status =
            ::NetUserEnum (nullptr, 1, FILTER_NORMAL_ACCOUNT, &buffer, MAX_PREFERRED_LENGTH, &read, &total, &resume);
        if (status == NERR_Success || status == ERROR_MORE_DATA)
        {
            auto* users = reinterpret_cast<USER_INFO_1*> (buffer);
            for (DWORD i = 0; i < read; ++i)
            {
                names.push_back (platform::win::Narrow (users[i].usri1_name));
                ::OutputDebugStringW (users[i].usri1_name);
            }
        }
        else
        {
            ::OutputDebugStringW (L"NetUserEnum() failed\n");
        }
        if (buffer != nullptr)
            ::NetApiBufferFree (buffer);
    } while (status == ERROR_MORE_DATA);
    return names;
}

// The profile is taken to be Users\<name>, with Roaming and Temp under its AppData. Names that
// IsSkippedAccountName picks are left out, and no account is returned when the Users root is
// unknown.
std::vector<CleanupAccount> listCleanupAccounts()
{
    std::vector<CleanupAccount> accounts;
    const auto root = UsersRoot();
    if (root.empty())
        return accounts;
    for (const auto& name : listLocalUserNames())
    {
        if (IsSkippedAccountName (name))
            continue;
        const auto profile = platform::JoinPath (root, name);
        accounts.push_back ({name, profile + "\\AppData\\Roaming", profile + "\\AppData\\Local\\Temp"});
    }
    return accounts;
}

// Accounts with no temp folder are skipped, so the result can be shorter than accounts.
std::vector<std::string> listUserTempFolders (const std::vector<CleanupAccount>& accounts, const std::string& child)
{
    std::vector<std::string> folders;
    for (const auto& account : accounts)
        if (!account.tempFolder.empty())
            folders.push_back (platform::JoinPath (account.tempFolder, child));
    return folders;
}

// Only shortcuts that exist as files in the pinned-taskbar folder of each roaming folder are
// collected, under both display names, and then unpinned.
void unpinTaskbarShortcuts (const std::vector<CleanupAccount>& accounts)
{
    static const char* const displayNames[] = {"SARVIK Wireless Mouse K5",
                                               "SARVIK \xE6\x97\xA0\xE7\xBA\xBF\xE9\xBC\xA0\xE6\xA0\x87 K5"};
    std::vector<std::string> shortcuts;
    for (const auto& roaming : listUserRoamingFolders (accounts))
        for (const char* name : displayNames)
        {
            const auto link = roaming + "\\Microsoft\\Internet Explorer\\Quick Launch\\User Pinned\\TaskBar\\" +
                              std::string (name) + ".lnk";
            if (platform::KindOfEntry (link) == platform::EntryKind::File)
                shortcuts.push_back (link);
        }
    // The pin list needs a single-threaded apartment; the service's threads have none of their own.
    std::thread sta (
        [&shortcuts]
        {
            for (const auto& link : shortcuts)
                platform::UnpinFromTaskbar (link);
        });
    // join waits until all unpinning has finished before the function returns.
    sta.join();
}
} // namespace zov::service
