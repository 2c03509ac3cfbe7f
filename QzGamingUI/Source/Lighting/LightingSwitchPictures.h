#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov::sarvik::LightingSwitchPictures
{
// The 54 x 24 on or off picture of a lighting switch, through the image cache.
juce::Image Get (bool on);
// Gives an image button the switch picture for its state.
void Show (juce::ImageButton& button, bool on);
} // namespace zov::sarvik::LightingSwitchPictures
