/*
 * Draws the lighting pages' pictures with paths and fills instead of loading files: the mouse's
 * top view, the page background and a normal and a down icon for each of the six effects. Effect
 * ids come in pairs after EffectButtonFirst, with normal at even offsets and down at odd ones.
 * EffectButton, GetPictureName and DrawPicture therefore share one offset arithmetic. Get keys the
 * image cache by a fixed base plus the id, and GetLightingArt pairs each id's name with its
 * drawing for the art dump.
 */
#include "LightingArt.h"

#include "PreviewOutlines.h"

#include <Controls/ControlPictures.h>

namespace zov::sarvik
{
ArtList GetLightingArt()
{
    // The name and the drawing functions are handed over together, so every listed picture has
    // both.
    return MakeArtList<LightingPictureId> (LightingArt::GetPictureName, LightingArt::DrawPicture);
}
} // namespace zov::sarvik

namespace zov::sarvik::LightingArt
{
namespace
{
// Effect icons are square, this many pixels a side; DrawPicture makes their images at this size.
constexpr int kIconSize = 56;
const juce::Colour kBlue{0xff00b1ff};
const juce::Colour kCaption{0xffbdbdbd};
// Indexed by effect button number, in the same order as the drawings in DrawEffectIcon;
// GetPictureName picks the entry at offset / 2.
const char* const kEffectNames[kEffectButtonCount] = {"static", "breathing",   "colorful",
                                                      "waving", "circulating", "trigger"};

// The mouse's shell seen from above, symmetric about x 166.5.
juce::Path MouseBody()
{
    // The right half mirrors the left about 166.5: each x on one side is 333 minus its partner on
    // the other (118 and 215, 41 and 292, 31 and 302).
    const float c = 166.5f;
    juce::Path p;
    p.startNewSubPath (c, 3.0f);
    p.cubicTo (118.0f, 1.0f, 52.0f, 50.0f, 41.0f, 150.0f);
    p.cubicTo (33.0f, 230.0f, 31.0f, 300.0f, 38.0f, 360.0f);
    p.cubicTo (48.0f, 440.0f, 100.0f, 481.0f, c, 481.0f);
    p.cubicTo (233.0f, 481.0f, 285.0f, 440.0f, 295.0f, 360.0f);
    p.cubicTo (302.0f, 300.0f, 300.0f, 230.0f, 292.0f, 150.0f);
    p.cubicTo (281.0f, 50.0f, 215.0f, 1.0f, c, 3.0f);
    p.closeSubPath();
    return p;
}

void DrawTopView (juce::Graphics& g)
{
    const auto body = MouseBody();
    // The vertical gradient runs from the lighter grey near the top to the darker one at the
    // bottom edge.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3a4046), 166.0f, 60.0f, juce::Colour (0xff16191b),
                                             166.0f, 480.0f, false));
    g.fillPath (body);

    // The two buttons and the palm rest are separated by thin seams.
    g.setColour (juce::Colour (0xff0c0e0f));
    // The centre seam between the buttons is broken where the wheel groove sits (y 48 to 149) and
    // goes on below it down to 200.
    g.drawLine (166.5f, 4.0f, 166.5f, 50.0f, 2.0f);
    g.drawLine (166.5f, 148.0f, 166.5f, 200.0f, 2.0f);
    juce::Path palmSeam;
    palmSeam.startNewSubPath (54.0f, 195.0f);
    palmSeam.quadraticTo (166.5f, 232.0f, 279.0f, 195.0f);
    g.strokePath (palmSeam, juce::PathStrokeType (2.0f));

    // Grooves where the lights sit; the previews draw the lit parts over them.
    g.setColour (juce::Colour (0xff101213));
    g.fillPath (PreviewOutlines::LeftSide());
    g.fillPath (PreviewOutlines::RightSide());
    g.fillRoundedRectangle ({146.0f, 48.0f, 40.0f, 101.0f}, 8.0f);
    g.setColour (juce::Colour (0xff22272a));
    g.fillPath (PreviewOutlines::Wheel());

    // A small logo mark on the palm rest.
    g.setColour (juce::Colour (0xff4f575e));
    juce::Path mark;
    mark.addTriangle (166.5f, 352.0f, 150.0f, 384.0f, 183.0f, 384.0f);
    g.strokePath (mark, juce::PathStrokeType (2.0f));

    g.setColour (juce::Colour (0xff5a636b));
    // The rim is stroked last, so it lies over the body fill and the grooves.
    g.strokePath (body, juce::PathStrokeType (2.0f));
}

