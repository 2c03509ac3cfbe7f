#pragma once

#include "SarvikMouseInfo.h"

#include <Common/Settings/LightingEffect.h>

#include <array>
#include <optional>

namespace zov::sarvik
{
// The mouse's lighting as its command carries it, every byte: writing it back puts back exactly
// what was read (the third colour and all four flags too, which the page's record does not keep).
struct DeviceLighting
{
    uint8_t mode = 0, brightness = 0, speed = 0, reserved = 0, variant = 0;
    std::array<uint8_t, 9> colours{};
    std::array<int, 4> flags{};

    bool operator== (const DeviceLighting& o) const
    {
        return mode == o.mode && brightness == o.brightness && speed == o.speed && reserved == o.reserved &&
               variant == o.variant && colours == o.colours && flags == o.flags;
    }
};

// Device calls only (6 attempts each): safe on a worker thread.
std::optional<DeviceLighting> ReadDeviceLighting (const SarvikMouseInfo& device);
bool WriteDeviceLighting (const SarvikMouseInfo& device, const DeviceLighting& record);

// The page's record of a raw one, with brightness and speed taken from mouse.json (or
// default_mouse.json when mouse.json has nothing for the effect). Reads the files: message thread.
LightingEffect ToLightingEffect (const SarvikMouseInfo& device, const DeviceLighting& raw);

// Writes a lighting record to the mouse. Effects 3 and 7 choose the wave variant; every other
// effect keeps the variant the mouse has. Each device call makes up to 6 attempts.
bool WriteFWLighting (const SarvikMouseInfo& device, const LightingEffect& record);

// The mouse's lighting, with brightness and speed taken from mouse.json (re-read, under its
// lock), or from default_mouse.json when mouse.json has nothing for the effect; none when the
// mouse could not be read.
std::optional<LightingEffect> ReadFWLighting (const SarvikMouseInfo& device, DeviceLighting* raw = nullptr);
} // namespace zov::sarvik
