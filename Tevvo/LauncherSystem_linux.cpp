#include "LauncherSystem.h"

#include <cerrno>
#include <csignal>
#include <fstream>
#include <iterator>

#include "LauncherOptions.h"

#include <Common/Platform/Folders.h>
#include <Common/Platform/OpenWithDefaultApp.h>
#include <Common/Platform/ProcessTable.h>
#include <Common/Platform/Spawn.h>

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <thread>

namespace zov::tevvo
{
namespace
{
// The desktop's own DPI setting (what its scaling follows), as X clients read it.
double ReadXftDpi (Display* display)
{
    const char* resources = XResourceManagerString (display);
    if (resources == nullptr)
        return 0.0;

    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase (resources);
    if (database == nullptr)
        return 0.0;

    double dpi = 0.0;
    char* type = nullptr;
    XrmValue value{};
    if (XrmGetResource (database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr)
        dpi = std::strtod (value.addr, nullptr);
    XrmDestroyDatabase (database);
    return dpi;
}

// One axis of the screen's physical DPI, rounded to whole pixels per inch as the system's
// logical values are.
double AxisDpi (int pixels, int millimetres)
{
    return millimetres > 0 ? std::round (pixels * 25.4 / millimetres) : 0.0;
}
} // namespace

std::vector<std::string> GetProcessArguments (int argc, char** argv)
{
    return std::vector<std::string> (argv, argv + argc);
}

std::string GetRawCommandLine (const std::vector<std::string>& args)
{
    return JoinArguments (args);
}

int GetScreenDpi()
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return 0;

    double dpi = ReadXftDpi (display);
    if (!(dpi > 0.0))
    {
        const int screen = DefaultScreen (display);
        const double x = AxisDpi (DisplayWidth (display, screen), DisplayWidthMM (display, screen));
        const double y = AxisDpi (DisplayHeight (display, screen), DisplayHeightMM (display, screen));
        dpi = (x + y) * 0.5;
    }
    XCloseDisplay (display);

    return dpi > 0.0 && dpi < 100000.0 ? static_cast<int> (dpi) : 0;
}

bool IsPrecisionTouchpadEnabled()
{
    // There is no system-wide precision-touchpad switch to read here.
    return false;
}

LauncherServices MakeSystemServices()
{
    LauncherServices services;
    services.sleep = [] (int ms) { std::this_thread::sleep_for (std::chrono::milliseconds (ms)); };
    services.screenDpi = GetScreenDpi;
    services.isPrecisionTouchpadEnabled = IsPrecisionTouchpadEnabled;
    services.startDetached = [] (const std::string& program, const std::vector<std::string>& arguments)
    {
        std::vector<std::string> argv{program};
        argv.insert (argv.end(), arguments.begin(), arguments.end());
        return zov::platform::SpawnDetached (argv).started;
    };
    services.openWithDefaultApp = [] (const std::string& path) { zov::platform::OpenWithDefaultApp (path, {}); };
    services.processRunning = [] (unsigned long pid)
    {
        if (pid == 0 || pid > 0x7FFFFFFFul || (::kill ((pid_t) pid, 0) != 0 && errno != EPERM))
            return false;
        // An ended process waiting for its parent to collect it counts as gone.
        std::ifstream stat ("/proc/" + std::to_string (pid) + "/stat");
        std::string text ((std::istreambuf_iterator<char> (stat)), {});
        const auto close = text.rfind (')');
        return close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'Z';
    };
    services.pathExists = [] (const std::string& path)
    {
        struct stat info
        {
        };
        return ::stat (path.c_str(), &info) == 0;
    };
    services.settingsProgramPath =
        zov::platform::JoinPath (zov::platform::ProgramFolder(), zov::platform::ExeName ("WvGamingUI"));
    // Exit codes stop at 255 here: the DPI is also printed for callers that need larger values.
    services.exitCodeLimit = 255;
    services.dpiOutput = &std::cout;
    return services;
}
} // namespace zov::tevvo
