/*
 * Reads the mouse's firmware version, compares it with the manifest's offer and tracks the
 * progress of one flash. IsNewFirmwareAvailable reads the version text through a FirmwareDevice
 * and fetches the manifest only when that text is nonempty. The FirmwareOffer it fills gets
 * `newer` only after the number, the digest and the package address all pass. During a flash the
 * updater calls firmwareProgressCallback, which maps stage reports onto the shared
 * FirmwareProgress and wakes its listener through the async updater; reports arriving while no
 * flow is active are dropped.
 */
#include "FirmwareUpdate.h"

#include <App/PackageStager.h>
#include <App/SoftwareUpdate.h>
#include <Common/Logging/Logging.h>
#include <Common/Mouse/DeviceText.h>
#include <Common/Mouse/MouseDataCache.h>
#include <Common/Mouse/MouseDeviceInfo.h>
#include <Common/Mouse/MouseSettingsDevice.h>
#include <Common/Mouse/SarvikMouseManager.h>
#include <Common/Settings/JsonFile.h>

#include <cmath>

namespace zov
{
juce::String FormatFirmwareVersion (juce::uint32 version)
{
    // The number is padded only up to four digits: 105 gives "0105", while 12345 stays as it is.
    return juce::String (version).paddedLeft ('0', 4);
}

std::optional<juce::uint32> LeadingFirmwareNumber (const juce::String& text)
{
    // Leading spaces are skipped and only the run of digits counts, so " 0106abc" gives "0106" and
    // then "106".
    const auto digits = text.trimStart().initialSectionContainingOnly ("0123456789");
    const auto significant = digits.trimCharactersAtStart ("0");
    // Nine significant digits stay below 2^32, so the cast cannot wrap; an empty run reads as 0.
    if (significant.length() > 9)
        return std::nullopt;
    return (juce::uint32) significant.getLargeIntValue();
}

std::optional<juce::uint32> OfferedFirmwareNumber (const juce::var& value)
{
    if (value.isString())
        return LeadingFirmwareNumber (value.toString());
    // A number must be whole and have at most nine digits: 106.0 gives 106, while 106.5, -1 and
    // 1e10 give none.
    const auto number = sarvik::ToCheckedNumber (value);
    if (!number || *number < 0 || *number > 999999999.0 || *number != std::floor (*number))
        return std::nullopt;
    return (juce::uint32) *number;
}

juce::String JoinFirmwareUrl (const juce::String& baseUrl, const juce::String& file)
{
    // The join always leaves exactly one slash: "a/" with "/f.bin" and "a" with "f.bin" both give
    // "a/f.bin".
    auto joined = baseUrl.endsWithChar ('/') ? baseUrl : baseUrl + "/";
    return joined + (file.startsWithChar ('/') ? file.substring (1) : file);
}

FirmwareDevice FirmwareDevice::Real()
{
    FirmwareDevice device;
    device.currentMouse = []
    {
        // Without a manager no mouse can be known, so an empty record is returned and the cache is
        // never touched.
        if (SarvikMouseManager::GetInstanceWithoutCreating() == nullptr)
            return SarvikMouseInfo{};
        // The cache starts from the manager's first mouse: a mouse present at start raises no
        // arrival, so a page made before anything else asked for the cache would see none.
        return MouseDataCache::GetInstance()->GetMouseInfo();
    };
    device.readInfo = [] (const juce::String& path) -> std::optional<Info>
    {
        const auto read = sarvik::ReadDeviceInfo (path);
        if (!read)
            return std::nullopt;
        Info info;
        // The connection type later indexes the three version fields, so version[type] is the
        // version on that connection.
        info.type = (int) read->connectionType;
        info.version[0] = read->version1;
        info.version[1] = read->version2;
        info.version[2] = read->version3;
        return info;
    };
    device.updaterAvailable = [] { return sarvik::HasFirmwareUpdater(); };
    device.updateFirmware = [] (const juce::String& imagePath, void (*progress) (int, int))
    { return sarvik::StartFirmwareUpdate (imagePath, progress); };
    device.updaterRunning = [] { return sarvik::IsFirmwareUpdateRunning(); };
    return device;
}

juce::String GetFirmwareVersionText (const FirmwareDevice& device)
{
    const auto mouse = device.currentMouse();
    if (mouse.devicePath.isEmpty())
        return {};
    const auto info = device.readInfo (mouse.devicePath);
    // A type outside 0..2 would index past the version array, so the read counts as unreadable;
    // this includes Info's default of 3.
    if (!info || info->type < 0 || info->type > 2)
        return {};
    return FormatFirmwareVersion (info->version[info->type]);
}

juce::var FetchFirmwareManifest (const juce::String& address, platform::HttpCancel* cancel)
{
    return *FetchManifest (address, cancel, "Firmware manifest");
}

FirmwareOffer IsNewFirmwareAvailable (const FirmwareDevice& device, const juce::String& manifestAddress,
                                      platform::HttpCancel* cancel)
{
    FirmwareOffer offer;
    const auto text = GetFirmwareVersionText (device);
    if (text.isEmpty())
        return offer;
    const auto manifest = FetchFirmwareManifest (manifestAddress, cancel);
    const auto current = LeadingFirmwareNumber (text);
    const auto offered = OfferedFirmwareNumber (sarvik::GetObjectProperty (manifest, "FWVersion"));
    // Only a strictly greater number is offered: with "0105" on the mouse and "0105" in the
    // manifest nothing is offered. A missing current or offered number also stops here with
    // `newer` false.
    if (!current || !offered || *offered <= *current)
        return offer;

    // From here the offer carries its number, version and address, but `newer` stays false until
    // both checks below pass.
    offer.number = *offered;
    offer.version = FormatFirmwareVersion (*offered);
    offer.packageUrl = JoinFirmwareUrl (sarvik::GetStringProperty (manifest, "BaseURL", {}),
                                        sarvik::GetStringProperty (manifest, "FWFile", {}));
    offer.sha256 = sarvik::GetStringProperty (manifest, "SHA256", {}).trim();
    if (!IsSha256Hex (offer.sha256))
    {
        QZ_LOG_WARNING ("Firmware manifest without a valid SHA256: no update offered.");
        return offer;
    }
    if (!platform::IsAllowedDownloadUrl (offer.packageUrl.toStdString()))
    {
        QZ_LOG_WARNING ("Firmware package address refused: {}", offer.packageUrl);
        return offer;
    }
    offer.newer = true;
    return offer;
}

void FirmwareProgress::Reset()
{
    progress = 0.0f;
    lastStage = 0;
    finishedStage = false;
    failedStage = false;
    jobFailed = false;
    updaterRunning = false;
    // The silence clock starts at the reset, not at a stale report; `active` and the listener are
    // left for the caller to set.
    lastReportMs = (juce::int64) juce::Time::getMillisecondCounter();
}

void FirmwareProgress::SetListener (juce::AsyncUpdater* newListener)
{
    // Notify runs from the progress callback, possibly off the message thread; the lock keeps it
    // from triggering a listener while that listener is being replaced or removed.
    std::lock_guard<std::mutex> guard (listenerLock);
    listener = newListener;
}

void FirmwareProgress::RemoveListener (juce::AsyncUpdater* old)
{
    std::lock_guard<std::mutex> guard (listenerLock);
    // The listener is cleared only when it matches, so a flow removing itself cannot drop a newer
    // flow's listener.
    if (listener == old)
        listener = nullptr;
}

void FirmwareProgress::Notify()
{
    std::lock_guard<std::mutex> guard (listenerLock);
    if (listener != nullptr)
        listener->triggerAsyncUpdate();
}

FirmwareProgress& SharedFirmwareProgress()
{
    // A function-local static: every flow and the callback share this one instance, which is
    // created on first use.
    static FirmwareProgress shared;
    return shared;
}

namespace
{
void MapReport (FirmwareProgress& shared, int stage, int value)
{
    // Stages must be 1 to 11, and all stages except 11 need values from 0 to 100.
    if (stage < 1 || stage > 11)
    {
        shared.failedStage = true; // outside the protocol: the flash cannot be trusted
        return;
    }
    shared.lastStage = stage;
    // Stage 11 is checked before the value range, so any error code, even a negative one, ends the
    // flash as failed.
    if (stage == 11)
    {
        // A failure report ends the flash whatever its value (the updater's error code).
        shared.failedStage = true;
        shared.progress = 0.98f;
        return;
    }
    if (value < 0 || value > 100)
    {
        shared.failedStage = true; // outside the protocol: the flash cannot be trusted
        return;
    }
    // Stages 6 and 7 fill the bar from the value, so 60 gives 0.6. Stages 8, 9 and 10 set the
    // fixed points 0.5, 0.89 and 0.98, and the other stages only update lastStage.
    if (stage == 6 || stage == 7)
        shared.progress = (float) value / 100.0f;
    else if (stage == 8)
        shared.progress = 0.5f;
    else if (stage == 9)
        shared.progress = 0.89f;
    else if (stage == 10)
    {
        shared.progress = 0.98f;
        // Stage 10 is the only report that sets finishedStage.
        shared.finishedStage = true;
    }
}
} // namespace

void firmwareProgressCallback (int stage, int value)
{
    auto& shared = SharedFirmwareProgress();
    // A report that comes after its flow has ended leaves the clock, the stages and the listener
    // untouched.
    if (!shared.active)
        return; // a late report of a flow that has ended
    // The time is stamped before the stage is checked, so even a rejected report counts as a sign
    // of life against silence.
    shared.lastReportMs = (juce::int64) juce::Time::getMillisecondCounter();
    MapReport (shared, stage, value);
    // Every accepted report notifies, including failures, so the listener sees Ended() on its next
    // turn.
    shared.Notify();
}
} // namespace zov
