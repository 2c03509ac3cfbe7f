#pragma once

#include "InstallPackageDownloadProgressWindow.h"
#include "PackageStager.h"
#include <Common/Platform/HttpDownload.h>
#include <Common/Settings/UpdateManifest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zov
{
// The name of every temporary update folder (followed by "(2)", "(3)", ... when taken).
extern const char* const kUpdateFolderName;
// The same for the firmware flow's folders (package and unpacked image).
extern const char* const kFirmwareFolderName;

// Where update folders are made: the calling user's private runtime folder (Linux). An invalid
// file when there is none, and then no update runs.
juce::File GetTempFilesFolder();

// Makes a new private folder (0700, ours, never one that already existed) in `root`, named `base`
// or `base` + "(n)"; an invalid file when none can be made.
juce::File createTempDownloadFolder (const juce::File& root, const juce::String& base = kUpdateFolderName);
// Removes every folder in `root` whose name starts with `base`, following no link.
void deleteTempDownloadFolders (const juce::File& root, const juce::String& base = kUpdateFolderName);

// GET of a manifest's text (64 KiB, 10 s, address rule); nothing when the address is empty (no
// request), refused, or the fetch fails. A failed fetch is logged as
// "<what> not fetched from <address>: <reason>".
std::optional<juce::String> FetchManifestText (const juce::String& address, platform::HttpCancel* cancel = nullptr,
                                               const char* what = "Update manifest");
// The same parsed as JSON; void when there is no text or it is not JSON.
std::unique_ptr<sarvik::UpdateManifest> FetchManifest (const juce::String& address,
                                                       platform::HttpCancel* cancel = nullptr,
                                                       const char* what = "Update manifest");

// The software update of "--do-ota", in steps on the message thread that never wait there: the
// manifest named by "SwJsonURL" of ver.json is fetched and judged on a thread; when it offers a
// newer version, the package is downloaded on a thread of its own under a progress window,
// verified and unpacked into a fresh private folder, and its installer started with
// "/isota=true". Whatever else comes of it is told to the user in a box: the latest version is in
// use, no check took place (and why), or the package could not be had. One update at a time per
// updater; it may run again once it has ended.
class SoftwareUpdater
{
public:
    using ProgramStarter = std::function<bool (const juce::File& program, const std::vector<std::string>& arguments)>;
    // Shows a box and returns; `closed` runs once it was read (never when it goes unanswered).
    using Teller = std::function<void (const juce::String& title, const juce::String& text, std::function<void()> closed)>;
    // How an update ended: true when its installer runs (the program quits for it).
    using Ended = std::function<void (bool installerRuns)>;

    SoftwareUpdater();
    ~SoftwareUpdater(); // Abort()

    // The whole update for the installed version. `ended` runs once, on the message thread and
    // never inside this call, after the update's last box was read; never after Abort.
    void CheckForUpdate (const juce::String& installedVersion, Ended ended);
    // The download, verification, unpacking and installer of a manifest that offers a newer
    // version; a failure is logged, not told. `ended` as for CheckForUpdate.
    void DownloadAndRunInstaller (const sarvik::UpdateManifest& manifest, Ended ended);

    // True from a start until its `ended` has been called.
    bool IsRunning() const { return phase != Phase::Idle; }
    // Ends the running update at once: the check or download is cancelled and waited for, the
    // download window closed, the update folder removed. No `ended` runs. (Program end.)
    void Abort();

    // Seams, with the real behaviour by default.
    ProgramStarter startProgram; // makes the file 0700, then platform::StartProgram
    Teller tell;                 // the program's box (Prompter::ShowMessageBox)
    juce::File tempRoot = GetTempFilesFolder();
    platform::HttpLimits limits = platform::HttpLimits::Package();
    PackageLimits packageLimits;

private:
    enum class Phase
    {
        Idle,
        Checking,
        Downloading,
        Telling
    };
    struct Download;

    void Checked (sarvik::UpdateCheck check);
    void StartDownload (const sarvik::UpdateManifest& manifest);
    void Downloaded (int answer);
    // The update did not install: told (when it was a check) and ended.
    void Failed();
    void End (bool installerRuns);

    Phase phase = Phase::Idle;
    bool told = false; // a check: failures are told before the update ends
    Ended ended;
    int run = 0; // messages of an earlier run are dropped
    std::unique_ptr<juce::Thread> checker;
    std::shared_ptr<platform::HttpCancel> checkCancel;
    std::shared_ptr<Download> download;
    juce::Component::SafePointer<InstallPackageDownloadProgressWindow> downloadWindow;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SoftwareUpdater)
};
} // namespace zov
