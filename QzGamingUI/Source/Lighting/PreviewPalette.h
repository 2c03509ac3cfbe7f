#pragma once

#include <Common/Settings/LightingEffect.h>

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace zov::sarvik
{
// The colours default_mouse.json gives an effect, as stored (not yet scaled by brightness).
std::vector<juce::Colour> DefaultPalette (uint8_t effect);
} // namespace zov::sarvik