void DrawBackground (juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff10171b), area.getX(), area.getY(),
                                             juce::Colour (0xff07090a), area.getX(), area.getBottom(), false));
    g.fillRect (area);

    // A soft light under the preview's place on the page.
    const juce::Point<float> spot (area.getX() + 934.0f, area.getY() + 420.0f);
    // A radial fade runs from 22 % blue at the spot to clear 380 pixels away. The ellipse is 760
    // by 420, so it keeps the full width of the fade and cuts its top and bottom.
    g.setGradientFill (juce::ColourGradient (kBlue.withAlpha (0.22f), spot, kBlue.withAlpha (0.0f),
                                             spot.translated (380.0f, 0.0f), true));
    g.fillEllipse (juce::Rectangle<float> (760.0f, 420.0f).withCentre (spot));

    g.setColour (juce::Colour (0xff003345));
    // The 2-pixel frame is drawn last, over the glow.
    g.drawRect (area, 2.0f);
}

void DrawEffectIcon (juce::Graphics& g, int index, bool down)
{
    // Reduced by 1 so that the 2-pixel border stroke stays inside the 56-pixel image.
    const auto box = juce::Rectangle<float> (0, 0, kIconSize, kIconSize).reduced (1.0f);
    g.setColour (down ? juce::Colour (0xff0b2a38) : juce::Colour (0xff161d21));
    g.fillRoundedRectangle (box, 8.0f);
    g.setColour (down ? kBlue : juce::Colour (0xff2f3d44));
    g.drawRoundedRectangle (box, 8.0f, 2.0f);

    const auto ink = down ? kBlue : kCaption;
    const auto centre = box.getCentre();
    const juce::PathStrokeType stroke (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.setColour (ink);
    // The index follows kEffectNames. DrawPicture only passes 0 to 5, and any value from 5 up
    // draws the trigger icon.
    switch (index)
    {
        case 0: // always on: a lit lamp with rays
        {
            g.fillEllipse (juce::Rectangle<float> (16.0f, 16.0f).withCentre (centre));
            for (int i = 0; i < 8; ++i)
            {
                // Eight rays at 45-degree steps, angle 0 straight up (sin, -cos), each from 12 to
                // 18 pixels off the centre.
                const float angle = juce::MathConstants<float>::twoPi * (float) i / 8.0f;
                const auto dir = juce::Point<float> (std::sin (angle), -std::cos (angle));
                g.drawLine ({centre + dir * 12.0f, centre + dir * 18.0f}, 2.5f);
            }
            break;
        }
        case 1: // breathing: rings fading outwards
            for (int i = 0; i < 3; ++i)
            {
                // The rings have diameters 10, 22 and 34, with alpha 1.0, 0.7 and 0.4 from the
                // inside out.
                g.setColour (ink.withAlpha (1.0f - 0.3f * (float) i));
                g.drawEllipse (
                    juce::Rectangle<float> (10.0f + 12.0f * (float) i, 10.0f + 12.0f * (float) i).withCentre (centre),
                    2.5f);
            }
            break;
        case 2: // colorful: three overlapping drops of colour
        {
            const juce::Colour drops[3] = {juce::Colour (0xffff3b3b), juce::Colour (0xff3bff6a),
                                           juce::Colour (0xff3b7bff)};
            for (int i = 0; i < 3; ++i)
            {
                // The drops sit at 0, 120 and 240 degrees, 7 pixels from the centre, so the
                // 18-pixel circles overlap in the middle.
                const float angle = juce::MathConstants<float>::twoPi * (float) i / 3.0f;
                const auto at = centre + juce::Point<float> (std::sin (angle), -std::cos (angle)) * 7.0f;
                // Unpressed drops are desaturated to 0.25 and slightly transparent; only the down
                // picture has the full colours.
                g.setColour (down ? drops[i] : drops[i].withSaturation (0.25f).withAlpha (0.9f));
                g.fillEllipse (juce::Rectangle<float> (18.0f, 18.0f).withCentre (at));
            }
            break;
        }
        case 3: // waving: two waves
            for (int row = 0; row < 2; ++row)
            {
                juce::Path wave;
                // There are two rows, at y 22 and 34. Each wave is four half waves 8.5 wide from x
                // 11 to 45, with control points alternately 8 above and 8 below the row.
                const float y = 22.0f + 12.0f * (float) row;
                wave.startNewSubPath (11.0f, y);
                for (int i = 0; i < 4; ++i)
                    wave.quadraticTo (15.25f + 8.5f * (float) i, y + ((i % 2) == 0 ? -8.0f : 8.0f),
                                      19.5f + 8.5f * (float) i, y);
                g.strokePath (wave, stroke);
            }
            break;
        case 4: // circulating: a ring with an arrow head
        {
            juce::Path ring;
            // The arc runs clockwise from 0.4 radians to 0.2 short of a full turn. This leaves a
            // gap near the top, where the arrow head sits on the arc's start.
            ring.addCentredArc (centre.x, centre.y, 15.0f, 15.0f, 0.0f, 0.4f, juce::MathConstants<float>::twoPi - 0.2f,
                                true);
            g.strokePath (ring, stroke);
            const auto tip = centre + juce::Point<float> (std::sin (0.4f), -std::cos (0.4f)) * 15.0f;
            juce::Path head;
            head.addTriangle (tip.x - 7.0f, tip.y - 5.0f, tip.x + 1.0f, tip.y + 6.0f, tip.x - 9.0f, tip.y + 6.0f);
            g.fillPath (head);
            break;
        }
        default: // trigger: a pointer with a click burst
        {
            juce::Path pointer;
            pointer.startNewSubPath (24.0f, 22.0f);
            pointer.lineTo (24.0f, 44.0f);
            pointer.lineTo (29.5f, 38.5f);
            pointer.lineTo (34.0f, 47.0f);
            pointer.lineTo (37.5f, 45.0f);
            pointer.lineTo (33.0f, 37.0f);
            pointer.lineTo (40.0f, 37.0f);
            pointer.closeSubPath();
            g.fillPath (pointer);
            for (int i = 0; i < 3; ++i)
            {
                // The three burst lines point at -2.2, -1.5 and -0.8 radians in (cos, sin). That
                // fans them from the upper left through up to the upper right of the pointer's
                // tip, each 5 to 11 pixels out.
                const float angle = -2.2f + 0.7f * (float) i;
                const auto dir = juce::Point<float> (std::cos (angle), std::sin (angle));
                const juce::Point<float> origin (22.0f, 20.0f);
                g.drawLine ({origin + dir * 5.0f, origin + dir * 11.0f}, 2.5f);
            }
            break;
        }
    }
}

juce::Image NewImage (int w, int h)
{
    // The last argument clears the new image, so anything not drawn stays transparent.
    return juce::Image (juce::Image::ARGB, w, h, true);
}
} // namespace

