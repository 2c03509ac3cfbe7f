/*
 * Translates between the page's LightingEffect record and the mouse's lighting command, and reads
 * and writes the raw command with retried QzMouV1 calls. The two wave effects share one device
 * mode and differ by the variant byte. WriteFWLighting maps the record out. ToLightingEffect maps
 * a read back and takes brightness and speed from the settings files rather than from the device.
 * ReadFWLighting chains ReadDeviceLighting and ToLightingEffect. The raw read and write pair
 * round-trips every byte.
 */
#include "MouseLightingCommon.h"

#include "DeviceRetry.h"
#include "DeviceText.h"

#include <Common/Logging/Logging.h>
#include <Common/Settings/MouseJson.h>
#include <Common/System/MessageThreadRule.h>

#include <QzMouV1.h>

namespace zov::sarvik
{
namespace
{
constexpr uint8_t kModeOff = 6;
constexpr uint8_t kModeWave = 3;

// Channel bytes of a 0xAARRGGBB value; the alpha byte is never sent.
uint8_t Red (uint32_t argb)
{
    return (uint8_t) (argb >> 16);
}
uint8_t Green (uint32_t argb)
{
    return (uint8_t) (argb >> 8);
}
uint8_t Blue (uint32_t argb)
{
    return (uint8_t) argb;
}

uint32_t Opaque (uint8_t r, uint8_t g, uint8_t b)
{
    // Alpha is forced to 0xFF: (0x12, 0x34, 0x56) gives 0xFF123456.
    return 0xFF000000u | ((uint32_t) r << 16) | ((uint32_t) g << 8) | b;
}

std::optional<uint8_t> ReadVariant (const DeviceText& path)
{
    uint8_t variant = 0;
    const bool ok = RetryDeviceCall (
        [&]
        {
            // Only the variant is asked for; every other out-parameter is null.
            return QzMouV1_GetLightingInfoEx (path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, &variant,
                                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr, nullptr) == 1;
        });
    if (!ok)
        return std::nullopt;
    return variant;
}
} // namespace

bool WriteFWLighting (const SarvikMouseInfo& device, const LightingEffect& record)
{
    ExpectOffMessageThread (__func__);
    const auto path = ToDeviceText (device.devicePath);

    uint8_t mode = record.effect;
    uint8_t variant = 0;
    // Both wave effects go out as mode 3; only the variant tells them apart (1 for WaveSimple, 0
    // for WaveFlow).
    if (record.effect == WaveSimple)
    {
        mode = kModeWave;
        variant = 1;
    }
    else if (record.effect == WaveFlow)
    {
        mode = kModeWave;
        variant = 0;
    }
    else
    {
        // Keeping the mouse's variant lets it remember which wave effect was used last.
        const auto current = ReadVariant (path);
        // When the variant cannot be read, nothing is written, so the mouse keeps its whole
        // previous lighting.
        if (!current)
        {
            QZ_LOG_INFO ("WriteFWLighting: QzMouV1_GetLightingInfoEx fail{}", DescribeDeviceForLog (device));
            return false;
        }
        variant = *current;
    }

    // A record speed of 0 sends 2; any other speed is sent one lower, so speed 3 also sends 2 and
    // speed 1 sends 0.
    const uint8_t speed = record.speed == 0 ? (uint8_t) 2 : (uint8_t) (record.speed - 1);
    // Turning the light off still sends brightness, speed and colours; only the mode becomes off.
    const uint8_t sentMode = record.turnOn != 0 ? mode : kModeOff;
    const uint32_t a = record.colourA;
    const uint32_t b = record.colourB;
    const int ring = record.ringTurnOn;

    const bool ok = RetryDeviceCall (
        [&]
        {
            // The third colour goes out as zeros. The ring setting fills flags 1 and 3 (flags 0
            // and 2 are 1), so ToLightingEffect finds it whichever connection type picks the flag.
            return QzMouV1_SetLightingInfoEx (path.c_str(), nullptr, sentMode, record.brightness, speed, 0, variant,
                                              Red (a), Green (a), Blue (a), Red (b), Green (b), Blue (b), 0, 0, 0, 1,
                                              ring, 1, ring) == 1;
        });
    if (!ok)
        QZ_LOG_INFO ("WriteFWLighting: QzMouV1_SetLightingInfoEx fail{}", DescribeDeviceForLog (device));
    return ok;
}

std::optional<DeviceLighting> ReadDeviceLighting (const SarvikMouseInfo& device)
{
    ExpectOffMessageThread (__func__);
    const auto path = ToDeviceText (device.devicePath);
    DeviceLighting r;
    auto& c = r.colours;
    auto& f = r.flags;
    const bool ok = RetryDeviceCall (
        [&]
        {
            // err is reset on each attempt.
            int err = 0;
            return QzMouV1_GetLightingInfoEx (path.c_str(), &err, &r.mode, &r.brightness, &r.speed, &r.reserved,
                                              &r.variant, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7], &c[8],
                                              &f[0], &f[1], &f[2], &f[3]) == 1;
        });
    if (!ok)
    {
        QZ_LOG_INFO ("ReadFWLighting: QzMouV1_GetLightingInfoEx fail{}", DescribeDeviceForLog (device));
        return std::nullopt;
    }
    return r;
}

