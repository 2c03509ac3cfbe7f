#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zov::sarvik::PreviewOutlines
{
enum class Part
{
    LeftSide,
    RightSide,
    Wheel
};

// Each outline as stored, decoded into a path in picture coordinates.
juce::Path LeftSide();
juce::Path RightSide();
juce::Path Wheel();

// The stored bytes of an outline.
juce::MemoryBlock Data (Part part);
} // namespace zov::sarvik::PreviewOutlines
