#pragma once

#include "App/PackageStager.h"
#include "Common/Platform/HttpDownload.h"
#include "Common/Settings/UpdateManifest.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zov
{
class InstallPackageDownloadProgressWindow;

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

// The software update of "--do-ota": fetch the manifest named by "SwJsonURL" of ver.json, and when
// it offers a newer version, download the package with a progress window, verify and unpack it
// into a fresh private folder and start its installer with "/isota=true". Whatever else comes of
// it is told to the user: the latest version is in use, no check took place (and why), or the
// package could not be had.
class SoftwareUpdater
{
public:
    using ProgramStarter = std::function<bool (const juce::File& program, const std::vector<std::string>& arguments)>;
    using Teller = std::function<void (const juce::String& title, const juce::String& text)>;

    SoftwareUpdater();
    ~SoftwareUpdater();

    // True only when the installer runs: the program quits then, and only then.
    bool checkForUpdate (const juce::String& installedVersion);
    bool downloadAndRunInstaller (const sarvik::UpdateManifest& manifest);

    // Seams, with the real behaviour by default.
    ProgramStarter startProgram;         // makes the file 0700, then platform::StartProgram
    std::function<bool()> quitRequested; // the application received its quit message
    Teller tell;                         // the program's box, run to its end (the program quits next)
    juce::File tempRoot = GetTempFilesFolder();
    platform::HttpLimits limits = platform::HttpLimits::Package();
    PackageLimits packageLimits;

private:
    std::unique_ptr<InstallPackageDownloadProgressWindow> downloadWindow;
};
} // namespace zov
