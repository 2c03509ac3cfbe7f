#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

namespace zov
{
// The macro pages' pictures, drawn by code and shared through the toolkit's image cache.
enum class MacroPictureId
{
    RowIcon,   // 50 x 40: the row's block with two overlapping squares
    RowBody,   // 274 x 40: the row's translucent body, framed top, right and bottom
    PlusWhite, // 24 x 24: "New Macro" at rest
    PlusBlue,  // 24 x 24: "New Macro" under the pointer
    Count
};

namespace MacroArt
{
juce::String GetPictureName (MacroPictureId id);
juce::Image DrawPicture (MacroPictureId id);
// The cached picture; drawn on first use.
juce::Image Get (MacroPictureId id);

// Every picture with its name, for the picture dump.
struct NamedPainter
{
    juce::String name;
    std::function<juce::Image()> draw;
};
std::vector<NamedPainter> GetPainters();
} // namespace MacroArt
} // namespace zov
