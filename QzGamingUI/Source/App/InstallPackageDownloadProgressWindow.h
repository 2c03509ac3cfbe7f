#pragma once

#include "App/PackageStager.h"
#include "Common/Platform/HttpDownload.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

namespace zov
{
// The progress window of a package download: the download runs on a worker, this window's
// thread mirrors its progress every 100 ms. Asking the window's thread to exit cancels the
// transfer at once and waits for the worker; nothing is killed.
class InstallPackageDownloadProgressWindow : public juce::ThreadWithProgressWindow
{
public:
    InstallPackageDownloadProgressWindow (const juce::URL& address, const juce::File& target,
                                          const platform::HttpLimits& limits = platform::HttpLimits::Package());
    ~InstallPackageDownloadProgressWindow() override;

    void run() override;

    // Run on the worker once the package is complete (its check and unpacking, kept off the
    // message thread); not run after a failed or cancelled transfer. Its argument answers true
    // once the window is being stopped.
    std::function<void (const StagingCancel&)> afterDownload;

    // Read after the thread has ended.
    bool Succeeded() const { return monitor.succeeded.load(); }
    const platform::HttpResult& Result() const { return result; }

    // Progress of the transfer, fed by the downloader's callback on the worker thread.
    class DownloadMonitor
    {
    public:
        explicit DownloadMonitor (std::atomic<float>& progressOfWindow)
            : progress (progressOfWindow)
        {
        }
        void finished (bool success) { succeeded.store (success); }
        void progressed (juce::int64 bytesDownloaded, juce::int64 totalLength);

        std::atomic<float>& progress;
        std::atomic<bool> succeeded{false};
    };

private:
    juce::URL packageAddress;
    juce::String targetPath;
    std::atomic<float> downloadProgress{0.01f};
    DownloadMonitor monitor{downloadProgress};
    platform::HttpLimits limits;
    platform::HttpCancel cancel;
    platform::HttpResult result;
};
} // namespace zov
