#pragma once

#include <Common/Mouse/SarvikMouseInfo.h>
#include <Common/Platform/HttpDownload.h>

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace zov
{
class MainSettingPage;

// The firmware version text: at least four digits, zero-padded ("0105", "12345").
juce::String FormatFirmwareVersion (juce::uint32 version);
// The decimal number at the start of a text ("0106" 106, "x" 0); none when it has over 9 digits.
std::optional<juce::uint32> LeadingFirmwareNumber (const juce::String& text);
// "FWVersion" of a manifest: a text read as above, or a whole number up to 9 digits.
std::optional<juce::uint32> OfferedFirmwareNumber (const juce::var& value);
// "BaseURL" and "FWFile" joined with exactly one "/".
juce::String JoinFirmwareUrl (const juce::String& baseUrl, const juce::String& file);

// What the firmware flow needs of the mouse and the updater; the real one calls the device
// library, tests put their own.
struct FirmwareDevice
{
    struct Info
    {
        int type = 3; // 0 cable, 1 receiver, 2 Bluetooth
        juce::uint32 version[3] = {0, 0, 0};
    };
    // The current mouse (empty record: none).
    std::function<SarvikMouseInfo()> currentMouse;
    // The device info of the path (its connection and versions); none when it fails.
    std::function<std::optional<Info> (const juce::String& path)> readInfo;
    // True when the update was started on the library's thread.
    std::function<bool (const juce::String& imagePath, void (*progress) (int stage, int value))> updateFirmware;
    // The library's update thread has not yet returned from the
    // updater, which may still read its image.
    std::function<bool()> updaterRunning;
    // Whether this system has the firmware updater the library loads (its version
    // answers); without it no update can run. Null counts as present.
    std::function<bool()> updaterAvailable;

    bool HasUpdater() const { return !updaterAvailable || updaterAvailable(); }

    static FirmwareDevice Real();
};

// The version of the mouse on its current connection, as text; empty when there is no mouse or
// it cannot be read.
juce::String GetFirmwareVersionText (const FirmwareDevice& device);

// The firmware manifest "sw.json": address from "FWJsonURL" of ver.json (empty: no request).
juce::var FetchFirmwareManifest (const juce::String& address, platform::HttpCancel* cancel = nullptr);

// What the check found: newer firmware, its version text and package address and digest.
struct FirmwareOffer
{
    bool newer = false;
    juce::String version; // "0106"
    juce::uint32 number = 0;
    juce::String packageUrl;
    juce::String sha256;
};
// Compares the mouse with the manifest; no request when the mouse cannot be read. A manifest
// without a valid "FWVersion" (over 9 digits included), "SHA256" or an allowed package address
// offers nothing.
FirmwareOffer IsNewFirmwareAvailable (const FirmwareDevice& device, const juce::String& manifestAddress,
                                      platform::HttpCancel* cancel = nullptr);

// Progress of one flash, shared by the updater's callback, the job and the progress window.
struct FirmwareProgress
{
    std::atomic<float> progress{0.0f};
    std::atomic<int> lastStage{0};
    std::atomic<bool> finishedStage{false}; // stage 10 reported
    std::atomic<bool> failedStage{false};   // stage 11 or a stage/value outside the protocol
    std::atomic<bool> jobFailed{false};     // the job ended before the updater ran
    std::atomic<bool> active{false};        // a flow is running; reports outside one are ignored
    std::atomic<bool> updaterRunning{false};
    std::atomic<juce::int64> lastReportMs{0};

    void Reset();
    // The window may close: stage 10 or 11 came, or the job failed before the call.
    bool Ended() const { return finishedStage.load() || failedStage.load() || jobFailed.load(); }

    // Who hears of each report (on the message thread, through its queue); null for nobody.
    void SetListener (juce::AsyncUpdater* listener);
    void RemoveListener (juce::AsyncUpdater* listener); // only when it is the one set
    void Notify();

private:
    std::mutex listenerLock;
    juce::AsyncUpdater* listener = nullptr;
};
FirmwareProgress& SharedFirmwareProgress();
// The updater's callback: maps stages to the bar and records the end of the flash.
void firmwareProgressCallback (int stage, int value);
} // namespace zov
