/*
 * Draws the ring of a preview as the colour list wrapped once around the mouse, with colourIndex
 * at the top of both side strips. The right strip takes the first half of the list top-down and
 * the left strip the rest bottom-up, each as a vertical gradient, while the wheel keeps its flat
 * colour. ListColour turns any position into a list entry at the current brightness. With the ring
 * off or an empty list, RenderMouse hands over to the base class's flat rendering.
 */
#include "CirculatingRingPreview.h"

namespace zov::sarvik
{
CirculatingRingPreview::CirculatingRingPreview (std::vector<juce::Colour> list)
    : PreviewAnimation (static_cast<juce::Component&> (*this))
    , colours (std::move (list))
{
}

CirculatingRingPreview::~CirculatingRingPreview()
{
    StopAnimation();
}

juce::Colour CirculatingRingPreview::ListColour (int position) const
{
    const int n = (int) colours.size();
    // The double modulo also maps negative positions: with 5 colours, position -1 gives ((-1 % 5)
    // + 5) % 5 = 4. The list must not be empty; RenderMouse checks this before any call gets here.
    return ScaleColour (colours[(size_t) (((position % n) + n) % n)], brightness);
}

void CirculatingRingPreview::RenderGradientSide (OutlinePart& part, int first, int stops, bool bottomUp, float opacity)
{
    if (stops == 0)
    {
        // One colour has no interval to spread over: a flat strip.
        part.outline.setFill (ListColour (first));
    }
    else
    {
        const auto area = part.outline.getDrawableBounds();
        juce::ColourGradient gradient;
        gradient.point1 = {0.0f, area.getY()};
        gradient.point2 = {0.0f, area.getBottom()};
        gradient.isRadial = false;
        // Stops go in from the top: the toolkit replaces, rather than inserts, a stop at 0.
        for (int j = 0; j <= stops; ++j)
            gradient.addColour ((double) j / stops, ListColour (first + (bottomUp ? stops - j : j)));
        part.outline.setFill (juce::FillType (gradient));
    }
    RenderPart (part, opacity);
}

void CirculatingRingPreview::RenderMouse (float ringOpacity, float wheelOpacity)
{
    if (!ringOn || colours.empty())
    {
        PreviewMouseComponent::RenderMouse (ringOpacity, wheelOpacity);
        return;
    }
    wheel.outline.setFill (wheel.colour);
    RenderPart (wheel, wheelOpacity);

    const int n = (int) colours.size();
    // With 5 colours and index 0, a is 2. The right strip runs positions 0, 1, 2 downwards. The
    // left strip starts at 2 with 3 intervals and runs bottom-up, so its top is 5, which wraps to
    // 0. Both tops show entry 0 and both bottoms show entry 2, which closes the loop. With one
    // colour, the right strip is flat.
    const int a = n / 2;
    RenderGradientSide (rightSide, colourIndex, a, false, ringOpacity);
    RenderGradientSide (leftSide, colourIndex + a, n - a, true, ringOpacity);
}
} // namespace zov::sarvik
