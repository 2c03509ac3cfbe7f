#include "StartupSequence.h"

#include <memory>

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
    auto rest = [this, options, finished = std::move (finished)]
    {
        if (options.fwDefault)
            return AskFactoryReset ([this, options, finished] { RunAfterQuestion (options, finished); });
        RunAfterQuestion (options, finished);
    };
    if (options.endUpdate)
    {
        platform.DebugOutput ("--endUpdate\n");
        if (platform.GetAutoStartApSwitch())
            return platform.OffMessageThread ([&p = platform] { p.SetServiceAutoStart (true); }, std::move (rest));
    }
    rest();
}

void StartupSequence::AskFactoryReset (std::function<void()> then)
{
    // Looked for off the message thread: the first look lists the mice present, each up to the
    // reply time-out.
    auto found = std::make_shared<juce::String>();
    platform.OffMessageThread ([&p = platform, found] { *found = p.CurrentMousePath(); },
                               [this, found, then = std::move (then)] { AskFactoryResetOf (*found, then); });
}

void StartupSequence::AskFactoryResetOf (const juce::String& path, std::function<void()> then)
{
    if (path.isEmpty())
        return then();
    platform.LoadTranslations();
    platform.AskYesNo (TRANS ("Uninstalling SARVIK Wireless Mouse K5"), TRANS ("Restore settings to factory defaults?"),
                       [this, path, then = std::move (then)] (bool yes)
                       {
                           if (!yes)
                               return then();
                           // The rest follows once the reset ended or its wait ran out.
                           platform.ResetMouseToFactory (path, then);
                       });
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

    auto rest = [this, finished = std::move (finished)]
    {
        // Off the message thread: the preparation waits for the settings lock, which the
        // background program holds for seconds while it rebuilds the folder.
        auto prepared = std::make_shared<bool> (false);
        platform.OffMessageThread ([&p = platform, prepared] { *prepared = p.PrepareDataFolder(); },
                                   [this, prepared, finished]
                                   {
                                       if (!*prepared)
                                       {
                                           platform.ErrorLine ("WvGamingUI: the per-user data folder is not available.");
                                           return finished (Outcome::Quit);
                                       }
                                       platform.InitLogging();
                                       RunChain (
                                           [this, finished] (Outcome outcome)
                                           {
                                               platform.OpenLogFile();
                                               finished (outcome);
                                           });
                                   });
    };
    if (platform.IsProgramRunning (kBackgroundProgram))
        return rest();
    AskForBackgroundProgram (std::move (rest));
}

void StartupSequence::RunChain (std::function<void (Outcome)> finished)
{
    platform.LoadTranslations();

    if (!platform.IsFirstRun())
        return RunChainAfterAgreement (std::move (finished));
    platform.ShowAgreement (
        [this, finished = std::move (finished)] (bool agreed)
        {
            if (!agreed)
                return finished (Outcome::Quit);
            platform.MarkFirstRunDone();
            RunChainAfterAgreement (finished);
        });
}

void StartupSequence::RunChainAfterAgreement (std::function<void (Outcome)> finished)
{
    if (!platform.IsServiceInstalled())
    {
        platform.Log (Level::Error, "Application close due to WvService.exe is not installed.");
        return finished (Outcome::Quit);
    }
    // Asked, and started when stopped, off the message thread (the work uses the platform alone,
    // which outlives it); Log is safe from any thread.
    auto wasRunning = std::make_shared<bool> (true);
    platform.OffMessageThread (
        [&p = platform, wasRunning]
        {
            *wasRunning = p.IsServiceRunning();
            if (*wasRunning)
                return;
            p.Log (Level::Warning, "The WvService is not running now, start the service.");
            if (!p.SetServiceAutoStart (true))
                p.Log (Level::Error, "The service is not running correctly!");
            p.StartProgramService();
            p.IsServiceRunningAfterWait();
            if (!p.GetAutoStartApSwitch())
                p.SetServiceAutoStart (false);
        },
        [this, wasRunning, finished = std::move (finished)] { ContinueChain (*wasRunning, finished); });
}

void StartupSequence::ContinueChain (bool serviceWasRunning, std::function<void (Outcome)> finished)
{
    auto tray = [this, serviceWasRunning, finished = std::move (finished)]
    {
        // Each look at the process table costs the start a few milliseconds: a tray once seen is
        // not looked for again.
        if (serviceWasRunning && platform.IsProgramRunning (kTrayProgram))
            return finished (Outcome::ShowWindow);
        if (serviceWasRunning)
        {
            platform.Log (Level::Info, "WvGamingTray.exe is not running, launch it");
            if (platform.TrayFileExists() && !platform.StartTray())
                platform.Log (Level::Error, "Launch WvGamingTray.exe failed");
        }
        LookForTray (0, finished);
    };
    if (platform.IsProgramRunning (kBackgroundProgram))
        return tray();
    platform.Log (Level::Info, "WvBgService is not running, restart!");
    AskForBackgroundProgram (std::move (tray));
}

void StartupSequence::AskForBackgroundProgram (std::function<void()> then)
{
    platform.OffMessageThread ([&p = platform] { p.RequestBgServiceLaunch(); },
                               [this, then = std::move (then)] { platform.After (500, then); });
}

void StartupSequence::LookForTray (int look, std::function<void (Outcome)> finished)
{
    if (platform.IsProgramRunning (kTrayProgram))
        return finished (Outcome::ShowWindow);
    if (look >= 50)
    {
        platform.Log (Level::Warning, "Tray is not running exit..");
        return finished (Outcome::Quit);
    }
    platform.After (100, [this, look, finished = std::move (finished)] { LookForTray (look + 1, finished); });
}

void StartupSequence::HandleForwarded (const StartupOptions& options, std::function<void (bool quit)> done)
{
    // The update, then the end, whether or not an installer started (it is started only once its
    // package's digest matched); an update asked for meanwhile runs first.
    if (options.doOta)
    {
        // The program ends after the last update asked for (a later one is held meanwhile).
        platform.CheckForUpdate ([this, done = std::move (done)] (bool) { done (!platform.UpdateBusy()); });
        return;
    }
    auto rest = [this, options, done = std::move (done)]
    {
        if (options.uninstall)
        {
            platform.RemoveAllUsersDataFolders();
            platform.RemoveOwnVendorFolderAndPins();
        }
        done (options.close);
    };
    if (options.fwDefault)
        return AskFactoryReset (std::move (rest));
    rest();
}
} // namespace zov
