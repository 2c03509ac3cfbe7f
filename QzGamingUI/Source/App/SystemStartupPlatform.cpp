/*
 * Carries out the start-up's platform calls on the real system, mostly by handing each to a sarvik
 * or platform helper, and adds two threads of its own. One worker thread runs the jobs given to
 * OffMessageThread one after another, in the order given, and posts each job's follow-up to the
 * message thread. A second thread, started by OpenLogFile, waits for the data folder to settle and
 * then opens the deferred log file. Posted callbacks hold weak copies of `alive`, so those from
 * After, CheckForUpdate and OffMessageThread do nothing once the platform is gone. The destructor
 * ends the log wait first, then the work thread.
 */
#include "SystemStartupPlatform.h"

#include "Portable/PeerPrograms.h"
#include "SoftwareUpdates.h"

#include <Common/Interface/InterfaceFont.h>
#include <Common/Interface/Language.h>
#include <Common/Logging/Logging.h>
#include <Common/Mouse/DeviceText.h>
#include <Common/Mouse/MouseSettingsDevice.h>
#include <Common/Mouse/MouseWork.h>
#include <Common/Mouse/SarvikMouseManager.h>
#include <Common/Platform/FileTree.h>
#include <Common/Platform/Folders.h>
#include <Common/Platform/NamedEvent.h>
#include <Common/Platform/ProcessTable.h>
#include <Common/Platform/Sessions.h>
#include <Common/Platform/UserLock.h>
#include <Common/Settings/AppJson.h>
#include <Common/Settings/JsonFile.h>
#include <Common/Settings/MouseJson.h>
#include <Common/System/MessageThreadRule.h>
#include <Common/System/Processes.h>
#include <Common/System/ServiceControl.h>
#include <Common/System/ShellHelpers.h>
#include <Common/System/UserFolders.h>
#include <Controls/Prompter.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace zov
{
namespace
{
// The background program's preparation takes the settings lock for at most this long, plus the
// copy of the folder.
constexpr int kFolderPreparationMs = 15000;
// How often the log folder wait looks again; with the 15000 ms bound that comes to about 150 looks
// at most.
constexpr int kFolderLookMs = 100;

// The data folder stays as it is now: its one-time rebuild has been done, or the background
// program that runs has finished preparing it (it rebuilds only at its start). A file opened
// there before a rebuild would be lost with the replaced folder.
bool IsDataFolderSettled()
{
    // Either sign is enough: the migrated flag in app.json, or an event of that name that can be
    // opened.
    return sarvik::AppJson (sarvik::GetUserDataFile ("app.json")).GetAppDataMigrated() ||
           platform::NamedEvent::Open (sarvik::kDataFolderSettledEventName) != nullptr;
}
} // namespace

SystemStartupPlatform::~SystemStartupPlatform()
{
    // The log wait is ended and joined first, so the log file is open before the work thread is
    // stopped.
    StopWaitingForLogFolder();
    // The work under way ends by its own bound (its `then` is dropped); work not begun is dropped.
    {
        // Both are set under one lock: RunStartWork checks startWorkEnds before it takes an item,
        // so no queued job starts after this point.
        std::lock_guard<std::mutex> guard (startWorkLock);
        startWorkEnds = true;
        startWork.clear();
    }
    // Wakes the worker if it is idle in its wait, so that it can see startWorkEnds and return.
    startWorkQueued.notify_one();
    if (serviceWork.joinable())
    {
        ExpectOffMessageThread ("SystemStartupPlatform's start work join");
        serviceWork.join();
    }
}

void SystemStartupPlatform::Log (Level level, const juce::String& text)
{
    switch (level)
    {
        case Level::Info:
            QZ_LOG_INFO ("{}", text.toStdString());
            break;
        case Level::Warning:
            QZ_LOG_WARNING ("{}", text.toStdString());
            break;
        case Level::Error:
            QZ_LOG_ERROR ("{}", text.toStdString());
            break;
    }
}

void SystemStartupPlatform::ErrorLine (const juce::String& text)
{
    // Goes straight to stderr, one line per call, apart from the log file.
    std::fprintf (stderr, "%s\n", text.toRawUTF8());
}

void SystemStartupPlatform::DeleteOldUpdateFolders()
{
    deleteTempDownloadFolders();
}

void SystemStartupPlatform::LoadTranslations()
{
    sarvik::LoadTranslations();
}

void SystemStartupPlatform::CheckForUpdate (std::function<void (bool installerRuns)> ended)
{
    // Its boxes show text: once the font is there.
    sarvik::AfterInterfaceFont (
        [this, living = std::weak_ptr<bool> (alive), ended = std::move (ended)]() mutable
        {
            // The font may arrive after the platform is gone; then Request is not made and `ended`
            // is never called.
            if (living.lock() != nullptr)
                updates.Request (std::move (ended));
        });
}

bool SystemStartupPlatform::UpdateBusy()
{
    return updates.Busy();
}

void SystemStartupPlatform::AbortSoftwareUpdate()
{
    updates.Abort();
}

bool SystemStartupPlatform::IsInConsoleSession()
{
    auto& sessions = platform::GetSessions();
    const auto console = sessions.ActiveConsoleSession();
    // False when there is no active console session; otherwise true only when this process belongs
    // to that session.
    return console != platform::kNoSession &&
           sessions.SessionOfProcess (static_cast<platform::ProcessId> (getpid())) == console;
}

void SystemStartupPlatform::DebugOutput (const juce::String& text)
{
    zov::DebugOutput (text.toStdString());
}

bool SystemStartupPlatform::GetAutoStartApSwitch()
{
    return sarvik::GetAppJson().GetAutoStartApSwitch();
}

bool SystemStartupPlatform::SetServiceAutoStart (bool autoStart)
{
    return sarvik::SetServiceAutoStart (autoStart);
}

// When the call yields no value, the path is an empty string.
juce::String SystemStartupPlatform::CurrentMousePath()
{
    // The manager's start (when it has not started yet) lists the mice present: on the device
    // worker, as all device work.
    return MouseWork::GetInstance()
        .Call<juce::String> (0, [] { return SarvikMouseManager::GetInstance()->GetFirstMouseInfo().devicePath; })
        .value_or (juce::String());
}

void SystemStartupPlatform::AskYesNo (const juce::String& title, const juce::String& text,
                                      std::function<void (bool)> answered)
{
    // The program's own box, as every other question of the program (no window exists yet), once
    // the font is there.
    sarvik::AfterInterfaceFont ([title, text, answered = std::move (answered)]() mutable
                                { Prompter::ShowConfirmBox (nullptr, title, text, std::move (answered)); });
}

void SystemStartupPlatform::ResetMouseToFactory (const juce::String& devicePath, std::function<void()> finished)
{
    // Whichever comes first, the reset's end or the timer, goes on; the other finds nothing.
    auto pending = std::make_shared<std::function<void()>> (std::move (finished));
    // `pending` is shared by both paths. std::exchange empties it, so only the first caller runs
    // `finished`. For example, a reset done after 1 s runs it, and the timer at 3000 ms then finds
    // nullptr.
    auto finish = [pending]
    {
        if (auto next = std::exchange (*pending, nullptr))
            next();
    };
    auto& work = MouseWork::GetInstance();
    const bool queued = work.Post (
        [&work, devicePath, finish]
        {
            if (!sarvik::ResetToFactory (devicePath))
                QZ_LOG_WARNING ("The factory reset of the mouse failed");
            // A failed reset is logged only; `finished` still runs.
            work.PostResult (finish);
        });
    // When the work cannot be posted, `finished` runs at once and no timer is set.
    if (!queued)
        return finish();
    juce::Timer::callAfterDelay (kResetWaitMs, finish);
}

namespace
{
// Logs a failure to both the log and stderr, naming the path that failed and the errno text.
bool RemoveFolder (const std::string& path, const platform::RemoveTreeOptions& options = {})
{
    const auto result = platform::RemoveTree (path, options);
    if (!result.removed)
    {
        const auto text = "Could not remove " + result.failedPath + " (" + std::strerror (result.error) + ")";
        QZ_LOG_ERROR ("{}", text);
        std::fprintf (stderr, "WvGamingUI: %s\n", text.c_str());
    }
    return result.removed;
}
} // namespace

bool SystemStartupPlatform::RemoveDataFolders (const std::vector<platform::UserAccount>& accounts,
                                               std::uint32_t callerUid)
{
    bool removed = true;
    for (const auto& account : accounts)
    {
        // Only a root caller (uid 0) goes on, and root's own account is skipped.
        if (callerUid != 0 || account.uid == callerUid)
            continue;
        for (const auto& folder : sarvik::ListAllUsersDataFolders ({account}))
        {
            const auto path = folder.getFullPathName().toStdString();
            // A link anywhere on the way could lead root into another account's files.
            std::error_code ec;
            // canonical resolves every link on the path. A path that differs from its canonical
            // form, or cannot be resolved (for example, because it does not exist), is skipped and
            // does not count as a failure.
            const auto real = std::filesystem::canonical (path, ec);
            if (ec || real.string() != path)
                continue;
            platform::RemoveTreeOptions options;
            options.owner = account.uid;
            // RemoveFolder comes first in the `&&`, so every folder is still tried after an
            // earlier failure.
            removed = RemoveFolder (path, options) && removed;
        }
    }
    return removed;
}

bool SystemStartupPlatform::RemoveOwnDataFolders()
{
    bool removed = true;
    const auto product = sarvik::GetAppDataProductFolder().getFullPathName().toStdString();
    // An empty product path is skipped and counts as removed.
    if (!product.empty())
        removed = RemoveFolder (product);
    if (const auto state = platform::OwnStateFolder())
        removed = RemoveFolder (platform::JoinPath (*state, "Sarvik")) && removed;
    return removed;
}

bool SystemStartupPlatform::RemoveAllUsersDataFolders()
{
    // Both removals run whatever the other's outcome; the result is false when either fails.
    const bool own = RemoveOwnDataFolders();
    return RemoveDataFolders (platform::ListLocalUsers(), static_cast<std::uint32_t> (geteuid())) && own;
}

void SystemStartupPlatform::RemoveOwnVendorFolderAndPins()
{
    const auto vendor = sarvik::GetAppDataVendorFolder();
    // Removed only when it is a file or an empty directory, so anything still kept in the vendor
    // folder stays.
    if (vendor.getFullPathName().isNotEmpty() && vendor.exists() &&
        (vendor.existsAsFile() || vendor.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*") == 0))
        vendor.existsAsFile() ? vendor.deleteFile() : vendor.deleteRecursively (false);

    const auto pins = sarvik::GetTaskbarPinFolder();
    if (pins.getFullPathName().isEmpty())
        return;
    // Both display names of the pin are checked, and each existing link is unpinned.
    for (const juce::String& name :
         {juce::String ("SARVIK Wireless Mouse K5"),
          juce::String (juce::CharPointer_UTF8 ("SARVIK \xe6\x97\xa0\xe7\xba\xbf\xe9\xbc\xa0\xe6\xa0\x87 K5"))})
    {
        const auto link = pins.getChildFile (name + ".lnk");
        if (link.existsAsFile())
            sarvik::UnpinFromTaskbar (link.getFullPathName());
    }
}

bool SystemStartupPlatform::IsProgramRunning (const char* exeName)
{
    return sarvik::IsProgramRunningInSession (exeName, sarvik::GetActiveConsoleSessionId());
}

bool SystemStartupPlatform::RequestBgServiceLaunch()
{
    return sarvik::RequestBgServiceLaunch();
}

bool SystemStartupPlatform::PrepareDataFolder()
{
    ExpectOffMessageThread (__func__);
    // An empty path means the data folder cannot be located; nothing is created.
    const auto folder = sarvik::GetUserDataSubFolder ("Q");
    if (folder.getFullPathName().isEmpty())
        return false;
    // Not while the background program rebuilds the folder (it holds this lock meanwhile).
    platform::UserLock lock (sarvik::kMouseJsonLockName);
    // The rest of the body holds the lock, waiting up to kFolderPreparationMs to get it.
    platform::ScopedUserLock locked (lock, kFolderPreparationMs);
    if (!folder.exists())
    {
        // The parent is made first, so the protected folder can be created inside it.
        folder.getParentDirectory().createDirectory();
        sarvik::CreateProtectedDirectory (folder.getFullPathName());
    }
    // False when the folder could not be made, or when the path is not a directory.
    if (!folder.isDirectory())
        return false;
    // Each missing settings file is seeded from its default in the program folder; existing files
    // are left as they are.
    for (const auto& [name, source] : {std::pair{"app.json", "default_app.json"}, {"mouse.json", "default_mouse.json"}})
    {
        const auto target = folder.getChildFile (name);
        if (!target.existsAsFile())
            sarvik::SeedSettingsFile (target, sarvik::GetProgramFolderFile (source));
    }
    return true;
}

void SystemStartupPlatform::InitLogging()
{
    const auto file = sarvik::GetUserDataFile ("WvGamingUI.log");
    // Remembered so that OpenLogFile knows whether the log file still has to be opened.
    logFileWaits = !IsDataFolderSettled();
    if (logFileWaits)
        zov::InitLoggingDeferred (file, "WvGamingUI");
    else
        zov::InitLogging (file, "WvGamingUI");
}

void SystemStartupPlatform::OpenLogFile()
{
    // Does its work only once after a deferred InitLogging: the flag is cleared before anything
    // else.
    if (!logFileWaits)
        return;
    logFileWaits = false;
    if (IsDataFolderSettled())
    {
        zov::OpenDeferredLogFile();
        return;
    }
    // The background program is starting and will rebuild the folder: the window does not wait
    // for that. The lines are kept meanwhile; a background program that is not running will not
    // rebuild now, and one that does not finish is not waited for beyond the bound.
    logFolderWaiter = std::thread (
        [this]
        {
            zov::SetThreadName ("Log folder wait");
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (kFolderPreparationMs);
            std::unique_lock<std::mutex> lock (logFolderMutex);
            // The checks run with the mutex released because they read files and list processes.
            // The loop ends when the folder settles, when the background program is not running,
            // at the deadline, or when StopWaitingForLogFolder is called.
            while (!stopWaitingForLogFolder && std::chrono::steady_clock::now() < deadline)
            {
                lock.unlock();
                const bool settled = IsDataFolderSettled() || !IsProgramRunning (StartupSequence::kBackgroundProgram);
                lock.lock();
                if (settled)
                    break;
                // The predicate makes the wait return at once when a stop is requested, instead of
                // after the full 100 ms.
                logFolderChanged.wait_for (lock, std::chrono::milliseconds (kFolderLookMs),
                                           [this] { return stopWaitingForLogFolder; });
            }
            lock.unlock();
            // Runs on every way out of the loop, so the log file is open once the thread ends.
            zov::OpenDeferredLogFile();
        });
}

void SystemStartupPlatform::StopWaitingForLogFolder()
{
    {
        std::lock_guard<std::mutex> lock (logFolderMutex);
        // Set under the mutex, so the waiter cannot miss it between its check and its wait.
        stopWaitingForLogFolder = true;
    }
    logFolderChanged.notify_all();
    if (logFolderWaiter.joinable())
    {
        ExpectOffMessageThread ("the log folder wait's join");
        logFolderWaiter.join(); // it opens the log file as it ends: no kept line is lost
    }
}

bool SystemStartupPlatform::IsFirstRun()
{
    return sarvik::IsFirstRun (sarvik::GetUserDataFile ("ui_firsttime"));
}

void SystemStartupPlatform::ShowAgreement (std::function<void (bool)> answered)
{
    // Without the hook, the answer is false and is given at once, on the calling thread.
    if (showAgreement)
        showAgreement (std::move (answered));
    else
        answered (false);
}

void SystemStartupPlatform::MarkFirstRunDone()
{
    sarvik::MarkFirstRunDone (sarvik::GetUserDataFile ("ui_firsttime"));
}

bool SystemStartupPlatform::IsServiceInstalled()
{
    return sarvik::IsServiceInstalled();
}

bool SystemStartupPlatform::IsServiceRunning()
{
    return sarvik::IsServiceRunning();
}

bool SystemStartupPlatform::StartProgramService()
{
    return sarvik::StartProgramService();
}

bool SystemStartupPlatform::IsServiceRunningAfterWait()
{
    return sarvik::IsServiceRunningAfterWait();
}

juce::File SystemStartupPlatform::TrayFile() const
{
    return sarvik::GetProgramFolderFile (platform::ExeName ("WvGamingTray"));
}

bool SystemStartupPlatform::TrayFileExists()
{
    const auto tray = TrayFile();
    // An empty path counts as absent.
    return tray.getFullPathName().isNotEmpty() && tray.existsAsFile();
}

bool SystemStartupPlatform::StartTray()
{
    return StartTrayProgram (TrayFile().getFullPathName().toStdString());
}

void SystemStartupPlatform::OffMessageThread (std::function<void()> work, std::function<void()> then)
{
    // `then` is posted to the message thread after `work` returns, and it is dropped there if the
    // platform no longer lives.
    auto post = [living = std::weak_ptr<bool> (alive), then = std::move (then)]
    {
        juce::MessageManager::callAsync (
            [living, then]
            {
                if (living.lock() != nullptr)
                    then();
            });
    };
    std::lock_guard<std::mutex> guard (startWorkLock);
    // The thread starts with the first job and is then kept for every later one.
    if (!serviceWork.joinable())
    {
        try
        {
            serviceWork = std::thread ([this] { RunStartWork(); });
        }
        catch (const std::system_error& e)
        {
            // Without the thread this job is dropped, `then` never runs, and the application is
            // asked to quit.
            QZ_LOG_ERROR ("No thread for the start's service commands ({}): the start ends", e.what());
            juce::MessageManager::callAsync ([] { juce::JUCEApplicationBase::quit(); });
            return;
        }
    }
    startWork.push_back (
        [work = std::move (work), post]
        {
            work();
            post();
        });
    startWorkQueued.notify_one();
}

// Runs jobs first in, first out. The lock is released during each job, so new work can be queued
// meanwhile.
void SystemStartupPlatform::RunStartWork()
{
    zov::SetThreadName ("Start-up service");
    std::unique_lock<std::mutex> guard (startWorkLock);
    for (;;)
    {
        startWorkQueued.wait (guard, [this] { return startWorkEnds || !startWork.empty(); });
        // Returns as soon as the end is set, even with items left in the queue.
        if (startWorkEnds)
            return;
        auto next = std::move (startWork.front());
        startWork.pop_front();
        guard.unlock();
        next();
        guard.lock();
    }
}

void SystemStartupPlatform::After (int milliseconds, std::function<void()> then)
{
    juce::Timer::callAfterDelay (milliseconds,
                                 [living = std::weak_ptr<bool> (alive), then = std::move (then)]
                                 {
                                     // The timer may fire after the platform is gone; then `then`
                                     // is skipped.
                                     if (living.lock() != nullptr)
                                         then();
                                 });
}
} // namespace zov
