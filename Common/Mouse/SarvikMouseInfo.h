#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace zov
{
// The core's copy of one device record of the device library. The empty record (connection
// type 3, empty path) stands for "no mouse".
struct SarvikMouseInfo
{
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t usage = 0;
    uint16_t usagePage = 0;
    int32_t connectionType = 3; // 0 cable, 1 radio receiver, 2 Bluetooth, 3 none
    juce::String devicePath;
    uint8_t resetNotice = 0;
    uint8_t lightingNotice = 0;
    uint8_t buttonNotice = 0;
    uint16_t buttonIndex = 0;

    bool IsEmpty() const { return connectionType == 3 && devicePath.isEmpty(); }
};
} // namespace zov
