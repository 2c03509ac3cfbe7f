#pragma once

#include "SoftwareUpdates.h"
#include "StartupSequence.h"

#include <Common/Platform/Types.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zov
{
// The start-up's calls to the real system: files, service, processes, mouse and boxes.
class SystemStartupPlatform : public StartupPlatform
{
public:
    ~SystemStartupPlatform() override;

    // How long the uninstall waits for the mouse's factory reset before it goes on.
    static constexpr int kResetWaitMs = 3000;

    // Ends the wait for the data folder (when one runs); the log file is open afterwards.
    void StopWaitingForLogFolder();
    // Ends a software update that runs (its download cancelled, its folder removed) and drops
    // those held; none of them ends (program end).
    void AbortSoftwareUpdate();

    // Shows the agreement dialog (GUI) and returns; true goes to `answered` when the user agreed.
    std::function<void (std::function<void (bool)> answered)> showAgreement;

    void Log (Level level, const juce::String& text) override;
    void ErrorLine (const juce::String& text) override;
    void DeleteOldUpdateFolders() override;
    void LoadTranslations() override;
    void CheckForUpdate (std::function<void (bool installerRuns)> ended) override;
    bool UpdateBusy() override;
    bool IsInConsoleSession() override;
    void DebugOutput (const juce::String& text) override;
    bool GetAutoStartApSwitch() override;
    bool SetServiceAutoStart (bool autoStart) override;
    juce::String CurrentMousePath() override;
    void AskYesNo (const juce::String& title, const juce::String& text, std::function<void (bool)> answered) override;
    void ResetMouseToFactory (const juce::String& devicePath, std::function<void()> finished) override;
    bool RemoveAllUsersDataFolders() override;
    void RemoveOwnVendorFolderAndPins() override;
    bool IsProgramRunning (const char* exeName) override;
    bool RequestBgServiceLaunch() override;
    bool PrepareDataFolder() override;
    void InitLogging() override;
    void OpenLogFile() override;
    bool IsFirstRun() override;
    void ShowAgreement (std::function<void (bool)> answered) override;
    void MarkFirstRunDone() override;
    bool IsServiceInstalled() override;
    bool IsServiceRunning() override;
    bool StartProgramService() override;
    bool IsServiceRunningAfterWait() override;
    bool TrayFileExists() override;
    bool StartTray() override;
    void After (int milliseconds, std::function<void()> then) override;
    void OffMessageThread (std::function<void()> work, std::function<void()> then) override;

    // Removes each other account's product folder (run as root; the caller's own are
    // RemoveOwnDataFolders'). A folder is removed only when no link leads to it and its account
    // owns it. False when one could not be removed.
    static bool RemoveDataFolders (const std::vector<platform::UserAccount>& accounts, std::uint32_t callerUid);
    // The caller's own folders where the programs keep them: the product folder of the
    // configuration folder ($XDG_CONFIG_HOME) and the service's log folder of the state folder
    // ($XDG_STATE_HOME). False when one could not be removed.
    static bool RemoveOwnDataFolders();

private:
    juce::File TrayFile() const;

    SoftwareUpdates updates;

    bool logFileWaits = false; // InitLogging found the data folder not yet settled
    // Opens the log file once the data folder is settled, off the message thread.
    std::thread logFolderWaiter;
    std::mutex logFolderMutex;
    std::condition_variable logFolderChanged;
    bool stopWaitingForLogFolder = false;

    // The start's work off the message thread (OffMessageThread), one at a time on one thread,
    // which is ended and joined only with this platform (after the message loop).
    void RunStartWork();
    std::thread serviceWork;
    std::mutex startWorkLock;
    std::condition_variable startWorkQueued;
    std::deque<std::function<void()>> startWork;
    bool startWorkEnds = false;

    // What After has pending runs only while this platform lives.
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};
} // namespace zov
