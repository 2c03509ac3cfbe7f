/*
 * Runs one package download on a worker thread and reports back to the window through async
 * updates. The worker's progress callback stores a share in an atomic and triggers an update, and
 * the message thread turns that share into the bar's value. At its end the worker stores success
 * and finished, then triggers once more. handleAsyncUpdate then joins the worker and finishes the
 * window, and the told flag makes sure this happens only once. Stop and the destructor cancel
 * first so the transfer returns, then join, then drop any pending update.
 */
#include "InstallPackageDownloadProgressWindow.h"

#include <Common/Logging/Logging.h>

namespace zov
{
InstallPackageDownloadProgressWindow::InstallPackageDownloadProgressWindow (const juce::URL& address,
                                                                            const juce::File& target,
                                                                            const platform::HttpLimits& downloadLimits)
    : CustomAlertWindow (TRANS ("SARVIK Wireless Mouse K5 is downloading"), {}, {}, {}, {},
                         juce::MessageBoxIconType::NoIcon, nullptr)
    , packageAddress (address)
    , targetPath (target.getFullPathName())
    , limits (downloadLimits)
{
    // The title is long: the box is as wide as the firmware's progress box.
    LayOut (kWidth, 52);
    addAndMakeVisible (bar);
    resized();
    worker.job = [this] (juce::Thread*) { Download(); };
}

InstallPackageDownloadProgressWindow::~InstallPackageDownloadProgressWindow()
{
    // Cancelling first keeps the join from waiting out the whole transfer. Dropping the pending
    // update means no callback reaches a window being torn down.
    cancel.Cancel();
    worker.StopAndJoin();
    cancelPendingUpdate();
    removeChildComponent (&bar);
}

void InstallPackageDownloadProgressWindow::resized()
{
    CustomAlertWindow::resized();
    bar.setBounds (32, GetLayout().footerTop - 4, getWidth() - 64, 24);
}

void InstallPackageDownloadProgressWindow::Start()
{
    // The finished check keeps a download that has already ended from starting again.
    if (!worker.isThreadRunning() && !finished.load())
        worker.startThread();
}

void InstallPackageDownloadProgressWindow::Stop()
{
    cancel.Cancel();
    worker.StopAndJoin();
    cancelPendingUpdate();
    // The told flag is set before Finish so a late async update cannot finish the window a second
    // time.
    told = true;
    Finish (0);
}

void InstallPackageDownloadProgressWindow::Download()
{
    const auto url = packageAddress.toString (true).toStdString();
    result = platform::HttpGetToFile (url, targetPath.toStdString(), limits, &cancel,
                                      [this] (std::int64_t got, std::int64_t total)
                                      {
                                          // Without an announced length the bar runs its stripes.
                                          downloaded.store (total > 0 ? (float) got / (float) total : -1.0f);
                                          triggerAsyncUpdate();
                                      });
    using platform::HttpError;
    // These errors mean nothing was transferred, so they get the first message. A cancelled
    // transfer is logged by neither branch.
    const bool noTransfer = result.error == HttpError::Write || result.error == HttpError::Connect ||
                            result.error == HttpError::RefusedUrl;
    const auto at = platform::FailedAddress (result, url);
    if (noTransfer)
        QZ_LOG_ERROR ("Call URL::downloadToFile() failed: {} ({})", at, platform::DescribeHttpResult (result));
    else if (!result.Ok() && result.error != HttpError::Cancelled)
        QZ_LOG_ERROR ("Package download from {} failed: {}", at, platform::DescribeHttpResult (result));
    // This runs only after a complete, uncancelled transfer. Its predicate turns true on cancel or
    // when the worker is asked to exit.
    if (result.Ok() && afterDownload && !cancel.IsCancelled())
        afterDownload ([this] { return cancel.IsCancelled() || worker.threadShouldExit(); });
    succeeded.store (result.Ok() && !cancel.IsCancelled());
    finished.store (true);
    triggerAsyncUpdate();
}

void InstallPackageDownloadProgressWindow::handleAsyncUpdate()
{
    const float share = downloaded.load();
    // A negative share stays -1 so the bar runs its stripes. Any other share is capped at 1; for
    // example, 1500 of 2000 bytes gives 0.75.
    progress = share < 0.0f ? -1.0 : juce::jmin (1.0, (double) share);
    if (!finished.load() || told)
        return;
    told = true;
    worker.StopAndJoin(); // it has returned, or is about to
    Finish (succeeded.load() ? 1 : 0);
}
} // namespace zov
