#include "InstallPackageDownloadProgressWindow.h"

#include "App/WorkerThreadT.h"
#include "Common/Logging/Logging.h"

namespace zov
{
InstallPackageDownloadProgressWindow::InstallPackageDownloadProgressWindow (const juce::URL& address,
                                                                            const juce::File& target,
                                                                            const platform::HttpLimits& downloadLimits)
    : juce::ThreadWithProgressWindow (TRANS ("SARVIK Wireless Mouse K5 is downloading"), true, false, 10000, {},
                                      nullptr)
    , packageAddress (address)
    , targetPath (target.getFullPathName())
    , limits (downloadLimits)
{
}

InstallPackageDownloadProgressWindow::~InstallPackageDownloadProgressWindow()
{
    cancel.Cancel();
    stopThread (-1);
}

void InstallPackageDownloadProgressWindow::DownloadMonitor::progressed (juce::int64 bytesDownloaded,
                                                                        juce::int64 totalLength)
{
    // Without an announced length the bar shows its indeterminate state.
    progress.store (totalLength > 0 ? (float) bytesDownloaded / (float) totalLength : -1.0f);
}

void InstallPackageDownloadProgressWindow::run()
{
    WorkerThreadT<> worker;
    worker.job = [this] (juce::Thread*)
    {
        const auto url = packageAddress.toString (true).toStdString();
        result = platform::HttpGetToFile (url, targetPath.toStdString(), limits, &cancel,
                                          [this] (std::int64_t got, std::int64_t total)
                                          { monitor.progressed (got, total); });
        using platform::HttpError;
        const bool noTransfer = result.error == HttpError::Write || result.error == HttpError::Connect ||
                                result.error == HttpError::RefusedUrl;
        const auto at = platform::FailedAddress (result, url);
        if (noTransfer)
            QZ_LOG_ERROR ("Call URL::downloadToFile() failed: {} ({})", at, platform::DescribeHttpResult (result));
        else if (!result.Ok() && result.error != HttpError::Cancelled)
            QZ_LOG_ERROR ("Package download from {} failed: {}", at, platform::DescribeHttpResult (result));
        monitor.finished (result.Ok());
        if (result.Ok() && afterDownload && !cancel.IsCancelled())
            afterDownload ([this] { return cancel.IsCancelled(); });
    };
    worker.startThread();
    for (;;)
    {
        const float p = downloadProgress.load();
        setProgress (p < 0.0f ? -1.0 : juce::jmin (1.0, (double) p));
        if (worker.waitForThreadToExit (100))
            break;
        if (threadShouldExit())
        {
            cancel.Cancel();
            break;
        }
    }
    worker.StopAndJoin();
}
} // namespace zov
