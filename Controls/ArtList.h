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

// The list of an enumeration of pictures 0 .. Id::Count - 1, by its name and painter functions.
template <typename Id, typename NameOf, typename Draw>
ArtList MakeArtList (NameOf nameOf, Draw draw)
{
    ArtList list;
    for (int i = 0; i < static_cast<int> (Id::Count); ++i)
    {
        const auto id = static_cast<Id> (i);
        list.push_back ({nameOf (id), [id, draw] { return draw (id); }});
    }
    return list;
}

// The controls' pictures (every PictureId).
ArtList GetControlArt();
} // namespace zov
