#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qztest
{
// Paints a component and its children into a transparent image of its size, without a window.
inline juce::Image render (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}
} // namespace qztest
