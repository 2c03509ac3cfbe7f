#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

namespace zov
{
// One picture a folder draws by code: a stable file name and its painter. Each folder of the
// settings program keeps one list, so the pictures can be dumped and timed folder by folder.
struct NamedPainter
{
    juce::String name;
    std::function<juce::Image()> paint;
};
using ArtList = std::vector<NamedPainter>;

// The controls' pictures (every PictureId).
ArtList GetControlArt();
} // namespace zov