LightingPictureId EffectButton (int index, bool down)
{
    // Out-of-range indexes are clamped to the first or last effect instead of failing. For
    // example, index 3 down gives EffectButtonFirst + 7.
    const int i = juce::jlimit (0, kEffectButtonCount - 1, index);
    return static_cast<LightingPictureId> (static_cast<int> (LightingPictureId::EffectButtonFirst) + 2 * i +
                                           (down ? 1 : 0));
}

juce::String GetPictureName (LightingPictureId id)
{
    switch (id)
    {
        case LightingPictureId::MouseTopView:
            return "lighting_mouse_top_view";
        case LightingPictureId::PageBackground:
            return "lighting_page_background";
        default:
            break;
    }
    // Offset 2k is effect k normal and 2k + 1 its down picture: offset 7 gives
    // "lighting_effect_waving_down". Count and any other id past the last pair get an empty name.
    const int offset = static_cast<int> (id) - static_cast<int> (LightingPictureId::EffectButtonFirst);
    if (offset < 0 || offset >= 2 * kEffectButtonCount)
        return {};
    return juce::String ("lighting_effect_") + kEffectNames[offset / 2] + (offset % 2 == 0 ? "_normal" : "_down");
}

juce::Image DrawPicture (LightingPictureId id)
{
    // Each call draws afresh; Get is the way that reuses a drawn image.
    if (id == LightingPictureId::MouseTopView)
    {
        auto image = NewImage (300, 484);
        juce::Graphics g (image);
        DrawTopView (g);
        return image;
    }
    if (id == LightingPictureId::PageBackground)
    {
        auto image = NewImage (1692, 744);
        juce::Graphics g (image);
        // The background's area is the whole image, so the glow's spot and the frame are measured
        // from its corner.
        DrawBackground (g, image.getBounds().toFloat());
        return image;
    }
    // This uses the same offset arithmetic as GetPictureName; an id outside the effect pairs
    // yields a null image.
    const int offset = static_cast<int> (id) - static_cast<int> (LightingPictureId::EffectButtonFirst);
    if (offset < 0 || offset >= 2 * kEffectButtonCount)
        return {};
    auto image = NewImage (kIconSize, kIconSize);
    juce::Graphics g (image);
    // Odd offsets are the down state.
    DrawEffectIcon (g, offset / 2, offset % 2 == 1);
    return image;
}

juce::Image Get (LightingPictureId id)
{
    // Each id gets its own key, a fixed base plus the id, so no two pictures share a cache entry;
    // the lambda draws only when asked to.
    return ControlPictures::GetCached (0x517A'11C7'0000LL + static_cast<juce::int64> (id),
                                       [id] { return DrawPicture (id); });
}
} // namespace zov::sarvik::LightingArt
