/*
 * Binds the launcher's system services to Win32: arguments and the raw command line come from the
 * wide command line converted to UTF-8, the DPI from the screen's device context, the touchpad
 * state from the current user's registry, and sleeping, process checks and detached starts from
 * kernel calls and the shared platform helpers. MakeSystemServices gathers these into the one
 * LauncherServices that RunLauncher works with.
 */
#include "LauncherSystem.h"

#include <Common/Platform/Folders.h>
#include <Common/Platform/OpenWithDefaultApp.h>
#include <Common/Platform/ProcessTable.h>
#include <Common/Platform/Spawn.h>
#include <Common/Platform/WinUtil.h>

#include <windows.h>

#include <shellapi.h>

#include <climits>
#include <cwchar>

namespace zov::tevvo
{
using zov::platform::win::Narrow;
using zov::platform::win::Widen;

// argc and argv are ignored; the first element is the program path as the command line spells it,
// and the list is empty when parsing fails.
std::vector<std::string> GetProcessArguments (int, char**)
{
    // The narrow argv is in the ANSI code page; read the wide command line instead.
    std::vector<std::string> args;
    int count = 0;
    if (LPWSTR* wide = CommandLineToArgvW (GetCommandLineW(), &count))
    {
        for (int i = 0; i < count; ++i)
            args.push_back (Narrow (wide[i]));
        // CommandLineToArgvW returns one allocation holding every string; it is freed only after
        // each has been copied out through Narrow.
        LocalFree (wide);
    }
    return args;
}

std::string GetRawCommandLine (const std::vector<std::string>&)
{
    return Narrow (GetCommandLineW());
}

int GetScreenDpi()
{
    // The launcher measures the screen's own DPI, not the scaled-down value of an unaware program.
    SetProcessDPIAware();

    // A null window gives the device context of the whole screen; it is released before the return
    // on the success path.
    HDC screen = GetDC (nullptr);
    if (screen == nullptr)
        return 0;
    // The average of both axes, truncated: 120 and 120 give 120, while 96 and 97 give 96.5 and
    // return 96.
    const int dpi = static_cast<int> ((GetDeviceCaps (screen, LOGPIXELSY) + GetDeviceCaps (screen, LOGPIXELSX)) * 0.5);
    ReleaseDC (nullptr, screen);
    return dpi;
}

bool IsPrecisionTouchpadEnabled()
{
    const wchar_t* key = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\PrecisionTouchPad\\Status";

    DWORD number = 0;
    DWORD size = sizeof (number);
    // The value is first read as a DWORD; when that read fails, for example because it is stored
    // as text, the second read takes it as a string.
    if (RegGetValueW (HKEY_CURRENT_USER, key, L"Enabled", RRF_RT_REG_DWORD, nullptr, &number, &size) == ERROR_SUCCESS)
        return number > 0 && number <= static_cast<DWORD> (INT_MAX);

    wchar_t text[64]{};
    // size is reset because the first read may have changed it; it counts bytes, 128 for the 64
    // wide characters.
    size = sizeof (text);
    if (RegGetValueW (HKEY_CURRENT_USER, key, L"Enabled", RRF_RT_REG_SZ, nullptr, text, &size) == ERROR_SUCCESS)
        return std::wcstol (text, nullptr, 10) > 0;

    return false;
}

LauncherServices MakeSystemServices()
{
    LauncherServices services;
    services.sleep = [] (int ms) { Sleep (static_cast<DWORD> (ms)); };
    services.processRunning = [] (unsigned long pid)
    {
        // SYNCHRONIZE is the only right the zero-timeout wait needs; when the open fails, for a
        // missing process or one without access, it counts as not running.
        HANDLE process = OpenProcess (SYNCHRONIZE, FALSE, static_cast<DWORD> (pid));
        if (process == nullptr)
            return false;
        // A wait of zero returns WAIT_TIMEOUT only while the process object is unsignalled, that
        // is, not yet exited.
        const bool running = WaitForSingleObject (process, 0) == WAIT_TIMEOUT;
        CloseHandle (process);
        return running;
    };
    services.screenDpi = GetScreenDpi;
    services.isPrecisionTouchpadEnabled = IsPrecisionTouchpadEnabled;
    services.startDetached = [] (const std::string& program, const std::vector<std::string>& arguments)
    {
        std::vector<std::string> argv{program};
        argv.insert (argv.end(), arguments.begin(), arguments.end());
        zov::platform::SpawnOptions options;
        // The settings program is started with its window hidden, through the same spawn helper as
        // on other systems.
        options.hideWindow = true;
        return zov::platform::SpawnDetached (argv, options).started;
    };
    services.openWithDefaultApp = [] (const std::string& path) { zov::platform::OpenWithDefaultApp (path, {}); };
    services.pathExists = [] (const std::string& path)
    { return GetFileAttributesW (Widen (path).c_str()) != INVALID_FILE_ATTRIBUTES; };
    services.settingsProgramPath =
        zov::platform::JoinPath (zov::platform::ProgramFolder(), zov::platform::ExeName ("WvGamingUI"));
    // Exit codes are 32 bits here; the DPI is the exit code alone, as the settings program expects.
    services.exitCodeLimit = INT_MAX;
    services.dpiOutput = nullptr;
    return services;
}
} // namespace zov::tevvo
