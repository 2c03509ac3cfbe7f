/*
 * Each fetch runs on a detached thread and shares one Run with the message thread, and `current`
 * holds the Run until its result is handed over. The thread downloads and judges the manifest,
 * posts the result, then marks the Run finished. Cancel clears the result's callback, signals the
 * download's cancel and waits a bounded time for finished. Start refuses a second fetch while one
 * is held.
 */
#include "ManifestFetch.h"

#include <Common/Logging/Logging.h>
#include <Common/Settings/Utf8Text.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace zov::tray
{
std::optional<juce::String> DownloadManifestText (const juce::String& url, platform::HttpCancel* cancel)
{
    std::string body;
    const auto result = platform::HttpGetToMemory (url.toStdString(), body, platform::HttpLimits::Manifest(), cancel);
    if (!result.Ok())
    {
        QZ_LOG_WARNING ("Update manifest not fetched: {}", platform::DescribeHttpResult (result));
        return std::nullopt;
    }
    return sarvik::TextFromUtf8 (body.data(), body.size());
}

// One fetch, shared by its thread and the message thread.
struct ManifestFetch::Run
{
    platform::HttpCancel cancel;
    std::mutex lock;
    std::condition_variable ended;
    bool finished = false; // the thread has posted its result and touches nothing more
    Done done;             // message thread only; cleared when the result is dropped
};

ManifestFetch::~ManifestFetch()
{
    Cancel();
}

bool ManifestFetch::Start (const juce::String& url, const juce::String& installedVersion, Download download, Done done)
{
    // A refused Start never runs done.
    if (current != nullptr)
        return false;
    auto run = std::make_shared<Run>();
    // The result clears `current` before it is handed on, so the receiver may start another.
    run->done = [this, self = run.get(), done = std::move (done)] (sarvik::UpdateCheck check)
    {
        // Compared by address, so a result whose fetch is no longer current leaves the newer fetch
        // in place.
        if (current.get() == self)
            current.reset();
        if (done)
            done (std::move (check));
    };
    try
    {
        std::thread (
            [run, url, installedVersion, fetch = std::move (download)]
            {
                SetThreadName ("UpdateCheck");
                std::optional<juce::String> text;
                if (url.isNotEmpty() && fetch)
                    text = fetch (url, run->cancel);
                auto check =
                    std::make_shared<sarvik::UpdateCheck> (sarvik::JudgeUpdateManifest (url, text, installedVersion));
                juce::MessageManager::callAsync (
                    [run, check]
                    {
                        // Taking done with exchange runs it at most once, and finds it empty after
                        // Cancel, which clears it on this same thread.
                        if (auto done = std::exchange (run->done, nullptr))
                            done (std::move (*check));
                    });
                // Set only after the post, so Cancel's wait ends once the thread has nothing more
                // to hand over.
                std::lock_guard<std::mutex> guard (run->lock);
                run->finished = true;
                run->ended.notify_all();
            })
            .detach();
    }
    catch (const std::system_error& e)
    {
        QZ_LOG_ERROR ("No thread for the update check: {}", e.what());
        return false;
    }
    // Held only after the thread started, so a failed start leaves no fetch running.
    current = std::move (run);
    return true;
}

void ManifestFetch::Cancel()
{
    auto run = std::exchange (current, nullptr);
    if (run == nullptr)
        return;
    run->done = nullptr;
    run->cancel.Cancel();
    std::unique_lock<std::mutex> guard (run->lock);
    // On timeout the Run stays alive through the thread's own shared pointer.
    if (!run->ended.wait_for (guard, std::chrono::milliseconds (kCancelWaitMs), [&] { return run->finished; }))
        QZ_LOG_WARNING ("The update check's download did not end when cancelled; left to end by itself");
}
} // namespace zov::tray
