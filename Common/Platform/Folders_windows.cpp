/*
 * Provides the same folder services on Windows through shell folder queries, the console session's
 * user name, NetUserEnum and security descriptors. Secured folders are created with a descriptor
 * built from SDDL text while the restore privilege is enabled. Privacy is judged from an open
 * handle's owner and access list, with the handle opened without delete sharing. ProgramFolder
 * uses GetModuleFileNameW unless a test override, guarded by a mutex, is set.
 */
#include "Folders.h"

#include "WinUtil.h"

#include <windows.h>

#include <aclapi.h>
#include <lm.h>
#include <sddl.h>
#include <shlobj.h>
#include <wtsapi32.h>

#include <mutex>
#include <vector>

namespace zov::platform
{
namespace
{
// Guards programFolderOverride against tests changing it while ProgramFolder runs.
std::mutex programFolderMutex;
std::string programFolderOverride;

// Protected data folder: full access for Local System, administrators and the local
// administrator; read for users, guests and the local guest. (Every local user can read each
// user's data this way; kept as the installer and the service expect it.)
const wchar_t* kProtectedSddl = L"D:PAI(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)(A;OICI;GA;;;LA)(A;OICI;GR;;;BU)"
                                L"(A;OICI;GR;;;BG)(A;OICI;GR;;;LG)";
// Private folder: owner Local System, full access for Local System and administrators only.
const wchar_t* kPrivateSddl = L"O:SYD:P(A;NP;FA;;;SY)(A;NP;FA;;;BA)";

std::optional<std::string> ShellFolder (int csidl)
{
    wchar_t path[MAX_PATH] = {};
    // SHGFP_TYPE_CURRENT asks for the folder's present location; an empty result counts as
    // failure.
    if (FAILED (::SHGetFolderPathW (nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)) || path[0] == 0)
        return std::nullopt;
    // The wide path is narrowed to the UTF-8 form the header promises.
    return win::Narrow (path);
}

bool EnableRestorePrivilege (HANDLE token)
{
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Luid.LowPart = 18; // SeRestorePrivilege
    privileges.Privileges[0].Luid.HighPart = 0;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED | SE_PRIVILEGE_ENABLED_BY_DEFAULT;
    return ::AdjustTokenPrivileges (token, FALSE, &privileges, 0, nullptr, nullptr) == 1;
}
} // namespace

std::optional<std::string> SessionUserConfigFolder()
{
    const DWORD session = ::WTSGetActiveConsoleSessionId();
    // The all-ones id is what the call returns when no session is attached to the console.
    if (session == 0xFFFFFFFF)
        return std::nullopt;
    LPWSTR name = nullptr;
    DWORD bytes = 0;
    // WTSUserName yields only the account name, without a domain.
    if (!::WTSQuerySessionInformationW (WTS_CURRENT_SERVER_HANDLE, session, WTSUserName, &name, &bytes))
        return std::nullopt;
    const std::wstring user = name ? name : L"";
    // The buffer is freed right after its text is copied.
    if (name)
        ::WTSFreeMemory (name);
    if (user.empty())
        return std::nullopt; // nobody signed in: no folder rather than one shared by everyone
    wchar_t system[MAX_PATH] = {};
    // The call returns the needed size when the buffer is too small, so any result of MAX_PATH or
    // more is refused.
    UINT n = ::GetSystemDirectoryW (system, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return std::nullopt;
    std::wstring root (system);
    // Two levels up from the system folder: "C:\Windows\System32" becomes "C:\Windows", then "C:".
    for (int up = 0; up < 2; ++up)
    {
        auto slash = root.find_last_of (L"\\/");
        if (slash == std::wstring::npos)
            return std::nullopt;
        root.resize (slash);
    }
    // With root "C:" and user "ana" this gives "C:\Users\ana\AppData\Roaming".
    return win::Narrow (root + L"\\Users\\" + user + L"\\AppData\\Roaming");
}

std::optional<std::string> OwnConfigFolder()
{
    return ShellFolder (CSIDL_APPDATA);
}

std::optional<std::string> OwnStateFolder()
{
    // No state folder on Windows, as the header states.
    return std::nullopt;
}

std::string ConfigFolderOfUser (const UserAccount& user)
{
    // A profile folder "C:\Users\ana" gives "C:\Users\ana\AppData\Roaming".
    return JoinPath (JoinPath (user.home, "AppData"), "Roaming");
}

std::optional<std::string> RuntimeFolder()
{
    auto local = ShellFolder (CSIDL_LOCAL_APPDATA);
    if (!local)
        return std::nullopt;
    // The results of both CreateDirectoryW calls are ignored because an existing folder is fine;
    // the attribute check below decides.
    auto folder = JoinPath (*local, "Sarvik");
    ::CreateDirectoryW (win::Widen (folder).c_str(), nullptr);
    folder = JoinPath (folder, "run");
    ::CreateDirectoryW (win::Widen (folder).c_str(), nullptr);
    DWORD attributes = ::GetFileAttributesW (win::Widen (folder).c_str());
    // A reparse point such as a junction is refused, so the folder cannot lead somewhere else.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return std::nullopt;
    return folder;
}

std::optional<std::string> RuntimeFolder (std::string& problem)
{
    auto folder = RuntimeFolder();
    // Only one fixed reason is available here, unlike the Linux search.
    problem = folder ? std::string() : "cannot use the runtime folder below the local application data";
    return folder;
}

std::string ProgramFolder()
{
    {
        std::lock_guard<std::mutex> lock (programFolderMutex);
        if (!programFolderOverride.empty())
            return programFolderOverride;
    }
    // Sized for the longest extended-length path; the call returns the number of characters
    // copied.
    std::wstring path (32768, L'\0');
    DWORD n = ::GetModuleFileNameW (nullptr, path.data(), (DWORD) path.size());
    // Drops the unused zeros after the name.
    path.resize (n);
    auto slash = path.find_last_of (L"\\/");
    // Either separator ends the folder part; with none the current folder "." is used.
    return win::Narrow (slash == std::wstring::npos ? L"." : path.substr (0, slash));
}

void SetProgramFolderForTesting (const std::string& folder)
{
    std::lock_guard<std::mutex> lock (programFolderMutex);
    // Stored as given, without trailing-separator stripping; an empty folder restores the real
    // one.
    programFolderOverride = folder;
}

std::vector<UserAccount> ListLocalUsers()
{
    std::vector<UserAccount> users;
    // Carries the enumeration position from one NetUserEnum call to the next while ERROR_MORE_DATA
    // is returned.
    DWORD resume = 0;
    NET_API_STATUS status;
    do
    {
        LPBYTE buffer = nullptr;
        DWORD read = 0;
        DWORD total = 0;
        // Level 1 fills USER_INFO_1 entries; FILTER_NORMAL_ACCOUNT asks only for normal user
        // accounts.
        status =
            ::NetUserEnum (nullptr, 1, FILTER_NORMAL_ACCOUNT, &buffer, MAX_PREFERRED_LENGTH, &read, &total, &resume);
        // ERROR_MORE_DATA still delivers a batch that is read before the next call.
        if ((status == NERR_Success || status == ERROR_MORE_DATA) && buffer != nullptr)
        {
            auto* info = reinterpret_cast<USER_INFO_1*> (buffer);
            for (DWORD i = 0; i < read; ++i)
            {
                // Each account's own profile folder, wherever it lies.
                if (auto home = win::ProfileFolderOfUser (info[i].usri1_name))
                    users.push_back ({win::Narrow (info[i].usri1_name), 0, *home});
            }
        }
        // Freed in every round, including failing ones.
        if (buffer != nullptr)
            ::NetApiBufferFree (buffer);
    } while (status == ERROR_MORE_DATA);
    return users;
}

bool CreateSecuredDirectory (const std::string& path, DirectoryAccess access)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // The access kind chooses between the two SDDL texts above.
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW (access == DirectoryAccess::Protected ? kProtectedSddl
                                                                                                      : kPrivateSddl,
                                                                 SDDL_REVISION_1, &descriptor, nullptr))
        return false;
    HANDLE token = nullptr;
    if (!::OpenProcessToken (::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token))
    {
        ::LocalFree (descriptor);
        return false;
    }
    bool created = false;
    // The restore privilege lets the descriptor set an owner the caller could not otherwise
    // assign; without it no folder is created.
    if (EnableRestorePrivilege (token))
    {
        SECURITY_ATTRIBUTES attributes{sizeof (SECURITY_ATTRIBUTES), descriptor, FALSE};
        const auto wide = win::Widen (path);
        // CreateDirectoryW fails when the path exists, so an old folder with a different access
        // list is never accepted.
        created = ::CreateDirectoryW (wide.c_str(), &attributes) != 0;
        DWORD a = created ? ::GetFileAttributesW (wide.c_str()) : INVALID_FILE_ATTRIBUTES;
        // A new entry that turns out to be a reparse point is reported as not created.
        created = created && a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    }
    ::CloseHandle (token);
    ::LocalFree (descriptor);
    return created;
}

