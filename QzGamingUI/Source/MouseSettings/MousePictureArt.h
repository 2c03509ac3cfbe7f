#pragma once

#include <Controls/ArtList.h>

#include <juce_graphics/juce_graphics.h>

namespace zov
{
// The pictures of the mouse pages, drawn by our own painters.
namespace MousePictureArt
{
constexpr int kWidth = 503;
constexpr int kHeight = 500;

// The mouse seen from above with a leader line from each of its seven buttons toward the row of
// its hotspot (left column ends at x 44, right column starts at x 459 of the picture).
juce::Image DrawMousePicture();
// The same, decoded once per process through the image cache.
juce::Image GetMousePicture();
} // namespace MousePictureArt

// The pictures of this folder, for the art dump.
ArtList GetMouseSettingsArt();
} // namespace zov
