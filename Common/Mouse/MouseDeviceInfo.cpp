#include "MouseDeviceInfo.h"

#include "DeviceText.h"

#include <Common/System/MessageThreadRule.h>

#include <QzMouV1.h>

namespace zov::sarvik
{
std::optional<DeviceInfo> ReadDeviceInfo (const juce::String& devicePath)
{
    ExpectOffMessageThread (__func__);
    const auto path = ToDeviceText (devicePath);
    DeviceInfo info;
    ConnectionType type = ConnectionNone;
    QzULong32 v1 = 0, v2 = 0, v3 = 0;
    auto& b = info.bytes;
    int err = 0;
    if (QzMouV1_GetDeviceInfo (path.c_str(), &err, &type, &v1, &v2, &v3, &info.word, &b[0], &b[1], &b[2], &b[3], &b[4],
                               &b[5], &b[6], &b[7], &b[8], &b[9]) == 0)
        return std::nullopt;

    info.connectionType = type;
    info.version1 = (uint32_t) v1;
    info.version2 = (uint32_t) v2;
    info.version3 = (uint32_t) v3;
    return info;
}

std::optional<uint8_t> ReadBatteryLevel (const juce::String& devicePath)
{
    ExpectOffMessageThread (__func__);
    const auto path = ToDeviceText (devicePath);
    uint8_t buffer[60]{};
    uint16_t length = sizeof (buffer);
    int err = 0;
    if (QzMouV1_GetBatteryLevel (path.c_str(), &err, buffer, &length) == 0)
        return std::nullopt;
    // The level is the payload's byte 6; the library reports the payload length plus the 5
    // header bytes. A shorter payload left that byte at 0, which would read as an empty battery.
    constexpr uint16_t kHeaderBytes = 5;
    if (length < kHeaderBytes + 7)
        return std::nullopt;
    return buffer[6];
}
} // namespace zov::sarvik
