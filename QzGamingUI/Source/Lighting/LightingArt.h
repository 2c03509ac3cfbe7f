#pragma once

#include <Controls/ArtList.h>

#include <juce_graphics/juce_graphics.h>

namespace zov::sarvik
{
// The pictures of the lighting pages, drawn by code: the preview's top view of the mouse, the
// page background and the six effect buttons (normal and down).
enum class LightingPictureId
{
    MouseTopView,
    PageBackground,
    EffectButtonFirst, // normal and down picture per effect button, normal first
    Count = EffectButtonFirst + 12
};

namespace LightingArt
{
constexpr int kEffectButtonCount = 6;

LightingPictureId EffectButton (int index, bool down);
// A stable name for files and logs, e.g. "lighting_effect_breathing_down".
juce::String GetPictureName (LightingPictureId id);
// Draws one picture from scratch.
juce::Image DrawPicture (LightingPictureId id);
// The picture through the toolkit's image cache, drawn on the first request.
juce::Image Get (LightingPictureId id);
} // namespace LightingArt

// The lighting pages' pictures, for art_dump.
ArtList GetLightingArt();
} // namespace zov::sarvik
