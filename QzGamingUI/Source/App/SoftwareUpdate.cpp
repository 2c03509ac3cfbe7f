#include "SoftwareUpdate.h"

#include "App/InstallPackageDownloadProgressWindow.h"
#include "Common/Logging/Logging.h"
#include "Common/Platform/Folders.h"
#include "Common/Platform/StartProgram.h"
#include "Common/Settings/Utf8Text.h"
#include "Common/Settings/VerJson.h"
#include "Common/Settings/VersionTriple.h"
#include "Common/System/MessagePump.h"
#include "Controls/CustomAlertWindow.h"

#include <juce_events/juce_events.h>

#include <filesystem>
#include <sys/stat.h>

namespace zov
{
const char* const kUpdateFolderName = "{B846A75F-1044-489A-9B3F-EB4AFBFF4BE1}";
const char* const kFirmwareFolderName = "sarvikmouse";

namespace
{
bool PathTaken (const juce::File& file)
{
    struct stat st
    {
    };
    return ::lstat (file.getFullPathName().toRawUTF8(), &st) == 0;
}

// The program quits once the update has ended, so the box is waited for here: the loop sleeps
// until the next message (the box's clicks and paints come as such) and ends when the box closes
// or the program is asked to quit.
void TellAndWait (const juce::String& title, const juce::String& text)
{
    auto box = std::make_unique<CustomAlertWindow> (title, text, TRANS ("OK"), juce::String(), juce::String(),
                                                    juce::MessageBoxIconType::InfoIcon, nullptr);
    box->setAlwaysOnTop (true);
    auto closed = std::make_shared<bool> (false);
    box->enterModalState (true, juce::ModalCallbackFunction::create ([closed] (int) { *closed = true; }), false);
    DispatchMessagesUntil ([&closed] { return *closed; });
}

bool StartInstaller (const juce::File& program, const std::vector<std::string>& arguments)
{
    // Zips carry no mode bits: the verified file becomes runnable by us alone.
    std::error_code ec;
    std::filesystem::permissions (program.getFullPathName().toStdString(), std::filesystem::perms::owner_all,
                                  std::filesystem::perm_options::replace, ec);
    return !ec && platform::StartProgram (program.getFullPathName().toStdString(), arguments, false);
}
} // namespace

juce::File GetTempFilesFolder()
{
    const auto folder = platform::RuntimeFolder();
    return folder ? juce::File (juce::String (*folder)) : juce::File();
}

juce::File createTempDownloadFolder (const juce::File& root, const juce::String& base)
{
    if (root == juce::File() || !root.isDirectory())
        return {};
    for (int n = 1; n < 1000; ++n)
    {
        const auto folder = root.getChildFile (n == 1 ? base : base + "(" + juce::String (n) + ")");
        if (PathTaken (folder))
            continue;
        if (platform::CreateSecuredDirectory (folder.getFullPathName().toStdString(),
                                              platform::DirectoryAccess::Private))
            return folder;
        if (!PathTaken (folder))
            return {};
        // Taken between the look and the creation: try the next name.
    }
    return {};
}

void deleteTempDownloadFolders (const juce::File& root, const juce::String& base)
{
    if (root == juce::File())
        return;
    for (const auto& entry : juce::RangedDirectoryIterator (root, false, base + "*", juce::File::findDirectories))
        entry.getFile().deleteRecursively (false);
}

std::optional<juce::String> FetchManifestText (const juce::String& address, platform::HttpCancel* cancel,
                                               const char* what)
{
    if (address.isEmpty())
        return std::nullopt;
    std::string body;
    const auto requested = address.toStdString();
    const auto result = platform::HttpGetToMemory (requested, body, platform::HttpLimits::Manifest(), cancel);
    if (!result.Ok())
    {
        QZ_LOG_WARNING ("{} not fetched from {}: {}", what, platform::FailedAddress (result, requested),
                        platform::DescribeHttpResult (result));
        return std::nullopt;
    }
    return sarvik::TextFromUtf8 (body.data(), body.size());
}

std::unique_ptr<sarvik::UpdateManifest> FetchManifest (const juce::String& address, platform::HttpCancel* cancel,
                                                       const char* what)
{
    return sarvik::ParseManifest (FetchManifestText (address, cancel, what).value_or (juce::String()));
}

SoftwareUpdater::SoftwareUpdater()
    : startProgram (StartInstaller)
    , quitRequested (
          []
          {
              auto* mm = juce::MessageManager::getInstanceWithoutCreating();
              return mm == nullptr || mm->hasStopMessageBeenSent();
          })
    , tell (TellAndWait)
{
}

SoftwareUpdater::~SoftwareUpdater() = default;

bool SoftwareUpdater::checkForUpdate (const juce::String& installedVersion)
{
    const auto address = sarvik::GetVerJson().GetSwJsonURL();
    const auto check = sarvik::JudgeUpdateManifest (address, FetchManifestText (address), installedVersion);
    const auto title = TRANS ("SARVIK Wireless Mouse K5");
    if (check.outcome != sarvik::UpdateCheckOutcome::Newer)
    {
        tell (title, sarvik::DescribeUpdateCheck (check.outcome));
        return false;
    }
    if (downloadAndRunInstaller (*check.manifest))
        return true;
    if (!quitRequested())
        tell (title, TRANS ("Could not update: the update package could not be downloaded or checked."));
    return false;
}

bool SoftwareUpdater::downloadAndRunInstaller (const sarvik::UpdateManifest& manifest)
{
    const auto digest = sarvik::GetManifestSha256 (manifest);
    const auto address = sarvik::GetManifestBaseURL (manifest).getChildURL (sarvik::GetManifestFile (manifest));
    if (!IsSha256Hex (digest))
    {
        QZ_LOG_WARNING ("Update manifest without a valid SHA256: nothing is downloaded.");
        return false;
    }
    if (!platform::IsAllowedDownloadUrl (address.toString (true).toStdString()))
    {
        QZ_LOG_WARNING ("Update package address refused: {}", address.toString (true));
        return false;
    }
    const auto folder = createTempDownloadFolder (tempRoot);
    if (folder == juce::File())
    {
        QZ_LOG_ERROR ("Cannot create a private update folder in {}", tempRoot);
        return false;
    }
    const auto package = folder.getChildFile ("sarvikpk.zip");

    downloadWindow.reset();
    downloadWindow = std::make_unique<InstallPackageDownloadProgressWindow> (address, package, limits);
    StagedPackage staged;
    const auto stagingLimits = packageLimits;
    downloadWindow->afterDownload = [&staged, package, digest, folder, stagingLimits] (const StagingCancel& cancelled)
    {
        staged = StagePackage (package, digest, folder, "exe", stagingLimits, cancelled);
        package.deleteFile();
    };
    downloadWindow->launchThread (juce::Thread::Priority::normal);
    bool aborted = false;
    while (!downloadWindow->waitForThreadToExit (100))
    {
        if (quitRequested())
        {
            aborted = true;
            break;
        }
        zov::DispatchMessagesFor (5);
    }
    if (!aborted)
        downloadWindow->afterDownload = nullptr; // its thread has ended; `staged` is ours again
    if (aborted)
    {
        downloadWindow.reset(); // cancels the transfer and joins its threads
        folder.deleteRecursively (false);
        QZ_LOG_ERROR ("Download setup package zip failed, operation aborted.");
        return false;
    }
    if (!downloadWindow->Succeeded())
    {
        folder.deleteRecursively (false);
        QZ_LOG_ERROR ("Download setup package zip failed.");
        return false;
    }

    if (!staged.Ok())
    {
        QZ_LOG_WARNING ("Update package refused: {}", staged.error);
        folder.deleteRecursively (false);
        QZ_LOG_ERROR ("Software upgrade failed due to missing files.");
        return false;
    }
    if (!startProgram (staged.program, {"/isota=true"}))
    {
        QZ_LOG_ERROR ("Cannot start the installer {}", staged.program);
        folder.deleteRecursively (false);
        return false;
    }
    QZ_LOG_INFO ("Installer started: {}", staged.program);
    return true;
}
} // namespace zov
