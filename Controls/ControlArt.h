#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zov
{
// Every picture the controls show, drawn by code so that sizes, colours and the colour
// wheel's pixels are the same on every run.
enum class PictureId
{
    // Button cap and body for the seven fills of ButtonFill, cap first.
    ButtonCapFirst,
    ButtonBodyFirst = ButtonCapFirst + 7,
    AlertTop = ButtonBodyFirst + 7,
    AlertCorner,
    AlertBottom,
    Glow0,
    Glow1,
    Glow2,
    RadioUnselected,
    RadioSelected,
    RadioDisabled,
    CheckEmpty,
    CheckTicked,
    DpiThumb,
    BatteryLeft,
    BatteryMiddle,
    BatteryRight,
    ColourWheel,
    RemoveIcon,
    AddIcon,
    // The on/off switch of the settings pages, 54 x 24.
    SwitchOn,
    SwitchOff,
    Count
};

enum class ButtonFill
{
    PrimaryNormal,
    PrimaryOver,
    PrimaryDown,
    SecondaryNormal,
    SecondaryOver,
    SecondaryDown,
    Inactive
};

namespace ControlArt
{
struct FillPair
{
    juce::uint32 fill, wedge;
};

FillPair GetButtonFill (ButtonFill fill);
PictureId ButtonCap (ButtonFill fill);
PictureId ButtonBody (ButtonFill fill);

// A stable name for files and logs, e.g. "button_cap_primary_normal".
juce::String GetPictureName (PictureId id);
juce::Rectangle<int> GetPictureSize (PictureId id);

// Draws one picture from scratch.
juce::Image DrawPicture (PictureId id);

// The wheel's hue (0..1) for a direction, given as the offset from the centre in pixels.
float WheelHueForOffset (float dx, float dy);
} // namespace ControlArt
} // namespace zov
