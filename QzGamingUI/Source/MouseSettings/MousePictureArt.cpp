/*
 * Paints the mouse picture by hand into a transparent ARGB image of kWidth by kHeight. It draws a
 * shadowed, gradient-filled shell with a rim, the seam of the main buttons, the ribbed wheel, two
 * DPI buttons with arrows, the lit ring and two side buttons. It then draws seven leader lines,
 * each from a button to its hotspot row at the picture's left or right edge. GetMousePicture
 * fetches the picture through ControlPictures' cache under kCacheId. GetMouseSettingsArt lists the
 * bare painter under a name for the art list.
 */
#include "MousePictureArt.h"

#include <Controls/ControlPictures.h>

namespace zov::MousePictureArt
{
namespace
{
const juce::Colour kAccent (0xff00b1ff);
const juce::Colour kEdge (0xff003345);
const juce::Colour kShellTop (0xff2b3135);
const juce::Colour kShellBottom (0xff0c0e0f);
const juce::Colour kPart (0xff1b2024);
const juce::Colour kLeader (0xff5c6b73);

// Every shape is mirrored about this x, which is half the 503 width (503 / 2 = 251.5). kLeftEdge
// and kRightEdge are where the leader lines end.
constexpr float kCentre = 251.5f;
constexpr float kLeftEdge = 44.0f;
constexpr float kRightEdge = 459.0f;
constexpr juce::int64 kCacheId = 0x51a7c0de0001;

juce::Path Shell()
{
    juce::Path p;
    const float c = kCentre;
    // Four cubic curves run from the top middle at y 26, round the right side down to the bottom
    // at y 478, and back up the left. Each curve is mirrored about kCentre, and the shell is
    // widest, 117 either side, at y 215.
    p.startNewSubPath (c, 26.0f);
    p.cubicTo (c + 92.0f, 26.0f, c + 120.0f, 105.0f, c + 117.0f, 215.0f);
    p.cubicTo (c + 114.0f, 330.0f, c + 104.0f, 468.0f, c, 478.0f);
    p.cubicTo (c - 104.0f, 468.0f, c - 114.0f, 330.0f, c - 117.0f, 215.0f);
    p.cubicTo (c - 120.0f, 105.0f, c - 92.0f, 26.0f, c, 26.0f);
    p.closeSubPath();
    return p;
}

// The line that closes the two main buttons at their back.
juce::Path ButtonSeam()
{
    juce::Path p;
    // A shallow curve across the shell from 116 left to 116 right of the middle, pulled down
    // toward y 232, plus two short strokes on the middle line. The first runs from the top at 26
    // to 62, above the wheel; the second runs from 194 to 214, below the DPI buttons.
    p.startNewSubPath (kCentre - 116.0f, 196.0f);
    p.quadraticTo (kCentre, 232.0f, kCentre + 116.0f, 196.0f);
    p.startNewSubPath (kCentre, 26.0f);
    p.lineTo (kCentre, 62.0f);
    p.startNewSubPath (kCentre, 194.0f);
    p.lineTo (kCentre, 214.0f);
    return p;
}

void Part (juce::Graphics& g, juce::Rectangle<float> r, float corner)
{
    g.setColour (kPart);
    g.fillRoundedRectangle (r, corner);
    g.setColour (kAccent.withAlpha (0.9f));
    g.drawRoundedRectangle (r, corner, 1.5f);
}

// From a point on the mouse to the hotspot row at height y: a bend, then straight to the edge.
void Leader (juce::Graphics& g, juce::Point<float> from, float y, bool toRight)
{
    const float edge = toRight ? kRightEdge : kLeftEdge;
    // The bend keeps at least 20 from the start point and lies no nearer the middle than x 400 on
    // the right or 103 on the left. For example, the Left leader starts at 191.5, so its bend is
    // min(171.5, 103) = 103; the Right one starts at 311.5, so its bend is max(331.5, 400) = 400.
    const float bend = toRight ? juce::jmax (from.x + 20.0f, 400.0f) : juce::jmin (from.x - 20.0f, 103.0f);
    juce::Path p;
    p.startNewSubPath (from);
    p.lineTo (bend, y);
    p.lineTo (edge, y);
    g.setColour (kLeader);
    g.strokePath (p, juce::PathStrokeType (1.5f));
    g.setColour (kAccent);
    // A 7-wide dot marks the button and a 5-wide dot marks the row end.
    g.fillEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre (from));
    g.fillEllipse (juce::Rectangle<float> (5.0f, 5.0f).withCentre ({edge, y}));
}
} // namespace

