#pragma once

#include <cstdint>

namespace zov::sarvik
{
// Effect ids as the lighting pages, mouse.json ("Effect", "CurrentEffect") and the mouse use them.
enum LightingEffectType : uint8_t
{
    Static = 0,
    Breathing = 1,
    Colorful = 2,
    WaveFlow = 3,
    ColorCycleFlow = 4,
    Trigger = 5,
    Off = 6,
    WaveSimple = 7,
};

#pragma pack(push, 1)
// The lighting of the mouse as every layer above the device library passes it around.
struct LightingEffect
{
    uint8_t turnOn = 0;
    uint8_t ringTurnOn = 0;
    uint8_t effect = 0;     // LightingEffectType
    uint8_t brightness = 0; // 0 to 100
    uint8_t speed = 0;      // level 1 (slowest) to 5 (fastest)
    uint32_t colourA = 0;   // ARGB, as juce::Colour::getARGB
    uint32_t colourB = 0;
};
#pragma pack(pop)

static_assert (sizeof (LightingEffect) == 13, "the lighting record is packed");

inline bool operator== (const LightingEffect& a, const LightingEffect& b)
{
    return a.turnOn == b.turnOn && a.ringTurnOn == b.ringTurnOn && a.effect == b.effect &&
           a.brightness == b.brightness && a.speed == b.speed && a.colourA == b.colourA && a.colourB == b.colourB;
}

inline bool operator!= (const LightingEffect& a, const LightingEffect& b)
{
    return !(a == b);
}
} // namespace zov::sarvik
