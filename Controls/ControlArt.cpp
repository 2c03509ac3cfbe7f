/*
 * Draws every control picture in code onto transparent software ARGB images, with one helper for
 * each kind of picture. DrawPicture turns a PictureId into a picture. Ids in the button-cap range
 * and the button-body range become a ButtonFill through their offset from the start of the range;
 * every other id goes through a switch. GetPictureName and GetPictureSize split the ids the same
 * way, so the order of PictureId, the name tables and the sizes here must change together. The
 * colour wheel's pixels take their hue from WheelHueForOffset, which interpolates between fixed
 * anchors by direction.
 */
#include "ControlArt.h"

#include <cmath>
#include <initializer_list>

namespace zov::ControlArt
{
namespace
{
// Shared colours: background fills the alert pieces, frame draws their borders, and accent draws
// the glows, radios, checks, icons and the switch when on.
const juce::Colour background (0xFF161616);
const juce::Colour frame (0xFF003345);
const juce::Colour accent (0xFF00B1FF);

// Indexed by ButtonFill's value, so the seven entries must stay in the enum's order; caps and
// bodies both use this table.
const char* const fillNames[] = {"primary_normal", "primary_over",   "primary_down", "secondary_normal",
                                 "secondary_over", "secondary_down", "inactive"};

int indexOf (PictureId id)
{
    return static_cast<int> (id);
}

// The true argument clears the new image, so every pixel a helper does not paint stays
// transparent.
juce::Image blank (int w, int h)
{
    return juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
}

// A closed outline through the given corners, in order.
juce::Path polygon (std::initializer_list<juce::Point<float>> corners)
{
    // The list must hold at least one corner, because the first is read without a check.
    juce::Path path;
    path.startNewSubPath (*corners.begin());
    for (auto it = corners.begin() + 1; it != corners.end(); ++it)
        path.lineTo (*it);
    path.closeSubPath();
    return path;
}

// Cap of a button: the lower-left corner is cut at 45 degrees and a darker wedge runs from
// the cut to the cap's bottom-right corner, so the button looks folded there.
juce::Image drawButtonCap (FillPair colours)
{
    // 24 x 36, the size GetPictureSize reports for every cap.
    auto image = blank (24, 36);
    juce::Graphics g (image);
    g.setColour (juce::Colour (colours.fill));
    // The cut runs from (0,27) to (9,36), 9 pixels along each axis, which gives the 45 degree
    // slope.
    g.fillPath (polygon ({{0.0f, 0.0f}, {24.0f, 0.0f}, {24.0f, 36.0f}, {9.0f, 36.0f}, {0.0f, 27.0f}}));

    // A triangle from the top of the cut to the cap's bottom-right corner and back along the
    // bottom edge to the foot of the cut.
    const auto wedge = polygon ({{0.0f, 27.0f}, {24.0f, 36.0f}, {9.0f, 36.0f}});
    // Starts at the pure wedge colour near the cut, at (6,33), and ends halfway between wedge and
    // fill at (24,36), so the fold lightens towards the right.
    g.setGradientFill (juce::ColourGradient (
        juce::Colour (colours.wedge), 6.0f, 33.0f,
        juce::Colour (colours.wedge).interpolatedWith (juce::Colour (colours.fill), 0.5f), 24.0f, 36.0f, false));
    g.fillPath (wedge);
    return image;
}

juce::Image drawSolid (int w, int h, juce::Colour colour)
{
    auto image = blank (w, h);
    // The whole image takes the colour; both the button bodies and the bases of the alert top and
    // bottom are made this way.
    image.clear (image.getBounds(), colour);
    return image;
}

juce::Image drawAlertTop()
{
    // 654 wide, which equals the corner's 36 plus the bottom strip's 618, so the three pieces line
    // up when ComposeBackground stacks them.
    auto image = drawSolid (654, 674, background);
    juce::Graphics g (image);
    g.setColour (frame);
    // Two-pixel frame along the top, left and right edges only; the corner and bottom pieces close
    // the frame below.
    g.fillRect (0, 0, 654, 2);
    g.fillRect (0, 0, 2, 674);
    g.fillRect (652, 0, 2, 674);
    return image;
}

juce::Image drawAlertCorner()
{
    auto image = blank (36, 36);
    juce::Graphics g (image);
    g.setColour (frame);
    // Outer shape in the frame colour; the background shape painted over it leaves a two-pixel
    // border.
    g.fillPath (polygon ({{0.0f, 0.0f}, {36.0f, 0.0f}, {36.0f, 36.0f}, {12.0f, 36.0f}, {0.0f, 24.0f}}));

    // The same shape moved 2 pixels inwards from the left edge, the cut and the bottom edge.
    const float cutInset = 2.0f * std::sqrt (2.0f);
    // Moving a 45 degree edge 2 pixels inwards shifts it by 2·√2 ≈ 2.83 along each axis. The inner
    // cut therefore meets the inner bottom edge (y = 34) at x ≈ 12.83 and the inner left edge (x =
    // 2) at y ≈ 23.17.
    g.setColour (background);
    g.fillPath (polygon (
        {{2.0f, 0.0f}, {36.0f, 0.0f}, {36.0f, 34.0f}, {34.0f - 24.0f + cutInset, 34.0f}, {2.0f, 26.0f - cutInset}}));
    return image;
}

juce::Image drawAlertBottom()
{
    auto image = drawSolid (618, 36, background);
    juce::Graphics g (image);
    g.setColour (frame);
    // The bottom border fills rows 34–35 and the right border fills columns 616–617; the left end
    // is open because the corner piece sits there.
    g.fillRect (0, 34, 618, 2);
    g.fillRect (616, 0, 2, 36);
    return image;
}

// A blue glow in the lower two thirds, strongest at the bottom edge.
juce::Image drawGlow (int w, int h, float topLeft, float bottomLeft, float topRight, float bottomRight)
{
    auto image = blank (w, h);
    juce::Graphics g (image);
    // The quad starts one third of the way down. For h = 40 that is y ≈ 13.3, so everything above
    // it stays clear.
    const float top = (float) h / 3.0f;
    const auto quad = polygon ({{topLeft, top}, {topRight, top}, {bottomRight, (float) h}, {bottomLeft, (float) h}});
    // Alpha rises from 0 at the top of the quad, through 0.25 at 60% of the gradient, to 0.75 at
    // the bottom edge.
    juce::ColourGradient glow (accent.withAlpha (0.0f), 0.0f, top, accent.withAlpha (0.75f), 0.0f, (float) h, false);
    glow.addColour (0.6, accent.withAlpha (0.25f));
    g.setGradientFill (glow);
    g.fillPath (quad);
    return image;
}

juce::Image drawRadio (juce::Colour ring, bool dot)
{
    auto image = blank (24, 24);
    juce::Graphics g (image);
    g.setColour (ring);
    // The 2-pixel stroke is centred on a 20-pixel circle at (2,2), so it covers 1..23 and stays
    // inside the 24-pixel image. The dot is 12 pixels wide with the same centre.
    g.drawEllipse (2.0f, 2.0f, 20.0f, 20.0f, 2.0f);
    if (dot)
        g.fillEllipse (6.0f, 6.0f, 12.0f, 12.0f);
    return image;
}

juce::Image drawCheck (bool ticked)
{
    auto image = blank (22, 22);
    juce::Graphics g (image);
    g.setColour (accent);
    // Unticked is a 2-pixel accent outline. Ticked fills the whole square with accent and then
    // strokes a white tick on top, so the fill must come first.
    if (!ticked)
    {
        g.drawRect (0, 0, 22, 22, 2);
        return image;
    }
    g.fillAll();
    juce::Path tick;
    tick.startNewSubPath (5.0f, 11.0f);
    tick.lineTo (9.0f, 15.0f);
    tick.lineTo (16.0f, 7.0f);
    g.setColour (juce::Colours::white);
    g.strokePath (tick, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    return image;
}

juce::Image drawDpiThumb()
{
    auto image = blank (24, 24);
    juce::Graphics g (image);
    // Three halos are drawn from the widest (i = 3) to the narrowest, each at 0.14 alpha, so the
    // overlaps grow denser towards the bar. For i = 3 the rectangle is (7, 1, 10, 22) with radius
    // 4. The solid 4 x 16 bar goes on last.
    for (int i = 3; i >= 1; --i)
    {
        g.setColour (accent.withAlpha (0.14f));
        g.fillRoundedRectangle ((float) (10 - i), (float) (4 - i), (float) (4 + 2 * i), (float) (16 + 2 * i),
                                (float) i + 1.0f);
    }
    g.setColour (accent);
    g.fillRect (10, 4, 4, 16);
    return image;
}

const juce::Colour batteryLine (0xE0003548);
const juce::Colour batteryGlow (0xFF0A6F8A);

// The teal glow on the inner side of the top and bottom lines, clear in rows 9 and 10.
void fillBatteryGlow (juce::Graphics& g, float width)
{
    // The top band covers rows 2–8, directly under the two-row top line, and fades from 0.45 to
    // clear. The bottom band covers rows 11–15, directly above the bottom line at row 16, and
    // rises from clear to 0.45.
    g.setGradientFill (juce::ColourGradient (batteryGlow.withAlpha (0.45f), 0.0f, 2.0f, batteryGlow.withAlpha (0.0f),
                                             0.0f, 9.0f, false));
    g.fillRect (0.0f, 2.0f, width, 7.0f);
    g.setGradientFill (juce::ColourGradient (batteryGlow.withAlpha (0.0f), 0.0f, 11.0f, batteryGlow.withAlpha (0.45f),
                                             0.0f, 16.0f, false));
    g.fillRect (0.0f, 11.0f, width, 5.0f);
}

juce::Image drawBatteryMiddle()
{
    auto image = blank (520, 18);
    juce::Graphics g (image);
    // The glow is drawn before the lines, so rows 0–1 and 16–17 are pure line colour.
    fillBatteryGlow (g, 520.0f);
    g.setColour (batteryLine);
    g.fillRect (0, 0, 520, 2);
    g.fillRect (0, 16, 520, 2);
    return image;
}

// The frame's slanted ends: the left end keeps what lies right of the slant, the right end
// what lies left of it, so both lean like a backslash.
juce::Image drawBatteryEnd (bool left)
{
    auto image = blank (20, 18);
    juce::Graphics g (image);
    // The left end keeps the region right of the line from (0,0) to (18,18), and so keeps the top
    // line. The right end keeps the triangle left of and below that line, and so keeps the bottom
    // line.
    const auto inside = left ? polygon ({{0.0f, 0.0f}, {20.0f, 0.0f}, {20.0f, 18.0f}, {18.0f, 18.0f}})
                             : polygon ({{0.0f, 0.0f}, {18.0f, 18.0f}, {0.0f, 18.0f}});
    {
        // Restores the full clip at the end of the block, so the slant stroked afterwards is not
        // cut by the clip.
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (inside);
        fillBatteryGlow (g, 20.0f);
        g.setColour (batteryLine);
        if (left)
            g.fillRect (0, 0, 20, 2);
        else
            g.fillRect (0, 16, 20, 2);
    }
    juce::Path slant;
    // The 2-pixel slant is stroked over the clip edge; its end points differ between the two ends,
    // from (1,0)–(19,18) on the left to (-0.5,0)–(17.5,18) on the right.
    slant.startNewSubPath (left ? 1.0f : -0.5f, 0.0f);
    slant.lineTo (left ? 19.0f : 17.5f, 18.0f);
    g.setColour (batteryLine);
    g.strokePath (slant, juce::PathStrokeType (2.0f));
    return image;
}

struct HueAnchor
{
    // Both values are in degrees. WheelHueForOffset needs the angles to rise from 0 to 360.
    float angle, hue;
};

// Hue in degrees at the directions measured from straight down, turning towards the right.
const HueAnchor hueAnchors[] = {{0.0f, 0.0f},     {90.0f, 47.0f},   {180.0f, 136.0f},
                                {270.0f, 235.0f}, {315.0f, 300.0f}, {360.0f, 360.0f}};

juce::Image drawWheel()
{
    constexpr int size = 150;
    const float centre = size * 0.5f;
    const float radius = size * 0.5f;
    auto image = blank (size, size);
    for (int y = 0; y < size; ++y)
    {
        for (int x = 0; x < size; ++x)
        {
            // Measures from the centre of each pixel, so the offsets are symmetric about the
            // wheel's centre at 75.
            const float dx = (float) x + 0.5f - centre;
            const float dy = (float) y + 0.5f - centre;
            const float r = std::sqrt (dx * dx + dy * dy);
            // One pixel of soft edge. For example, pixel (149,75) has dx = 74.5 and dy = 0.5, so r
            // ≈ 74.5 and alpha ≈ 0.5; any pixel with r of 75 or more is skipped.
            const float alpha = juce::jlimit (0.0f, 1.0f, radius - r);
            if (alpha <= 0.0f)
                continue;
            // Saturation grows linearly from white at the centre to full colour at the rim, with
            // brightness fixed at 1.
            const float saturation = juce::jmin (1.0f, r / radius);
            image.setPixelAt (x, y, juce::Colour::fromHSV (WheelHueForOffset (dx, dy), saturation, 1.0f, alpha));
        }
    }
    return image;
}

juce::Image drawRemoveIcon()
{
    auto image = blank (24, 24);
    juce::Graphics g (image);
    g.setColour (accent);
    // Square caps extend each open end by half the stroke width; all the subpaths below share this
    // one stroke.
    const juce::PathStrokeType stroke (1.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::square);
    // Several separate subpaths, stroked at once: a lid line, a handle above it, a tapering body
    // and two inner lines.
    juce::Path bin;
    bin.startNewSubPath (4.0f, 6.0f);
    bin.lineTo (20.0f, 6.0f);
    bin.startNewSubPath (9.5f, 6.0f);
    bin.lineTo (9.5f, 3.0f);
    bin.lineTo (14.5f, 3.0f);
    bin.lineTo (14.5f, 6.0f);
    bin.startNewSubPath (6.0f, 8.5f);
    bin.lineTo (7.0f, 21.0f);
    bin.lineTo (17.0f, 21.0f);
    bin.lineTo (18.0f, 8.5f);
    bin.startNewSubPath (10.0f, 10.0f);
    bin.lineTo (10.0f, 18.0f);
    bin.startNewSubPath (14.0f, 10.0f);
    bin.lineTo (14.0f, 18.0f);
    g.strokePath (bin, stroke);
    return image;
}

juce::Image drawAddIcon()
{
    auto image = blank (24, 24);
    juce::Graphics g (image);
    g.setColour (accent);
    // Two 18 x 2 bars cross at 11..13, so the plus is centred in the 24-pixel square.
    g.fillRect (3, 11, 18, 2);
    g.fillRect (11, 3, 2, 18);
    return image;
}
// A rounded track with its knob at the right end (on, accent blue) or the left (off, grey).
juce::Image drawSwitch (bool on)
{
    auto image = blank (54, 24);
    juce::Graphics g (image);
    // Inset by 1 so the 2-pixel outline with radius 11 stays inside the 54 x 24 image.
    const juce::Rectangle<float> track (1.0f, 1.0f, 52.0f, 22.0f);
    const juce::Colour colour = on ? accent : juce::Colour (0xFF484848);
    if (on)
    {
        // Only the on state gets the translucent fill, and the outline is drawn over it.
        g.setColour (colour.withAlpha (0.35f));
        g.fillRoundedRectangle (track, 11.0f);
    }
    g.setColour (colour);
    g.drawRoundedRectangle (track, 11.0f, 2.0f);
    // The 16-pixel knob leaves the same 3-pixel gap at either end of the track: 4 − 1 on the left,
    // and 53 − (34 + 16) on the right.
    const float knobX = on ? 34.0f : 4.0f;
    g.setColour (on ? juce::Colours::white : juce::Colour (0xFFBDBDBD));
    g.fillEllipse (knobX, 4.0f, 16.0f, 16.0f);
    return image;
}
} // namespace

FillPair GetButtonFill (ButtonFill fill)
{
    // Seven pairs in ButtonFill order, indexed without a bound check, so only the seven enum
    // values are valid. The first value of each pair fills the cap and the body; the second
    // colours the cap's wedge.
    static const FillPair table[] = {
        {0xFF00B1FF, 0xFF008DCC}, {0xFF008DCC, 0xFF0070A3}, {0xFF006A99, 0xFF00547A}, {0xFF004666, 0xFF003851},
        {0xFF003851, 0xFF002C40}, {0xFF002A3D, 0xFF002130}, {0xFF484848, 0xFF393939},
    };
    return table[static_cast<int> (fill)];
}

PictureId ButtonCap (ButtonFill fill)
{
    // For example, SecondaryOver (4) gives id 4 here and id 7 + 4 = 11 from ButtonBody.
    return static_cast<PictureId> (indexOf (PictureId::ButtonCapFirst) + static_cast<int> (fill));
}

PictureId ButtonBody (ButtonFill fill)
{
    return static_cast<PictureId> (indexOf (PictureId::ButtonBodyFirst) + static_cast<int> (fill));
}

juce::String GetPictureName (PictureId id)
{
    const int i = indexOf (id);
    // Id 11 falls in the body range 7..13, reads fillNames[4] and becomes
    // "button_body_secondary_over".
    if (i >= indexOf (PictureId::ButtonCapFirst) && i < indexOf (PictureId::ButtonBodyFirst))
        return juce::String ("button_cap_") + fillNames[i - indexOf (PictureId::ButtonCapFirst)];
    if (i >= indexOf (PictureId::ButtonBodyFirst) && i < indexOf (PictureId::AlertTop))
        return juce::String ("button_body_") + fillNames[i - indexOf (PictureId::ButtonBodyFirst)];
    // Twenty names in PictureId order from AlertTop to SwitchOff; only ids below Count have an
    // entry.
    static const char* const names[] = {"alert_top",      "alert_corner",   "alert_bottom",     "glow_0",
                                        "glow_1",         "glow_2",         "radio_unselected", "radio_selected",
                                        "radio_disabled", "check_empty",    "check_ticked",     "dpi_thumb",
                                        "battery_left",   "battery_middle", "battery_right",    "colour_wheel",
                                        "remove_icon",    "add_icon",       "switch_on",        "switch_off"};
    return names[i - indexOf (PictureId::AlertTop)];
}

juce::Rectangle<int> GetPictureSize (PictureId id)
{
    const int i = indexOf (id);
    // Ids start at 0, so everything below ButtonBodyFirst is a cap. A rectangle built from two
    // numbers sits at 0,0, so only its width and height matter.
    if (i < indexOf (PictureId::ButtonBodyFirst))
        return {24, 36};
    if (i < indexOf (PictureId::AlertTop))
        return {130, 36};
    switch (id)
    {
        case PictureId::AlertTop:
            return {654, 674};
        case PictureId::AlertCorner:
            return {36, 36};
        case PictureId::AlertBottom:
            return {618, 36};
        case PictureId::Glow1:
            return {318, 41};
        case PictureId::Glow0:
        case PictureId::Glow2:
            return {346, 40};
        case PictureId::CheckEmpty:
        case PictureId::CheckTicked:
            return {22, 22};
        case PictureId::BatteryLeft:
        case PictureId::BatteryRight:
            return {20, 18};
        case PictureId::BatteryMiddle:
            return {520, 18};
        case PictureId::ColourWheel:
            return {150, 150};
        case PictureId::SwitchOn:
        case PictureId::SwitchOff:
            return {54, 24};
        // Covers the radios, the DPI thumb and the two icons, all 24 x 24. These sizes must match
        // what the draw helpers produce.
        default:
            return {24, 24};
    }
}

juce::Image DrawPicture (PictureId id)
{
    const int i = indexOf (id);
    if (i >= indexOf (PictureId::ButtonCapFirst) && i < indexOf (PictureId::ButtonBodyFirst))
        return drawButtonCap (GetButtonFill (static_cast<ButtonFill> (i - indexOf (PictureId::ButtonCapFirst))));
    // A body is a flat 130 x 36 block in the fill colour of its pair; the wedge colour is not
    // used.
    if (i >= indexOf (PictureId::ButtonBodyFirst) && i < indexOf (PictureId::AlertTop))
        return drawSolid (
            130, 36,
            juce::Colour (GetButtonFill (static_cast<ButtonFill> (i - indexOf (PictureId::ButtonBodyFirst))).fill));

    switch (id)
    {
        case PictureId::AlertTop:
            return drawAlertTop();
        case PictureId::AlertCorner:
            return drawAlertCorner();
        case PictureId::AlertBottom:
            return drawAlertBottom();
        case PictureId::Glow0:
            return drawGlow (346, 40, 115.0f, 0.0f, 322.0f, 282.0f);
        case PictureId::Glow1:
            return drawGlow (318, 41, 32.0f, 0.0f, 283.0f, 318.0f);
        case PictureId::Glow2:
            return drawGlow (346, 40, 31.0f, 62.0f, 228.0f, 344.0f);
        case PictureId::RadioUnselected:
            return drawRadio (accent, false);
        case PictureId::RadioSelected:
            return drawRadio (accent, true);
        case PictureId::RadioDisabled:
            return drawRadio (juce::Colour (0xFF484848), false);
        case PictureId::CheckEmpty:
            return drawCheck (false);
        case PictureId::CheckTicked:
            return drawCheck (true);
        case PictureId::DpiThumb:
            return drawDpiThumb();
        case PictureId::BatteryLeft:
            return drawBatteryEnd (true);
        case PictureId::BatteryMiddle:
            return drawBatteryMiddle();
        case PictureId::BatteryRight:
            return drawBatteryEnd (false);
        case PictureId::ColourWheel:
            return drawWheel();
        case PictureId::RemoveIcon:
            return drawRemoveIcon();
        case PictureId::AddIcon:
            return drawAddIcon();
        case PictureId::SwitchOn:
            return drawSwitch (true);
        case PictureId::SwitchOff:
            return drawSwitch (false);
        // Count, or any id past the last picture, gives an invalid image.
        default:
            return {};
    }
}

float WheelHueForOffset (float dx, float dy)
{
    // The arguments are swapped on purpose, so the angle is measured from straight down (+y)
    // turning towards the right (+x). Straight down gives 0°, right gives 90°, and the result
    // lands in [0, 360) after the wrap.
    float angle = juce::radiansToDegrees (std::atan2 (dx, dy));
    if (angle < 0.0f)
        angle += 360.0f;
    // Finds the first anchor at or beyond the angle and interpolates linearly from the one before
    // it. For example, 45° lies halfway between 0° and 90°, so the hue is 23.5°, which returns
    // about 0.065.
    for (size_t i = 1; i < std::size (hueAnchors); ++i)
    {
        const auto& a = hueAnchors[i - 1];
        const auto& b = hueAnchors[i];
        if (angle <= b.angle)
        {
            const float t = (angle - a.angle) / (b.angle - a.angle);
            const float hue = a.hue + t * (b.hue - a.hue);
            // fmod turns the final anchor's 360 back into 0, so the result stays in [0, 1).
            return std::fmod (hue, 360.0f) / 360.0f;
        }
    }
    // Reached only when no anchor bounds the angle, as with NaN offsets.
    return 0.0f;
}
} // namespace zov::ControlArt