bool WriteDeviceLighting (const SarvikMouseInfo& device, const DeviceLighting& r)
{
    ExpectOffMessageThread (__func__);
    const auto path = ToDeviceText (device.devicePath);
    const auto& c = r.colours;
    const auto& f = r.flags;
    // Every field of r is sent as given, so writing back what ReadDeviceLighting returned leaves
    // the mouse unchanged.
    const bool ok = RetryDeviceCall (
        [&]
        {
            return QzMouV1_SetLightingInfoEx (path.c_str(), nullptr, r.mode, r.brightness, r.speed, r.reserved,
                                              r.variant, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], f[0],
                                              f[1], f[2], f[3]) == 1;
        });
    if (!ok)
        QZ_LOG_INFO ("WriteDeviceLighting: QzMouV1_SetLightingInfoEx fail{}", DescribeDeviceForLog (device));
    return ok;
}

LightingEffect ToLightingEffect (const SarvikMouseInfo& device, const DeviceLighting& raw)
{
    const auto mode = raw.mode;
    const auto& c = raw.colours;
    LightingEffect r;
    // Mode 3 with variant 1 becomes WaveSimple; any other mode, including mode 3 with variant 0,
    // is used as the effect number itself.
    r.effect = (mode == kModeWave && raw.variant == 1) ? (uint8_t) WaveSimple : mode;
    r.turnOn = mode != kModeOff ? 1 : 0;
    // Connection type 0 keeps the ring state in flag 1; every other type keeps it in flag 3.
    const int ringFlag = device.connectionType == 0 ? raw.flags[1] : raw.flags[3];
    r.ringTurnOn = ringFlag != 0 ? 1 : 0;

    if (mode != kModeOff)
    {
        // Without saved settings for the effect (no mouse.json yet, or an older one), writing
        // brightness 0 back would darken the mouse: take the shipped defaults instead.
        const MouseJson* store = GetMouseJson();
        if (!store->HasEffect (r.effect))
            store = GetDefaultMouseJson();
        r.brightness = (uint8_t) store->GetEffectBrightness (r.effect);
        r.speed = store->GetEffectSpeed (r.effect);
    }
    else
    {
        // With the light off, the settings files are not read: brightness 100 and speed 3 are
        // fixed.
        r.brightness = 100;
        r.speed = 3;
    }

    // Only the first six colour bytes become colours; the third colour survives only in raw.
    r.colourA = Opaque (c[0], c[1], c[2]);
    r.colourB = Opaque (c[3], c[4], c[5]);
    return r;
}

std::optional<LightingEffect> ReadFWLighting (const SarvikMouseInfo& device, DeviceLighting* raw)
{
    const auto read = ReadDeviceLighting (device);
    if (!read)
        return std::nullopt;
    // raw is optional; with it, a caller can later write back exactly what was read.
    if (raw != nullptr)
        *raw = *read;
    return ToLightingEffect (device, *read);
}
} // namespace zov::sarvik
