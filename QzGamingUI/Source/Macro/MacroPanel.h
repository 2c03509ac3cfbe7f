#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zov
{
// The macro pages' panel: black, framed 2 pixels in 0xff003345, the lower-left corner cut by
// 22 pixels. The list, the editor and both recorders draw it over their whole area.
void PaintMacroPanel (juce::Graphics& g, int width, int height);
} // namespace zov
