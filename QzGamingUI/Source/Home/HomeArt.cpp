/*
 * Draws the home page's pictures in code and serves them through the image cache that the control
 * pictures use. Each picture is identified by its HomePicture value. That value gives the cache
 * key, indexes the name table and selects the drawing routine in Draw. The four page buttons share
 * one 86 x 86 routine that draws the state's glow and colour first and the symbol after. Get draws
 * a picture on a cache miss, and DrawAhead hands the same key and drawing function to
 * ControlPictures::DrawAhead.
 */
#include "HomeArt.h"

#include <Controls/ControlPictures.h>

namespace zov
{
namespace
{
const juce::Colour background (0xFF161616);
const juce::Colour accent (0xFF00B1FF);
const juce::Colour grey (0xFF646464);

juce::Image Blank (int w, int h)
{
    return juce::Image (juce::Image::ARGB, w, h, true);
}

juce::int64 CacheKey (HomePicture picture)
{
    // One fixed base plus the enum value gives each picture its own key in the shared cache.
    return 0x486f6d6541727400LL + (int) picture;
}

juce::Image DrawBackground()
{
    // Opaque: no alpha to keep, and nothing to clear before the fill.
    juce::Image image (juce::Image::RGB, 1920, 1080, false);
    juce::Graphics g (image);
    g.fillAll (background);
    // A soft light behind the mouse preview and a faint floor line under the buttons.
    juce::ColourGradient glow (accent.withAlpha (0.16f), 960.0f, 500.0f, accent.withAlpha (0.0f), 960.0f, 1000.0f,
                               true);
    g.setGradientFill (glow);
    g.fillEllipse (460.0f, 0.0f, 1000.0f, 1000.0f);
    g.setColour (juce::Colour (0xFF003345));
    g.fillRect (151, 760, 1618, 1);
    return image;
}

juce::Image DrawTitleMark()
{
    auto image = Blank (25, 25);
    juce::Graphics g (image);
    juce::Path stroke;
    // A single diagonal stroke from lower left to upper right, 4 px wide.
    stroke.startNewSubPath (6.0f, 22.0f);
    stroke.lineTo (19.0f, 3.0f);
    g.setColour (accent);
    g.strokePath (stroke, juce::PathStrokeType (4.0f));
    return image;
}

juce::Image DrawTitleRule()
{
    auto image = Blank (1569, 24);
    juce::Graphics g (image);
    g.setColour (juce::Colour (0xFF1C1C1C));
    // The top 23 rows are dark grey and the last row is the accent line, filling the 24-row
    // picture.
    g.fillRect (0, 0, 1569, 23);
    g.setColour (accent.withAlpha (0.8f));
    g.fillRect (0, 23, 1569, 1);
    return image;
}

enum class State
{
    Normal,
    Over,
    Down
};

// The symbol's colour and a glow under it for the lit states.
juce::Colour Prepare (juce::Graphics& g, State state)
{
    // The normal state draws no glow and returns grey.
    if (state == State::Normal)
        return grey;
    // The glow is centred on the button and fades to clear at its edge, radius 43. The pressed
    // state glows brighter, at 0.45 against 0.3 for hover.
    juce::ColourGradient glow (accent.withAlpha (state == State::Down ? 0.45f : 0.3f), 43.0f, 43.0f,
                               accent.withAlpha (0.0f), 43.0f, 0.0f, true);
    g.setGradientFill (glow);
    g.fillEllipse (0.0f, 0.0f, 86.0f, 86.0f);
    return state == State::Down ? juce::Colour (0xFF00B1F1) : juce::Colour (0xFF00A8F1);
}

// An 86 x 86 page button: the state's glow, then the symbol in the state's colour.
juce::Image DrawButton (void (*symbol) (juce::Graphics&), State state)
{
    auto image = Blank (86, 86);
    juce::Graphics g (image);
    // Prepare runs as the argument, so the glow is filled before setColour replaces the gradient
    // fill with the symbol's colour.
    g.setColour (Prepare (g, state));
    symbol (g);
    return image;
}

void GearSymbol (juce::Graphics& g)
{
    // Eight teeth, 45 degrees apart. Each is a 10 x 12 block lying between radius 20 and 32 of the
    // centre, rotated about the origin and then moved to the centre (43,43).
    for (int i = 0; i < 8; ++i)
    {
        juce::Path tooth;
        tooth.addRectangle (-5.0f, -32.0f, 10.0f, 12.0f);
        g.fillPath (
            tooth,
            juce::AffineTransform::rotation (i * juce::MathConstants<float>::pi / 4.0f).translated (43.0f, 43.0f));
    }
    g.drawEllipse (22.0f, 22.0f, 42.0f, 42.0f, 7.0f);
    g.drawEllipse (36.0f, 36.0f, 14.0f, 14.0f, 3.0f);
}

void LightSymbol (juce::Graphics& g)
{
    g.fillEllipse (31.0f, 31.0f, 24.0f, 24.0f);
    // Eight rays at 45-degree steps, each drawn from radius 20 to 32 around the filled 24 px disc.
    for (int i = 0; i < 8; ++i)
    {
        const float angle = i * juce::MathConstants<float>::pi / 4.0f;
        const juce::Point<float> c (43.0f, 43.0f);
        g.drawLine ({c.getPointOnCircumference (20.0f, angle), c.getPointOnCircumference (32.0f, angle)}, 4.0f);
    }
}

void MacroSymbol (juce::Graphics& g)
{
    g.drawRoundedRectangle (15.0f, 17.0f, 56.0f, 52.0f, 8.0f, 4.0f);
    g.fillRect (41.0f, 29.0f, 4.0f, 28.0f);
    g.fillRect (29.0f, 41.0f, 28.0f, 4.0f);
}

void MouseSymbol (juce::Graphics& g)
{
    g.drawRoundedRectangle (25.0f, 10.0f, 36.0f, 66.0f, 18.0f, 4.0f);
    g.drawLine (43.0f, 10.0f, 43.0f, 34.0f, 3.0f);
    g.fillRoundedRectangle (40.0f, 20.0f, 6.0f, 10.0f, 3.0f);
}

// Must follow HomePicture's order. The assertion checks only the count, not the order.
const char* const kNames[] = {"home_background", "home_title_mark", "home_title_rule", "gear_normal", "gear_over",
                              "gear_down",       "rgb_normal",      "rgb_over",        "rgb_down",    "macro_normal",
                              "macro_over",      "macro_down",      "mouse_normal",    "mouse_over",  "mouse_down"};
static_assert (sizeof (kNames) / sizeof (kNames[0]) == (size_t) HomePicture::Count, "one name per picture");
} // namespace

namespace HomeArt
{
juce::String GetName (HomePicture picture)
{
    // Indexes the table directly by the enum's value.
    return kNames[(int) picture];
}

juce::Image Draw (HomePicture picture)
{
    switch (picture)
    {
        case HomePicture::Background:
            return DrawBackground();
        case HomePicture::TitleMark:
            return DrawTitleMark();
        case HomePicture::TitleRule:
            return DrawTitleRule();
        case HomePicture::GearNormal:
            return DrawButton (GearSymbol, State::Normal);
        case HomePicture::GearOver:
            return DrawButton (GearSymbol, State::Over);
        case HomePicture::GearDown:
            return DrawButton (GearSymbol, State::Down);
        case HomePicture::LightNormal:
            return DrawButton (LightSymbol, State::Normal);
        case HomePicture::LightOver:
            return DrawButton (LightSymbol, State::Over);
        case HomePicture::LightDown:
            return DrawButton (LightSymbol, State::Down);
        case HomePicture::MacroNormal:
            return DrawButton (MacroSymbol, State::Normal);
        case HomePicture::MacroOver:
            return DrawButton (MacroSymbol, State::Over);
        case HomePicture::MacroDown:
            return DrawButton (MacroSymbol, State::Down);
        case HomePicture::MouseNormal:
            return DrawButton (MouseSymbol, State::Normal);
        case HomePicture::MouseOver:
            return DrawButton (MouseSymbol, State::Over);
        case HomePicture::MouseDown:
            return DrawButton (MouseSymbol, State::Down);
        // Count is not a picture, so it falls through to the empty image.
        case HomePicture::Count:
            break;
    }
    return {};
}

juce::Image Get (HomePicture picture)
{
    // The key is computed the same way as in DrawAhead, so a picture drawn ahead is the one found
    // here.
    return ControlPictures::GetCached (CacheKey (picture), [picture] { return Draw (picture); });
}

void DrawAhead (HomePicture picture)
{
    ControlPictures::DrawAhead (CacheKey (picture), [picture] { return Draw (picture); });
}
} // namespace HomeArt

ArtList GetHomeArt()
{
    // Hands the name and drawing functions to MakeArtList for the HomePicture enum.
    return MakeArtList<HomePicture> (HomeArt::GetName, HomeArt::Draw);
}
} // namespace zov
