#include "Launcher.h"

#include "LauncherOptions.h"

#include <algorithm>

namespace zov::tevvo
{
namespace
{
constexpr int kWaitPidLimitMs = 30000;
constexpr int kWaitPidStepMs = 100;

int PlayVideo (const std::vector<std::string>& args, const LauncherServices& services)
{
    // The path is looked for in the second argument only, and runs to its end.
    if (args.size() >= 3)
    {
        const auto path = getOptionValue (args[2], "--file-path", '\0');
        if (!path.empty() && services.pathExists (path))
            services.openWithDefaultApp (path);
    }
    return 0;
}

int ReportDpi (const std::vector<std::string>& args, const LauncherServices& services)
{
    if (args.size() < 2)
        return 0;

    const int dpi = std::max (0, services.screenDpi());
    if (services.dpiOutput != nullptr)
        *services.dpiOutput << dpi << std::endl;
    return std::min (dpi, services.exitCodeLimit);
}

int LaunchSettingsProgram (const std::string& raw, const LauncherServices& services)
{
    if (hasOptionText (raw, "--delay"))
    {
        // A negative delay would be a near-endless sleep; it means no pause.
        const int delay = getOptionIntValue (raw, "--delay");
        if (delay > 0)
            services.sleep (delay);
    }

    // The settings program that asked for the restart may still be ending; a new one started
    // before it has gone would only hand its command line over and end. Wait for it, bounded.
    if (hasOptionText (raw, "--wait-pid=") && services.processRunning)
    {
        const int pid = getOptionIntValue (raw, "--wait-pid");
        for (int waited = 0; pid > 0 && waited < kWaitPidLimitMs && services.processRunning ((unsigned long) pid);
             waited += kWaitPidStepMs)
            services.sleep (kWaitPidStepMs);
    }

    std::vector<std::string> arguments;
    if (hasOptionText (raw, "--launch-main-setting"))
        arguments.push_back ("--launch-main-setting");

    return services.startDetached (services.settingsProgramPath, arguments) ? 0 : 1;
}

int ReportTouchpad (const std::vector<std::string>& args, const LauncherServices& services)
{
    if (args.size() < 2)
        return 0;
    return services.isPrecisionTouchpadEnabled() ? 1 : 0;
}
} // namespace

int RunLauncher (const std::vector<std::string>& args, const std::string& rawCommandLine,
                 const LauncherServices& services)
{
    if (isOptionPresent (args, "--play-video"))
        return PlayVideo (args, services);
    if (isOptionPresent (args, "--dpi"))
        return ReportDpi (args, services);
    if (isOptionPresent (args, "--launch-ui"))
        return LaunchSettingsProgram (rawCommandLine, services);
    if (isOptionPresent (args, "--touchpad-status"))
        return ReportTouchpad (args, services);
    return 0;
}
} // namespace zov::tevvo
