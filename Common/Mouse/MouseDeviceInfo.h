#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <optional>

namespace zov::sarvik
{
// The mouse's device info and battery level, one attempt each. Device calls: they belong on the
// device thread (MouseWork), never on the message thread.

struct DeviceInfo
{
    int32_t connectionType = 3;
    uint32_t version1 = 0;
    uint32_t version2 = 0;
    uint32_t version3 = 0;
    uint16_t word = 0;
    std::array<uint8_t, 10> bytes{};
};
// The connection type, firmware versions and the record's other fields; none when the mouse did not answer.
std::optional<DeviceInfo> ReadDeviceInfo (const juce::String& path);
// The battery level in percent.
std::optional<uint8_t> ReadBatteryLevel (const juce::String& path);
} // namespace zov::sarvik
