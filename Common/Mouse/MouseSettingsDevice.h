#pragma once

#include "MouseDeviceInfo.h"
#include "SarvikMouseInfo.h"

#include <array>
#include <cstdint>
#include <optional>

namespace zov::sarvik
{
// The device calls of the performance settings, the resets and the firmware update: every page
// reaches the mouse through functions of this folder. Device calls only, so they belong on the
// device thread (MouseWork), never on the message thread; each calls its export once unless it
// says otherwise.

// What the mouse can put back to its defaults by itself.
enum class DevicePart : uint32_t
{
    Lighting = 0,
    Dpi = 2,
    ReportRate = 3
};

bool ResetPartToDefault (const SarvikMouseInfo& mouse, DevicePart part);
// The mouse back to its factory settings.
bool ResetToFactory (const juce::String& devicePath);

// The report rate by index (0 to 3: 125 to 1000 Hz).
bool SetReportRate (const SarvikMouseInfo& mouse, int index);
// The DPI stage (0 to 4), with the five levels when levels is given.
bool SetDpi (const SarvikMouseInfo& mouse, int stage, const std::array<uint8_t, 5>* levels);

// The device info with up to 6 attempts (the lighting reads' rule); none for the empty record.
std::optional<DeviceInfo> ReadDeviceInfoWithRetries (const SarvikMouseInfo& mouse);

// The firmware updater the library loads: whether this system has one, starting an update
// (true when it was started on the library's own thread), and whether that thread has not yet
// returned from the updater.
bool HasFirmwareUpdater();
bool StartFirmwareUpdate (const juce::String& imagePath, void (*progress) (int stage, int value));
bool IsFirmwareUpdateRunning();
} // namespace zov::sarvik
