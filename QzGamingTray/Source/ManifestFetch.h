#pragma once

#include <Common/Platform/HttpDownload.h>
#include <Common/Settings/UpdateManifest.h>

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <optional>

namespace zov::tray
{
// The update manifest's text from its address: https only (http to 127.0.0.1 for tests), status
// 200, at most 64 KiB, within 10 s; cancel ends it at once. None on any failure (logged).
std::optional<juce::String> DownloadManifestText (const juce::String& url, platform::HttpCancel* cancel = nullptr);

// Fetches and judges the update manifest on a thread of its own ("UpdateCheck") and hands the
// judged check to the message thread, only while this object lives and the fetch was not
// cancelled. One fetch at a time. Cancel (and the destructor) ends a download under way and
// waits for its thread a short bound at most; a download that ignores the cancel is left to
// end by itself, and its result is dropped.
class ManifestFetch
{
public:
    using Download = std::function<std::optional<juce::String> (const juce::String& url, platform::HttpCancel& cancel)>;
    using Done = std::function<void (sarvik::UpdateCheck)>;

    static constexpr int kCancelWaitMs = 2000;

    ManifestFetch() = default;
    ~ManifestFetch();

    // Message thread. False while a fetch runs, or when no thread can be started (done never
    // runs then). An empty address is judged without a download. The thread holds its own copy
    // of download.
    bool Start (const juce::String& url, const juce::String& installedVersion, Download download, Done done);
    // Message thread: a fetch was started and its result not handed over yet.
    bool IsRunning() const { return current != nullptr; }
    // Message thread: the running fetch's result is dropped and its download cancelled.
    void Cancel();

private:
    struct Run;
    std::shared_ptr<Run> current;

    JUCE_DECLARE_NON_COPYABLE (ManifestFetch)
};
} // namespace zov::tray
