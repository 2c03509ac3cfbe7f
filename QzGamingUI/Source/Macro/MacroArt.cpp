/*
 * Draws the macro pages' pictures in code, names each one for the picture dump, and hands them out
 * through the controls' picture cache. DrawPicture and GetPictureName switch on the same ids, and
 * Count falls through to an empty result in both. Get passes DrawPicture as the drawing callback
 * under a key made from a fixed base plus the id's value.
 */
#include "MacroArt.h"

#include <Controls/ControlPictures.h>

namespace zov::MacroArt
{
namespace
{
// The frame colour fills the icon's block, draws the body's border and erases the gap around the
// icon's front square.
const juce::Colour frame (0xff003345);

juce::Image drawRowIcon()
{
    juce::Image image (juce::Image::ARGB, 50, 40, true);
    juce::Graphics g (image);
    g.fillAll (frame);
    // Two overlapping squares: the back one outlined, the front one outlined over a cleared gap.
    g.setColour (juce::Colours::white);
    const juce::Rectangle<float> back (15.0f, 10.0f, 14.0f, 14.0f);
    const auto front = back.translated (6.0f, 6.0f);
    g.drawRect (back, 2.0f);
    // Filling the front square's area, grown by one pixel, with the block colour hides the back
    // square's lines under it. For example, the back square spans 15..29 and the front 21..35, so
    // 20..36 is cleared before the front is outlined.
    g.setColour (frame);
    g.fillRect (front.expanded (1.0f));
    g.setColour (juce::Colours::white);
    g.drawRect (front, 2.0f);
    return image;
}

juce::Image drawRowBody()
{
    juce::Image image (juce::Image::ARGB, 274, 40, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0x66003246));
    g.setColour (frame);
    // Two-pixel strips along the top (y 0..2), the bottom (y 38..40) and the right edge (x
    // 272..274); the left edge stays open.
    g.fillRect (0, 0, 274, 2);
    g.fillRect (0, 38, 274, 2);
    g.fillRect (272, 0, 2, 40);
    return image;
}

// The controls' plus sign in another colour.
juce::Image drawPlus (juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, 24, 24, true);
    juce::Graphics g (image);
    g.setColour (colour);
    // The third argument fills the add icon's alpha with the current colour, so only its shape is
    // kept and it takes the colour passed in.
    g.drawImageAt (ControlArt::DrawPicture (PictureId::AddIcon), 0, 0, true);
    return image;
}
} // namespace

juce::String GetPictureName (MacroPictureId id)
{
    switch (id)
    {
        case MacroPictureId::RowIcon:
            return "macro_row_icon";
        case MacroPictureId::RowBody:
            return "macro_row_body";
        case MacroPictureId::PlusWhite:
            return "macro_plus_white";
        case MacroPictureId::PlusBlue:
            return "macro_plus_blue";
        case MacroPictureId::Count:
            break;
    }
    // Reached only for Count, which names no picture.
    return {};
}

juce::Image DrawPicture (MacroPictureId id)
{
    switch (id)
    {
        case MacroPictureId::RowIcon:
            return drawRowIcon();
        case MacroPictureId::RowBody:
            return drawRowBody();
        case MacroPictureId::PlusWhite:
            return drawPlus (juce::Colours::white);
        case MacroPictureId::PlusBlue:
            return drawPlus (juce::Colour (0xff00b1ff));
        case MacroPictureId::Count:
            break;
    }
    return {};
}

juce::Image Get (MacroPictureId id)
{
    // Each picture gets its own key, for example RowBody (value 1) is the base plus 1.
    return ControlPictures::GetCached (0x517A'CA70'0000LL + static_cast<juce::int64> (id),
                                       [id] { return DrawPicture (id); });
}

} // namespace zov::MacroArt

namespace zov
{
ArtList GetMacroArt()
{
    // The dump draws each picture straight through DrawPicture, not through Get's cache.
    return MakeArtList<MacroPictureId> (MacroArt::GetPictureName, MacroArt::DrawPicture);
}
} // namespace zov
