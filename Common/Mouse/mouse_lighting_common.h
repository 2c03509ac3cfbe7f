#pragma once

#include "SarvikMouseInfo.h"

#include <Common/Sarvik/LightingEffect.h>

#include <optional>

namespace zov::sarvik
{
// Writes a lighting record to the mouse. Effects 3 and 7 choose the wave variant; every other
// effect keeps the variant the mouse has. Each device call makes up to 6 attempts.
bool WriteFWLighting (const SarvikMouseInfo& device, const LightingEffect& record);

// The mouse's lighting, with brightness and speed taken from mouse.json (re-read, under its
// lock), or from default_mouse.json when mouse.json has nothing for the effect; none when the
// mouse could not be read.
std::optional<LightingEffect> ReadFWLighting (const SarvikMouseInfo& device);

// 7 (WaveSimple) when the mouse's wave variant is 1, else 3 (WaveFlow); 3 when it cannot be read.
uint8_t GetLastWaveEffect (const SarvikMouseInfo& device);
} // namespace zov::sarvik
