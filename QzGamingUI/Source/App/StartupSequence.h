#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace zov
{
// The options of the settings program's command line: each is present when its text occurs
// anywhere in the line (case respected).
struct StartupOptions
{
    bool doOta = false, launchMainSetting = false, beginUpdate = false, endUpdate = false, fwDefault = false,
         uninstall = false, close = false;

    static StartupOptions Parse (const juce::String& commandLine);
};

// Everything the start-up touches outside itself, so the sequence runs the same against the
// system and against a test's fakes.
class StartupPlatform
{
public:
    virtual ~StartupPlatform() = default;

    enum class Level
    {
        Info,
        Warning,
        Error
    };
    virtual void Log (Level level, const juce::String& text) = 0;
    // Only before logging is set up, and for the cases that must be seen without a log.
    virtual void ErrorLine (const juce::String& text) = 0;

    virtual void DeleteOldUpdateFolders() = 0;
    virtual void LoadTranslations() = 0;
    // The software update, one at a time: asked for while one runs, it waits for that one. Returns
    // at once; `ended` runs on the message thread when this request's update has ended (true when
    // its installer runs).
    virtual void CheckForUpdate (std::function<void (bool installerRuns)> ended) = 0;
    // A software update runs or waits.
    virtual bool UpdateBusy() = 0;
    virtual bool IsInConsoleSession() = 0;
    virtual void DebugOutput (const juce::String& text) = 0;
    virtual bool GetAutoStartApSwitch() = 0;
    virtual bool SetServiceAutoStart (bool autoStart) = 0;

    // The path of the mouse present (empty: none); off the message thread.
    virtual juce::String CurrentMousePath() = 0;
    // Asks and returns; the answer (true for yes) comes later, on the message thread.
    virtual void AskYesNo (const juce::String& title, const juce::String& text,
                           std::function<void (bool)> answered) = 0;
    // Starts the factory reset off the message thread and returns; finished comes later on the
    // message thread, once, when the reset ended or after at most 3 s, whichever is first (a
    // reset still running then goes on, ordered with the other device work).
    virtual void ResetMouseToFactory (const juce::String& devicePath, std::function<void()> finished) = 0;

    // False when something that was to go could not be removed (each is logged).
    virtual bool RemoveAllUsersDataFolders() = 0;
    virtual void RemoveOwnVendorFolderAndPins() = 0;

    virtual bool IsProgramRunning (const char* exeName) = 0; // in the console session
    virtual bool RequestBgServiceLaunch() = 0;

    // Makes the per-user data folder Q ready before logging starts (created when missing, app.json
    // and mouse.json copied from their defaults when absent); false when there is no data folder to
    // prepare (no user, no path). Off the message thread: it waits for the settings lock.
    virtual bool PrepareDataFolder() = 0;
    // Logging starts here; the log file itself may wait for OpenLogFile (lines are kept).
    virtual void InitLogging() = 0;
    // Called once the start has set the chain going and decided: the background program rebuilds
    // the data folder once at its start, so the log file opens in the folder that stays.
    virtual void OpenLogFile() = 0;

    virtual bool IsFirstRun() = 0;
    // Shows the agreement and returns; true comes later when the user agreed.
    virtual void ShowAgreement (std::function<void (bool agreed)> answered) = 0;
    virtual void MarkFirstRunDone() = 0;

    virtual bool IsServiceInstalled() = 0;
    virtual bool IsServiceRunning() = 0;
    virtual bool StartProgramService() = 0;
    virtual bool IsServiceRunningAfterWait() = 0;

    virtual bool TrayFileExists() = 0;
    virtual bool StartTray() = 0;

    // Calls `then` on the message thread once the time has passed, without holding it meanwhile.
    virtual void After (int milliseconds, std::function<void()> then) = 0;
    // Runs `work` on a thread of its own, then `then` on the message thread, and returns at once:
    // the data folder's preparation (the settings lock), the service's commands (its socket, the
    // user's service manager) and the first look for the mouse may each wait seconds.
    virtual void OffMessageThread (std::function<void()> work, std::function<void()> then) = 0;
};

// The settings program's start, from its command line to the decision to show the window or
// to quit. It never waits: each step that takes time (a question, the factory reset, the
// agreement, the data folder's preparation, the service's commands, the pauses for the
// background program and the tray) hands the rest of the start to a callback.
class StartupSequence
{
public:
    explicit StartupSequence (StartupPlatform& platform);

    enum class Outcome
    {
        Quit,
        ShowWindow
    };
    // Runs the start and hands its outcome to `finished`: at once, or once the user has answered
    // a question of the start (the factory reset's, the agreement). The sequence outlives it.
    void Run (const StartupOptions& options, std::function<void (Outcome)> finished);

    // The options a running instance acts on when a second start forwards its line, in the order
    // of a first start: the factory-reset question (answered first), the clean-up, the end; or the
    // software update. `done` gets true when the program is to quit: at once, once the question is
    // answered, or once the update it asked for has ended and no other waits.
    void HandleForwarded (const StartupOptions& options, std::function<void (bool quit)> done);

    // The program's exit status after Run: non-zero when a clean-up it was asked for failed.
    int ExitStatus() const { return exitStatus; }

    static constexpr const char* kBackgroundProgram = "WvBgService.exe";
    static constexpr const char* kTrayProgram = "WvGamingTray.exe";

private:
    // Asks the factory-reset question when a mouse is present (the reset runs on yes), then
    // calls `then`: at once without a mouse, else once the question is answered.
    void AskFactoryReset (std::function<void()> then);
    void AskFactoryResetOf (const juce::String& devicePath, std::function<void()> then);
    // After the factory-reset question: the clean-ups, the background program and the chain.
    void RunAfterQuestion (const StartupOptions& options, std::function<void (Outcome)> finished);
    void RunChain (std::function<void (Outcome)> finished);
    // After the agreement: the service (started off the message thread when it is not running),
    // then ContinueChain.
    void RunChainAfterAgreement (std::function<void (Outcome)> finished);
    // The background program and the tray.
    void ContinueChain (bool serviceWasRunning, std::function<void (Outcome)> finished);
    // Asks the service for the background program (off the message thread), then pauses 500 ms
    // before `then`.
    void AskForBackgroundProgram (std::function<void()> then);
    // Looks for the tray: now, then every 100 ms up to the 50th look after the first.
    void LookForTray (int look, std::function<void (Outcome)> finished);

    StartupPlatform& platform;
    int exitStatus = 0;
};
} // namespace zov
