/*
 * Thin wrappers over single library exports for resets, report rate, DPI, device info and the
 * firmware updater. Each setter first checks that it is off the message thread, converts the
 * device path with ToDeviceText, and turns the export's integer return into a bool. Device info is
 * the one read that retries.
 */
#include "MouseSettingsDevice.h"

#include "DeviceRetry.h"
#include "DeviceText.h"

#include <Common/Logging/Logging.h>
#include <Common/System/MessageThreadRule.h>

#include <QzMouV1.h>

namespace zov::sarvik
{
bool ResetPartToDefault (const SarvikMouseInfo& mouse, DevicePart part)
{
    ExpectOffMessageThread (__func__);
    const auto path = ToDeviceText (mouse.devicePath);
    // Any nonzero return counts as success here, while the other setters accept only 1.
    return QzMouV1_ResetPartToDefault (path.c_str(), (uint32_t) part, nullptr) != 0;
}

bool ResetToFactory (const juce::String& devicePath)
{
    ExpectOffMessageThread (__func__);
    const auto path = ToDeviceText (devicePath);
    return QzMouV1_ResetToManufactureSetting (path.c_str(), nullptr) == 1;
}

bool SetReportRate (const SarvikMouseInfo& mouse, int index)
{
    ExpectOffMessageThread (__func__);
    const auto path = ToDeviceText (mouse.devicePath);
    int err = 0;
    return QzMouV1_SetReportRate (path.c_str(), &err, (uint8_t) index) == 1;
}

bool SetDpi (const SarvikMouseInfo& mouse, int stage, const std::array<uint8_t, 5>* levels)
{
    ExpectOffMessageThread (__func__);
    const auto path = ToDeviceText (mouse.devicePath);
    int err = 0;
    // With no levels, a zeroed array fills the five level arguments and the flag argument before
    // them is 0.
    const std::array<uint8_t, 5> none{};
    const auto& l = levels != nullptr ? *levels : none;
    return QzMouV1_SetDPI (path.c_str(), &err, (uint8_t) stage, levels != nullptr ? 1 : 0, l[0], l[1], l[2], l[3],
                           l[4]) == 1;
}

std::optional<DeviceInfo> ReadDeviceInfoWithRetries (const SarvikMouseInfo& mouse)
{
    std::optional<DeviceInfo> info;
    // A record without connection or path returns empty at once: no device call and no error log.
    if (mouse.connectionType == ConnectionNone || mouse.devicePath.isEmpty())
        return info;
    // The lambda repeats while it returns false, and info keeps the last attempt's result, so it
    // is empty only when every attempt failed.
    RetryDeviceCall (
        [&]
        {
            info = ReadDeviceInfo (mouse.devicePath);
            return info.has_value();
        });
    if (!info)
        QZ_LOG_ERROR ("GetDeviceInfo fail{}", DescribeDeviceForLog (mouse));
    return info;
}

bool HasFirmwareUpdater()
{
    ExpectOffMessageThread (__func__);
    // The version text is read into a local buffer and discarded; only the nonzero return is used.
    QzChar16 version[260] = {};
    return QzMouV1_GetFWUpdateLibraryVersion (version) != 0;
}

bool StartFirmwareUpdate (const juce::String& imagePath, void (*progress) (int stage, int value))
{
    ExpectOffMessageThread (__func__);
    const auto path = ToDeviceText (imagePath);
    return QzMouV1_UpdateFW (path.c_str(), progress) == 1;
}

bool IsFirmwareUpdateRunning()
{
    return QzMouV1_IsFWUpdateRunning() == 1;
}
} // namespace zov::sarvik
