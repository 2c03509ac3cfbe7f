#pragma once

#include <Controls/ArtList.h>

namespace zov
{
// The home page's pictures, drawn by code.
enum class HomePicture
{
    Background, // 1920 x 1080
    TitleMark,  // 25 x 25
    TitleRule,  // 1569 x 24
    GearNormal, // 86 x 86 each from here on
    GearOver,
    GearDown,
    LightNormal,
    LightOver,
    LightDown,
    MacroNormal,
    MacroOver,
    MacroDown,
    MouseNormal,
    MouseOver,
    MouseDown,
    Count
};

namespace HomeArt
{
juce::String GetName (HomePicture picture);
juce::Image Draw (HomePicture picture);
// The picture from the toolkit's image cache, drawn on first use.
juce::Image Get (HomePicture picture);
// Starts drawing the picture on a thread of its own, for a Get to come.
void DrawAhead (HomePicture picture);
} // namespace HomeArt

ArtList GetHomeArt();
} // namespace zov
