#pragma once

#include "PackageStager.h"
#include "WorkerThreadT.h"
#include <Common/Platform/HttpDownload.h>
#include <Controls/CustomAlertWindow.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

namespace zov
{
// The window of a package download, a progress box (zov::Boxes): its title and a bar, no button
// (as before, the user does not stop a download; quitting the program does). The download runs on
// a thread of its own, which reports its progress and its end to the window by message; at its
// end the window finishes with 1 when the package was downloaded (and `afterDownload` ran), else
// 0. Stop, or deleting the window, cancels the transfer at once and waits for its thread; nothing
// is killed.
class InstallPackageDownloadProgressWindow : public CustomAlertWindow, private juce::AsyncUpdater
{
public:
    InstallPackageDownloadProgressWindow (const juce::URL& address, const juce::File& target,
                                          const platform::HttpLimits& limits = platform::HttpLimits::Package());
    ~InstallPackageDownloadProgressWindow() override;

    // Run on the download thread once the package is complete (its check and unpacking, kept off
    // the message thread); not run after a failed or cancelled transfer. Its argument answers
    // true once the window is being deleted. Set it before Start.
    std::function<void (const StagingCancel&)> afterDownload;
    // Starts the download thread (once).
    void Start();
    // Cancels the transfer (or the unpacking), waits for the thread and finishes with 0.
    void Stop();

    // Read once the window has finished.
    bool Succeeded() const { return succeeded.load(); }
    const platform::HttpResult& Result() const { return result; }
    // 0 to 1, or negative while the length is not known.
    double GetProgress() const { return progress; }

    void resized() override;

    static constexpr int kWidth = 760, kHeight = 206; // at least

private:
    void Download();
    void handleAsyncUpdate() override;

    juce::URL packageAddress;
    juce::String targetPath;
    platform::HttpLimits limits;
    platform::HttpCancel cancel;
    platform::HttpResult result;
    std::atomic<float> downloaded{0.01f}; // the transfer's share, negative without a length
    std::atomic<bool> finished{false}, succeeded{false};
    bool told = false; // the window has finished
    WorkerThreadT<> worker;
    double progress = 0.01;
    juce::ProgressBar bar{progress};
};
} // namespace zov
