/*
 * Finds, downloads and starts a software installer. A check fetches the update manifest on a
 * worker thread and posts the verdict back; a newer version leads to StartDownload, whose progress
 * window, owned by Boxes, stages the package in a private folder. Downloaded then starts the
 * staged installer with the StartInstaller helper. Every asynchronous callback carries the `run`
 * number it began under and is dropped once `run` has moved on, which End and Abort both do.
 * `phase` records the current step, `told` decides whether a failure is shown in a box, and End
 * hands the outcome to the caller's `ended` exactly once.
 */
#include "SoftwareUpdate.h"

#include "WorkerThreadT.h"
#include <Common/Logging/Logging.h>
#include <Common/Platform/Folders.h>
#include <Common/Platform/StartProgram.h>
#include <Common/Settings/Utf8Text.h>
#include <Common/Settings/VerJson.h>
#include <Common/Settings/VersionTriple.h>
#include <Controls/Boxes.h>
#include <Controls/Prompter.h>

#include <juce_events/juce_events.h>

#include <filesystem>
#include <sys/stat.h>

namespace zov
{
const char* const kUpdateFolderName = "{B846A75F-1044-489A-9B3F-EB4AFBFF4BE1}";
const char* const kFirmwareFolderName = "sarvikmouse";

namespace
{
// Uses lstat, so a symbolic link counts as taken even when its target is missing, and the link is
// not followed.
bool PathTaken (const juce::File& file)
{
    struct stat st
    {
    };
    return ::lstat (file.getFullPathName().toRawUTF8(), &st) == 0;
}

bool StartInstaller (const juce::File& program, const std::vector<std::string>& arguments)
{
    // Zips carry no mode bits: the verified file becomes runnable by us alone.
    std::error_code ec;
    // Replaces all mode bits with owner read, write and execute; if that fails, the installer is
    // not started.
    std::filesystem::permissions (program.getFullPathName().toStdString(), std::filesystem::perms::owner_all,
                                  std::filesystem::perm_options::replace, ec);
    return !ec && platform::StartProgram (program.getFullPathName().toStdString(), arguments, false);
}
} // namespace

// With no runtime folder this returns an empty File, which createTempDownloadFolder refuses.
juce::File GetTempFilesFolder()
{
    const auto folder = platform::RuntimeFolder();
    return folder ? juce::File (juce::String (*folder)) : juce::File();
}

juce::File createTempDownloadFolder (const juce::File& root, const juce::String& base)
{
    if (root == juce::File() || !root.isDirectory())
        return {};
    // Tries `base`, then `base(2)` through `base(999)`; if `base` and `base(2)` exist, `base(3)`
    // is created. It returns empty once all are taken.
    for (int n = 1; n < 1000; ++n)
    {
        const auto folder = root.getChildFile (n == 1 ? base : base + "(" + juce::String (n) + ")");
        if (PathTaken (folder))
            continue;
        if (platform::CreateSecuredDirectory (folder.getFullPathName().toStdString(),
                                              platform::DirectoryAccess::Private))
            return folder;
        // The creation failed while the name is still free, so the failure is not a race; it gives
        // up instead of trying the remaining names.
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
    // The wildcard also matches the numbered `base(n)` folders and any other directory whose name
    // starts with `base`.
    for (const auto& entry : juce::RangedDirectoryIterator (root, false, base + "*", juce::File::findDirectories))
        entry.getFile().deleteRecursively (false);
}

std::optional<juce::String> FetchManifestText (const juce::String& address, platform::HttpCancel* cancel,
                                               const char* what)
{
    // An empty address returns nothing without any network request.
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
    // A failed fetch gives ParseManifest an empty text.
    return sarvik::ParseManifest (FetchManifestText (address, cancel, what).value_or (juce::String()));
}

// Shared between the updater and the window's afterDownload job, so the staged result is still
// there when Downloaded reads it.
struct SoftwareUpdater::Download
{
    juce::File folder;
    StagedPackage staged; // written by the download thread before it ends
};

// By default, packages start through StartInstaller and messages go to a message box.
SoftwareUpdater::SoftwareUpdater()
    : startProgram (StartInstaller)
    , tell ([] (const juce::String& title, const juce::String& text, std::function<void()> closed)
            { Prompter::ShowMessageBox (nullptr, title, text, std::move (closed)); })
{
}

SoftwareUpdater::~SoftwareUpdater()
{
    Abort();
}

void SoftwareUpdater::CheckForUpdate (const juce::String& installedVersion, Ended whenEnded)
{
    jassert (!IsRunning());
    Abort(); // one update at a time: a caller that starts another ends the first
    ended = std::move (whenEnded);
    phase = Phase::Checking;
    // A check the user started shows every outcome, failures included, in a box.
    told = true;
    // Example: an Abort that moves `run` from 4 to 5 while this thread holds 4 makes its posted
    // result be ignored.
    const auto thisRun = ++run;
    const auto address = sarvik::GetVerJson().GetSwJsonURL();
    // Shared so Abort can cancel the fetch while the thread keeps its own reference alive.
    auto cancel = std::make_shared<platform::HttpCancel>();
    checkCancel = cancel;
    auto worker = std::make_unique<WorkerThreadT<>>();
    // The weak reference drops the result if the updater is destroyed before the message arrives.
    worker->job = [self = juce::WeakReference<SoftwareUpdater> (this), thisRun, address, installedVersion,
                   cancel] (juce::Thread*)
    {
        auto check = std::make_shared<sarvik::UpdateCheck> (
            sarvik::JudgeUpdateManifest (address, FetchManifestText (address, cancel.get()), installedVersion));
        juce::MessageManager::callAsync (
            [self, thisRun, check]
            {
                if (auto* updater = self.get(); updater != nullptr && updater->run == thisRun)
                    updater->Checked (std::move (*check));
            });
    };
    checker = std::move (worker);
    checker->startThread();
}

void SoftwareUpdater::Checked (sarvik::UpdateCheck check)
{
    // The thread has already posted its result, so this join waits only for it to return.
    checker->waitForThreadToExit (-1); // it has posted its last
    checker.reset();
    checkCancel.reset();
    // Any outcome other than Newer is described to the user, and the update ends with false when
    // that box closes.
    if (check.outcome != sarvik::UpdateCheckOutcome::Newer)
    {
        phase = Phase::Telling;
        tell (TRANS ("SARVIK Wireless Mouse K5"), sarvik::DescribeUpdateCheck (check.outcome),
              [self = juce::WeakReference<SoftwareUpdater> (this), thisRun = run]
              {
                  if (auto* updater = self.get(); updater != nullptr && updater->run == thisRun)
                      updater->End (false);
              });
        return;
    }
    StartDownload (*check.manifest);
}

void SoftwareUpdater::DownloadAndRunInstaller (const sarvik::UpdateManifest& manifest, Ended whenEnded)
{
    jassert (!IsRunning());
    Abort();
    ended = std::move (whenEnded);
    // A download started directly reports its failures only through `ended`, without a box.
    told = false;
    // Invalidates callbacks still pending from an earlier run.
    ++run;
    StartDownload (manifest);
}

void SoftwareUpdater::StartDownload (const sarvik::UpdateManifest& manifest)
{
    phase = Phase::Downloading;
    const auto digest = sarvik::GetManifestSha256 (manifest);
    const auto address = sarvik::GetManifestBaseURL (manifest).getChildURL (sarvik::GetManifestFile (manifest));
    // The digest and the address are checked before any folder is made or any byte is fetched.
    if (!IsSha256Hex (digest))
    {
        QZ_LOG_WARNING ("Update manifest without a valid SHA256: nothing is downloaded.");
        return Failed();
    }
    if (!platform::IsAllowedDownloadUrl (address.toString (true).toStdString()))
    {
        QZ_LOG_WARNING ("Update package address refused: {}", address.toString (true));
        return Failed();
    }
    const auto folder = createTempDownloadFolder (tempRoot);
    if (folder == juce::File())
    {
        QZ_LOG_ERROR ("Cannot create a private update folder in {}", tempRoot);
        return Failed();
    }
    const auto package = folder.getChildFile ("sarvikpk.zip");
    download = std::make_shared<Download>();
    download->folder = folder;

    auto window = std::make_unique<InstallPackageDownloadProgressWindow> (address, package, limits);
    // Runs when the transfer is done: it stages the zip with the expected digest into the folder,
    // and the zip is deleted whatever staging returns.
    window->afterDownload = [state = download, package, digest, folder,
                             stagingLimits = packageLimits] (const StagingCancel& cancelled)
    {
        state->staged = StagePackage (package, digest, folder, "exe", stagingLimits, cancelled);
        package.deleteFile();
    };
    window->Start();
    // Kept as a component pointer so Abort can stop the window while Boxes owns it; it reads as
    // null once the window is gone.
    downloadWindow = window.get();
    // The boxes own the window; it finishes when the download has ended.
    Boxes::Open (std::move (window), nullptr,
                 [self = juce::WeakReference<SoftwareUpdater> (this), thisRun = run] (int answer)
                 {
                     if (auto* updater = self.get(); updater != nullptr && updater->run == thisRun)
                         updater->Downloaded (answer);
                 });
}

void SoftwareUpdater::Downloaded (int answer)
{
    downloadWindow = nullptr;
    const auto state = std::move (download);
    // Any answer other than 1 means the transfer did not complete; the folder is removed.
    if (answer != 1)
    {
        state->folder.deleteRecursively (false);
        QZ_LOG_ERROR ("Download setup package zip failed.");
        return Failed();
    }
    if (!state->staged.Ok())
    {
        QZ_LOG_WARNING ("Update package refused: {}", state->staged.error);
        state->folder.deleteRecursively (false);
        QZ_LOG_ERROR ("Software upgrade failed due to missing files.");
        return Failed();
    }
    // On success the folder is kept, because the installer runs from it.
    if (!startProgram (state->staged.program, {"/isota=true"}))
    {
        QZ_LOG_ERROR ("Cannot start the installer {}", state->staged.program);
        state->folder.deleteRecursively (false);
        return Failed();
    }
    QZ_LOG_INFO ("Installer started: {}", state->staged.program);
    End (true);
}

void SoftwareUpdater::Failed()
{
    auto self = juce::WeakReference<SoftwareUpdater> (this);
    const auto thisRun = run;
    const auto endIt = [self, thisRun]
    {
        if (auto* updater = self.get(); updater != nullptr && updater->run == thisRun)
            updater->End (false);
    };
    if (!told)
    {
        // Never inside the call that started the update.
        phase = Phase::Telling;
        // Phase stays Telling until the posted End runs, and a newer run drops that End.
        juce::MessageManager::callAsync (endIt);
        return;
    }
    phase = Phase::Telling;
    tell (TRANS ("SARVIK Wireless Mouse K5"),
          TRANS ("Could not update: the update package could not be downloaded or checked."), endIt);
}

void SoftwareUpdater::End (bool installerRuns)
{
    phase = Phase::Idle;
    // Advancing `run` drops any remaining callbacks of the run that just ended.
    ++run;
    // `ended` is moved out before the call, so a callback that starts the next update installs its
    // own `ended` without this one being cleared afterwards.
    auto callback = std::move (ended);
    ended = nullptr;
    if (callback)
        callback (installerRuns); // may start the next update
}

void SoftwareUpdater::Abort()
{
    ++run; // drops the messages of what runs now
    if (checkCancel != nullptr)
        checkCancel->Cancel();
    // Waits without a limit, relying on the cancel above to end the fetch.
    if (checker != nullptr)
        checker->waitForThreadToExit (-1);
    checker.reset();
    checkCancel.reset();
    // Computed before the download state is cleared below, so the log can tell whether a transfer
    // was cut.
    const bool cut = phase == Phase::Downloading && download != nullptr;
    // The transfer (or the unpacking) is cancelled and its thread awaited; the window closes.
    if (auto* window = downloadWindow.getComponent())
        window->Stop();
    downloadWindow = nullptr;
    if (download != nullptr)
        download->folder.deleteRecursively (false);
    download.reset();
    if (cut)
        QZ_LOG_ERROR ("Download setup package zip failed, operation aborted.");
    phase = Phase::Idle;
    // The caller's `ended` is dropped without being called: an aborted update reports no outcome.
    ended = nullptr;
}
} // namespace zov
