#include "SystemStartupPlatform.h"

#include "CheckForUpdate.h"
#include "Portable/PeerPrograms.h"

#include "Common/Mouse/DeviceText.h"
#include "Common/Mouse/MouseDataCache.h"
#include "Common/Platform/FileTree.h"
#include "Common/Platform/Folders.h"
#include "Common/Platform/ProcessTable.h"
#include "Common/Platform/Sessions.h"
#include "Common/Platform/UserLock.h"
#include "Common/Sarvik/AppJson.h"
#include "Common/Sarvik/InterfaceFont.h"
#include "Common/Sarvik/Language.h"
#include "Common/Sarvik/Processes.h"
#include "Common/Sarvik/ServiceControl.h"
#include "Common/Sarvik/ShellHelpers.h"
#include "Common/Sarvik/UserFolders.h"
#include "Common/Sarvik/mouse_json.h"
#include "Common/logging/Logging.h"
#include "Controls/Prompter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace zov
{
namespace
{
// The background program's preparation takes the settings lock for at most this long, plus the
// copy of the folder.
constexpr int kFolderPreparationMs = 15000;

// The background program's one-time rebuild of the data folder has been done (it replaces the
// folder, so a file held open there before is lost with the old one).
bool IsDataFolderPrepared()
{
    return sarvik::AppJson (sarvik::GetUserDataFile ("app.json")).GetAppDataMigrated();
}
} // namespace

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

bool SystemStartupPlatform::CheckForUpdate()
{
    sarvik::WaitForInterfaceFont();
    return checkForUpdate();
}

bool SystemStartupPlatform::IsInConsoleSession()
{
    auto& sessions = platform::GetSessions();
    const auto console = sessions.ActiveConsoleSession();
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

juce::String SystemStartupPlatform::CurrentMousePath()
{
    return MouseDataCache::GetInstance()->GetMouseInfo().devicePath;
}

bool SystemStartupPlatform::AskYesNo (const juce::String& title, const juce::String& text)
{
    // The program's own box, as every other question of the program (no window exists yet).
    sarvik::WaitForInterfaceFont();
    return Prompter::ShowConfirmBox (nullptr, title, text);
}

void SystemStartupPlatform::ResetMouseToFactory (const juce::String& devicePath)
{
    const auto path = ToDeviceText (devicePath);
    QzMouV1_ResetToManufactureSetting (path.c_str(), nullptr);
}

void SystemStartupPlatform::RemoveDataFolders (const std::vector<platform::UserAccount>& accounts,
                                               std::uint32_t callerUid)
{
    for (const auto& account : accounts)
    {
        if (callerUid != 0 && account.uid != callerUid)
            continue;
        for (const auto& folder : sarvik::ListAllUsersDataFolders ({account}))
        {
            const auto path = folder.getFullPathName().toStdString();
            if (callerUid == 0)
            {
                // A link anywhere on the way could lead root into another account's files.
                std::error_code ec;
                const auto real = std::filesystem::canonical (path, ec);
                if (ec || real.string() != path)
                    continue;
            }
            platform::RemoveTreeOptions options;
            if (callerUid == 0)
                options.owner = account.uid;
            const auto result = platform::RemoveTree (path, options);
            if (!result.removed)
                QZ_LOG_WARNING ("Could not remove {} ({})", result.failedPath, result.error);
        }
    }
}

void SystemStartupPlatform::RemoveAllUsersDataFolders()
{
    RemoveDataFolders (platform::ListLocalUsers(), static_cast<std::uint32_t> (geteuid()));
}

void SystemStartupPlatform::RemoveOwnVendorFolderAndPins()
{
    const auto vendor = sarvik::GetAppDataVendorFolder();
    if (vendor.getFullPathName().isNotEmpty() && vendor.exists() &&
        (vendor.existsAsFile() || vendor.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*") == 0))
        vendor.existsAsFile() ? vendor.deleteFile() : vendor.deleteRecursively (false);

    const auto pins = sarvik::GetTaskbarPinFolder();
    if (pins.getFullPathName().isEmpty())
        return;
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
    const auto folder = sarvik::GetUserDataSubFolder ("Q");
    if (folder.getFullPathName().isEmpty())
        return false;
    // Not while the background program rebuilds the folder (it holds this lock meanwhile).
    platform::UserLock lock (sarvik::kMouseJsonLockName);
    platform::ScopedUserLock locked (lock, kFolderPreparationMs);
    if (!folder.exists())
    {
        folder.getParentDirectory().createDirectory();
        sarvik::CreateProtectedDirectory (folder.getFullPathName());
    }
    if (!folder.isDirectory())
        return false;
    for (const auto& [name, source] : {std::pair{"app.json", "default_app.json"}, {"mouse.json", "default_mouse.json"}})
    {
        const auto target = folder.getChildFile (name);
        if (!target.existsAsFile())
            sarvik::GetProgramFolderFile (source).copyFileTo (target);
    }
    return true;
}

void SystemStartupPlatform::InitLogging()
{
    const auto file = sarvik::GetUserDataFile ("WvGamingUI.log");
    logFileWaits = !IsDataFolderPrepared();
    if (logFileWaits)
        zov::InitLoggingDeferred (file, "WvGamingUI");
    else
        zov::InitLogging (file, "WvGamingUI");
}

void SystemStartupPlatform::OpenLogFile()
{
    if (!logFileWaits)
        return;
    logFileWaits = false;
    // The rebuild runs at the background program's start; a program that is not running will
    // not rebuild now (a failed rebuild leaves the flag false: the wait is bounded).
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) kFolderPreparationMs;
    while (!IsDataFolderPrepared() && IsProgramRunning (StartupSequence::kBackgroundProgram) &&
           juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (50);
    zov::OpenDeferredLogFile();
}

bool SystemStartupPlatform::IsFirstRun()
{
    return sarvik::IsFirstRun (sarvik::GetUserDataFile ("ui_firsttime"));
}

bool SystemStartupPlatform::ShowAgreement()
{
    sarvik::WaitForInterfaceFont();
    return showAgreement ? showAgreement() : false;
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
    return tray.getFullPathName().isNotEmpty() && tray.existsAsFile();
}

bool SystemStartupPlatform::StartTray()
{
    return StartTrayProgram (TrayFile().getFullPathName().toStdString());
}

void SystemStartupPlatform::Sleep (int milliseconds)
{
    juce::Thread::sleep (milliseconds);
}
} // namespace zov
