/*
 * Windows helpers for UTF-8 and UTF-16 conversion, and for finding an account's profile folder by
 * turning its name into a SID and reading the path from that SID's entry in the profile list.
 */
#include "WinUtil.h"

#include <windows.h>

#include <sddl.h>
#include <vector>

namespace zov::platform::win
{
std::wstring Widen (const std::string& utf8)
{
    if (utf8.empty())
        return {};
    // The first call, with no buffer, returns the needed count of wide characters. The second
    // fills a string of exactly that size; since the input length is explicit, no terminator is
    // added.
    int n = ::MultiByteToWideChar (CP_UTF8, 0, utf8.data(), (int) utf8.size(), nullptr, 0);
    std::wstring out ((std::size_t) n, L'\0');
    ::MultiByteToWideChar (CP_UTF8, 0, utf8.data(), (int) utf8.size(), out.data(), n);
    return out;
}

std::string Narrow (const std::wstring& wide)
{
    if (wide.empty())
        return {};
    int n = ::WideCharToMultiByte (CP_UTF8, 0, wide.data(), (int) wide.size(), nullptr, 0, nullptr, nullptr);
    std::string out ((std::size_t) n, '\0');
    ::WideCharToMultiByte (CP_UTF8, 0, wide.data(), (int) wide.size(), out.data(), n, nullptr, nullptr);
    return out;
}

std::optional<std::string> ProfileFolderOfUser (const std::wstring& accountName)
{
    DWORD sidSize = 0;
    DWORD domainSize = 0;
    SID_NAME_USE use;
    ::LookupAccountNameW (nullptr, accountName.c_str(), nullptr, &sidSize, nullptr, &domainSize, &use);
    if (sidSize == 0)
        return std::nullopt;
    std::vector<BYTE> sid (sidSize);
    std::wstring domain (domainSize, L'\0');
    if (!::LookupAccountNameW (nullptr, accountName.c_str(), sid.data(), &sidSize, domain.data(), &domainSize, &use))
        return std::nullopt;
    LPWSTR sidText = nullptr;
    if (!::ConvertSidToStringSidW (sid.data(), &sidText))
        return std::nullopt;
    const std::wstring key = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\" + std::wstring (sidText);
    ::LocalFree (sidText);
    wchar_t path[MAX_PATH * 2] = {};
    // RegGetValueW takes the buffer size in bytes, not characters, and fails when the path does
    // not fit.
    DWORD size = sizeof path;
    if (::RegGetValueW (HKEY_LOCAL_MACHINE, key.c_str(), L"ProfileImagePath", RRF_RT_REG_SZ, nullptr, path, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return Narrow (path);
}
} // namespace zov::platform::win
