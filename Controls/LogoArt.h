#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zov::ControlArt
{
// The product logo of the tray icon: a blue rounded square holding a white mouse outline with
// its wheel, square, transparent outside the rounded corners.
juce::Image DrawLogo (int size);
} // namespace zov::ControlArt
