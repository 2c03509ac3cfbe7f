/*
 * Starts the launcher and the tray with CreateProcessW and no console window, takes the DPI from
 * the launcher's exit code, and reads the current display mode.
 */
#include "PeerPrograms.h"

#include <windows.h>

#include <string>

namespace zov
{
namespace
{
std::wstring Wide (const std::string& utf8)
{
    if (utf8.empty())
        return {};
    // Converts in two calls: the first sizes the wide string, the second fills it.
    const int n = MultiByteToWideChar (CP_UTF8, 0, utf8.data(), (int) utf8.size(), nullptr, 0);
    std::wstring result (static_cast<std::size_t> (n), L'\0');
    MultiByteToWideChar (CP_UTF8, 0, utf8.data(), (int) utf8.size(), result.data(), n);
    return result;
}

std::wstring WindowsFolder()
{
    wchar_t system[MAX_PATH] = {};
    // Takes the system folder's parent, for example C:\Windows\System32 gives C:\Windows.
    const UINT n = GetSystemDirectoryW (system, MAX_PATH);
    std::wstring folder (system, n);
    const auto slash = folder.find_last_of (L'\\');
    return slash == std::wstring::npos ? folder : folder.substr (0, slash);
}

// Starts a command line without waiting; the process handle when asked for.
bool Start (std::wstring commandLine, HANDLE* process)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW (nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                         &startup, &info))
        return false;
    // The thread handle is never needed. The process handle is closed here unless the caller asked
    // for it, in which case the caller closes it.
    CloseHandle (info.hThread);
    if (process != nullptr)
        *process = info.hProcess;
    else
        CloseHandle (info.hProcess);
    return true;
}
} // namespace

int QueryDpiFromLauncher (const std::string& programFolder, int timeoutMs)
{
    HANDLE process = nullptr;
    if (!Start (L"\"" + Wide (programFolder) + L"\\Tevvo.exe\" --dpi", &process))
        return 0;
    int result = 0;
    // Only a launcher that ends within the timeout is read. An exit code of 0, or of 10000 and
    // above, leaves the result at 0.
    if (WaitForSingleObject (process, static_cast<DWORD> (timeoutMs)) == WAIT_OBJECT_0)
    {
        DWORD code = 0;
        if (GetExitCodeProcess (process, &code) && code > 0 && code < 10000)
            result = static_cast<int> (code);
    }
    CloseHandle (process);
    return result;
}

bool StartTrayProgram (const std::string& trayPath)
{
    // Both the explorer path and the tray path are quoted, so spaces in either survive the command
    // line.
    return Start (L"\"" + WindowsFolder() + L"\\explorer.exe\" \"" + Wide (trayPath) + L"\"", nullptr);
}

void DebugOutput (const std::string& text)
{
    OutputDebugStringA (text.c_str());
}

DisplayMetrics QueryDisplaySettings()
{
    DEVMODEW mode{};
    mode.dmSize = 220;
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    DisplayMetrics metrics;
    if (EnumDisplaySettingsW (nullptr, ENUM_CURRENT_SETTINGS, &mode))
    {
        metrics.width = static_cast<int> (mode.dmPelsWidth);
        metrics.height = static_cast<int> (mode.dmPelsHeight);
        // The scale is dmLogPixels over 96, so 144 gives 1.5; if the query fails, all three fields
        // stay 0.
        metrics.scale = static_cast<float> (mode.dmLogPixels) / 96.0f;
    }
    return metrics;
}
} // namespace zov
