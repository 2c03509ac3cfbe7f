#include "StartupSequence.h"

namespace zov
{
using Level = StartupPlatform::Level;

StartupOptions StartupOptions::Parse (const juce::String& commandLine)
{
    StartupOptions o;
    o.doOta = commandLine.contains ("--do-ota");
    o.launchMainSetting = commandLine.contains ("--launch-main-setting");
    o.beginUpdate = commandLine.contains ("--beginUpdate");
    o.endUpdate = commandLine.contains ("--endUpdate");
    o.fwDefault = commandLine.contains ("--fw-default");
    o.uninstall = commandLine.contains ("--uninstall");
    o.close = commandLine.contains ("--close");
    return o;
}

StartupSequence::StartupSequence (StartupPlatform& p)
    : platform (p)
{
}

void StartupSequence::Run (const StartupOptions& options, std::function<void (Outcome)> finished)
{
    platform.DeleteOldUpdateFolders();
    if (options.doOta)
    {
        platform.LoadTranslations();
        platform.CheckForUpdate ([finished = std::move (finished)] (bool) { finished (Outcome::Quit); });
        return;
    }
    // Which instance runs was decided by the instance channel before this; here only the
    // session matters.
    if (!platform.IsInConsoleSession())
    {
        platform.ErrorLine ("WvGamingUI: not running in the console session.");
        return finished (Outcome::Quit);
    }
    if (options.endUpdate)
    {
        platform.DebugOutput ("--endUpdate\n");
        if (platform.GetAutoStartApSwitch())
            platform.SetServiceAutoStart (true);
    }
    if (options.fwDefault)
    {
        const auto path = platform.CurrentMousePath();
        if (path.isNotEmpty())
        {
            platform.LoadTranslations();
            platform.AskYesNo (TRANS ("Uninstalling SARVIK Wireless Mouse K5"),
                               TRANS ("Restore settings to factory defaults?"),
                               [this, options, path, finished = std::move (finished)] (bool yes)
                               {
                                   if (!yes)
                                       return RunAfterQuestion (options, finished);
                                   // The clean-ups follow once the reset ended or its wait ran out.
                                   platform.ResetMouseToFactory (path, [this, options, finished]
                                                                 { RunAfterQuestion (options, finished); });
                               });
            return;
        }
    }
    RunAfterQuestion (options, std::move (finished));
}

void StartupSequence::RunAfterQuestion (const StartupOptions& options, std::function<void (Outcome)> finished)
{
    if (options.uninstall)
    {
        if (!platform.RemoveAllUsersDataFolders())
            exitStatus = 1;
        platform.RemoveOwnVendorFolderAndPins();
    }
    if (options.close)
        return finished (Outcome::Quit);

    if (!platform.IsProgramRunning (kBackgroundProgram))
    {
        platform.RequestBgServiceLaunch();
        platform.Sleep (500);
    }
    if (!platform.PrepareDataFolder())
    {
        platform.ErrorLine ("WvGamingUI: the per-user data folder is not available.");
        return finished (Outcome::Quit);
    }
    platform.InitLogging();
    RunChain (
        [this, finished = std::move (finished)] (Outcome outcome)
        {
            platform.OpenLogFile();
            finished (outcome);
        });
}

void StartupSequence::RunChain (std::function<void (Outcome)> finished)
{
    platform.LoadTranslations();

    if (!platform.IsFirstRun())
        return finished (RunChainAfterAgreement());
    platform.ShowAgreement (
        [this, finished = std::move (finished)] (bool agreed)
        {
            if (!agreed)
                return finished (Outcome::Quit);
            platform.MarkFirstRunDone();
            finished (RunChainAfterAgreement());
        });
}

StartupSequence::Outcome StartupSequence::RunChainAfterAgreement()
{
    if (!platform.IsServiceInstalled())
    {
        platform.Log (Level::Error, "Application close due to WvService.exe is not installed.");
        return Outcome::Quit;
    }
    bool serviceWasRunning = platform.IsServiceRunning();
    if (!serviceWasRunning)
    {
        platform.Log (Level::Warning, "The WvService is not running now, start the service.");
        if (!platform.SetServiceAutoStart (true))
            platform.Log (Level::Error, "The service is not running correctly!");
        platform.StartProgramService();
        platform.IsServiceRunningAfterWait();
        if (!platform.GetAutoStartApSwitch())
            platform.SetServiceAutoStart (false);
    }
    if (!platform.IsProgramRunning (kBackgroundProgram))
    {
        platform.Log (Level::Info, "WvBgService is not running, restart!");
        platform.RequestBgServiceLaunch();
        platform.Sleep (500);
    }
    // Each look at the process table costs the start a few milliseconds: a tray once seen is
    // not looked for again. Missing, it is looked for at once and then every 100 ms, 50 times.
    bool trayRunning = serviceWasRunning && platform.IsProgramRunning (kTrayProgram);
    if (serviceWasRunning && !trayRunning)
    {
        platform.Log (Level::Info, "WvGamingTray.exe is not running, launch it");
        if (platform.TrayFileExists() && !platform.StartTray())
            platform.Log (Level::Error, "Launch WvGamingTray.exe failed");
    }
    for (int look = 0; !trayRunning && look <= 50; ++look)
    {
        if (look > 0)
            platform.Sleep (100);
        trayRunning = platform.IsProgramRunning (kTrayProgram);
    }
    if (!trayRunning)
    {
        platform.Log (Level::Warning, "Tray is not running exit..");
        return Outcome::Quit;
    }
    return Outcome::ShowWindow;
}

void StartupSequence::HandleForwarded (const StartupOptions& options, std::function<void()> quit)
{
    // The update, then the end, whether or not an installer started (it is started only once its
    // package's digest matched); an update asked for meanwhile runs first.
    if (options.doOta)
    {
        platform.CheckForUpdate (
            [this, quit = std::move (quit)] (bool)
            {
                if (!platform.UpdateBusy())
                    quit();
            });
        return;
    }
    if (options.uninstall)
        platform.RemoveAllUsersDataFolders();
    if (options.close)
        quit();
}
} // namespace zov
