#pragma once

#include <Controls/ArtList.h>

#include <juce_graphics/juce_graphics.h>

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

} // namespace MacroArt

// The macro pages' pictures, for the picture dump.
ArtList GetMacroArt();
} // namespace zov