namespace win
{
namespace
{
// Local System, the Administrators group, or the calling account when its SID is known.
bool IsTrustedSid (PSID sid, PSID self)
{
    return ::IsWellKnownSid (sid, WinLocalSystemSid) || ::IsWellKnownSid (sid, WinBuiltinAdministratorsSid) ||
           (self != nullptr && ::EqualSid (sid, self));
}

// Every right that changes contents, attributes, the access list, the owner, or allows deletion.
constexpr DWORD kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                               FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
} // namespace

// Works on an open handle so that the folder checked is the one that stays open.
bool IsPrivateFolderHandle (HANDLE folder)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle (folder, &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    // Our own account (the service's: Local System).
    std::vector<unsigned char> user;
    HANDLE token = nullptr;
    if (::OpenProcessToken (::GetCurrentProcess(), TOKEN_QUERY, &token))
    {
        DWORD size = 0;
        ::GetTokenInformation (token, TokenUser, nullptr, 0, &size);
        user.resize (size);
        if (size == 0 || !::GetTokenInformation (token, TokenUser, user.data(), size, &size))
            user.clear();
        ::CloseHandle (token);
    }
    // When the token cannot be read, self is null and only Local System and Administrators count
    // as trusted.
    PSID self = user.empty() ? nullptr : reinterpret_cast<TOKEN_USER*> (user.data())->User.Sid;

    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // owner and dacl point into descriptor, which is freed at the end.
    if (::GetSecurityInfo (folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                           nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    // No access list at all lets everyone do everything.
    bool ok = owner != nullptr && IsTrustedSid (owner, self) && dacl != nullptr;
    for (DWORD i = 0; ok && i < dacl->AceCount; ++i)
    {
        void* ace = nullptr;
        if (!::GetAce (dacl, i, &ace))
        {
            ok = false;
            break;
        }
        const auto* header = static_cast<ACE_HEADER*> (ace);
        // Deny and audit entries can only take access away or record it, so they never make the
        // folder less private.
        if (header->AceType == ACCESS_DENIED_ACE_TYPE || header->AceType == ACCESS_DENIED_OBJECT_ACE_TYPE ||
            header->AceType == ACCESS_DENIED_CALLBACK_ACE_TYPE || header->AceType == SYSTEM_AUDIT_ACE_TYPE)
            continue;
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE)
        {
            ok = false; // an allowing entry of a kind we do not read: not ours alone
            break;
        }
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*> (ace);
        // An allow entry giving Users only FILE_READ_DATA passes; one giving Users FILE_WRITE_DATA
        // fails; read access for anyone is accepted.
        if ((allowed->Mask & kWriteRights) != 0 &&
            !IsTrustedSid (const_cast<DWORD*> (&allowed->SidStart), self))
            ok = false;
    }
    ::LocalFree (descriptor);
    return ok;
}

// BACKUP_SEMANTICS is needed to open a folder at all, and OPEN_REPARSE_POINT opens a link itself
// so the check sees and rejects it.
HANDLE OpenPrivateFolder (const std::string& path)
{
    // No FILE_SHARE_DELETE: while we hold it, nobody deletes, renames or replaces the folder.
    HANDLE folder = ::CreateFileW (Widen (path).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return INVALID_HANDLE_VALUE;
    // On success the caller owns the handle and must close it.
    if (IsPrivateFolderHandle (folder))
        return folder;
    ::CloseHandle (folder);
    return INVALID_HANDLE_VALUE;
}
} // namespace win

bool IsPrivateDirectory (const std::string& path)
{
    // The handle is closed at once, so the answer holds only at the moment of the check.
    HANDLE folder = win::OpenPrivateFolder (path);
    if (folder == INVALID_HANDLE_VALUE)
        return false;
    ::CloseHandle (folder);
    return true;
}
} // namespace zov::platform
