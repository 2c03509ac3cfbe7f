#include "InstallSettings.h"

#include "WinUtil.h"

#include <windows.h>

namespace zov::platform
{
std::string InstallerLanguageValue()
{
    // Written by the installer: text is taken as it is, a number as its decimal text.
    const wchar_t* key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QzGamingMouse";
    BYTE data[512] = {};
    DWORD size = sizeof data - sizeof (wchar_t);
    DWORD type = 0;
    if (::RegGetValueW (HKEY_LOCAL_MACHINE, key, L"NSIS:Language", RRF_RT_REG_SZ | RRF_RT_REG_DWORD, &type, data,
                        &size) != ERROR_SUCCESS)
        return "1033";
    if (type == REG_DWORD)
        return std::to_string (*reinterpret_cast<DWORD*> (data));
    if (type == REG_SZ)
        return win::Narrow (reinterpret_cast<const wchar_t*> (data));
    return "1033";
}
} // namespace zov::platform