juce::Image DrawMousePicture()
{
    // The last argument clears the image, so everything outside the shell stays transparent.
    juce::Image image (juce::Image::ARGB, kWidth, kHeight, true);
    juce::Graphics g (image);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    // Shadow, shell, rim.
    const auto shell = Shell();
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    // The shadow is the shell moved 6 down in translucent black. It is painted first, so the shell
    // covers all of it but the lower rim.
    g.fillPath (shell, juce::AffineTransform::translation (0.0f, 6.0f));
    g.setGradientFill (juce::ColourGradient (kShellTop, kCentre, 40.0f, kShellBottom, kCentre, 478.0f, false));
    g.fillPath (shell);
    g.setColour (kEdge);
    // A 5-wide dark stroke under a 1.5-wide accent stroke gives the rim a dark border around a
    // thin bright line.
    g.strokePath (shell, juce::PathStrokeType (5.0f));
    g.setColour (kAccent.withAlpha (0.85f));
    g.strokePath (shell, juce::PathStrokeType (1.5f));

    g.setColour (juce::Colour (0xff3b454b));
    g.strokePath (ButtonSeam(), juce::PathStrokeType (2.0f));

    // Wheel with its ribs, the two DPI buttons behind it, the lit ring and the side buttons.
    const juce::Rectangle<float> wheel (kCentre - 13.0f, 66.0f, 26.0f, 66.0f);
    Part (g, wheel, 12.0f);
    g.setColour (juce::Colour (0xff3b454b));
    // Ribs are drawn every 8, starting 10 below the wheel's top and stopping 6 above its bottom.
    // With the wheel from 66 to 132 they fall at 76, 84, and so on up to 124, which makes seven
    // ribs.
    for (float y = wheel.getY() + 10.0f; y < wheel.getBottom() - 6.0f; y += 8.0f)
        g.drawLine (wheel.getX() + 5.0f, y, wheel.getRight() - 5.0f, y, 1.5f);
    const juce::Rectangle<float> dpiUp (kCentre - 9.0f, 142.0f, 18.0f, 18.0f);
    const juce::Rectangle<float> dpiDown (kCentre - 9.0f, 166.0f, 18.0f, 18.0f);
    Part (g, dpiUp, 4.0f);
    Part (g, dpiDown, 4.0f);
    g.setColour (kAccent);
    {
        juce::Path up, down;
        // Each arrow fits inside its 18-square button. The up arrow points to 146 from a base at
        // 155, inside 142 to 160; the down arrow points to 180 from a base at 171, inside 166 to
        // 184.
        up.addTriangle (kCentre, 146.0f, kCentre - 5.0f, 155.0f, kCentre + 5.0f, 155.0f);
        down.addTriangle (kCentre, 180.0f, kCentre - 5.0f, 171.0f, kCentre + 5.0f, 171.0f);
        g.fillPath (up);
        g.fillPath (down);
    }
    // A ring 92 wide, centred on kCentre at y 364. It gets a faint 9-wide halo 5 outside it, the
    // accent line, and a dark fill reaching 20 in from each side.
    const juce::Rectangle<float> ring (kCentre - 46.0f, 318.0f, 92.0f, 92.0f);
    g.setColour (kAccent.withAlpha (0.18f));
    g.drawEllipse (ring.expanded (5.0f), 9.0f);
    g.setColour (kAccent);
    g.drawEllipse (ring, 3.0f);
    g.setColour (kEdge);
    g.fillEllipse (ring.reduced (20.0f));

    const juce::Rectangle<float> forward (kCentre - 121.0f, 214.0f, 14.0f, 44.0f);
    const juce::Rectangle<float> backward (kCentre - 120.0f, 266.0f, 14.0f, 44.0f);
    Part (g, forward, 6.0f);
    Part (g, backward, 6.0f);

    // Leader lines to the rows of the hotspots (their centres in picture coordinates).
    Leader (g, {kCentre - 60.0f, 84.0f}, 72.0f, false);                    // Left
    Leader (g, {kCentre + 60.0f, 84.0f}, 69.0f, true);                     // Right
    // The wheel and DPI leaders start at the right side of their part: the centre is moved by half
    // the part's width, 13 for the wheel and 9 for the DPI buttons. This way the line leaves the
    // part instead of crossing it.
    Leader (g, wheel.getCentre().translated (13.0f, 0.0f), 225.0f, true);  // Middle
    Leader (g, forward.getCentre(), 225.0f, false);                        // Forward
    Leader (g, backward.getCentre(), 380.0f, false);                       // Backward
    Leader (g, dpiUp.getCentre().translated (9.0f, 0.0f), 323.0f, true);   // DPI Up
    Leader (g, dpiDown.getCentre().translated (9.0f, 0.0f), 381.0f, true); // DPI Down
    return image;
}

juce::Image GetMousePicture()
{
    // The cache is keyed by kCacheId and given DrawMousePicture as its painter, so the cached
    // picture and the listed art come from the same code.
    return ControlPictures::GetCached (kCacheId, &DrawMousePicture);
}
} // namespace zov::MousePictureArt

namespace zov
{
ArtList GetMouseSettingsArt()
{
    // Lists the raw painter, not the cached image, under the name "mouse_picture".
    return {{"mouse_picture", &MousePictureArt::DrawMousePicture}};
}
} // namespace zov
