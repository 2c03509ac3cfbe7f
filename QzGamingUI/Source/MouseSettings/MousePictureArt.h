#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <utility>
#include <vector>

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

// (name, painter) of every picture of this folder, for the art dump.
std::vector<std::pair<juce::String, std::function<juce::Image()>>> GetPictureList();
} // namespace MousePictureArt
} // namespace zov
