/*
 * Animates the colourful preview as a breathing fade. The level moves up and down between 0 and 1
 * in steps of 0.2, and each time it turns at the dark end a new random palette colour is shown.
 * SetEffect resets the level and step and starts the timer, and timerCallback moves the level and
 * redraws. The ring follows the level only when it is on; otherwise its strips stay unlit at full
 * opacity.
 */
#include "MouseColorfulComponent.h"

#include "PreviewPalette.h"

#include <random>

namespace zov::sarvik
{
MouseColorfulComponent::MouseColorfulComponent()
    : MouseColorfulComponent (DefaultPalette (Colorful))
{
}

MouseColorfulComponent::MouseColorfulComponent (std::vector<juce::Colour> palette)
    : PreviewAnimation (static_cast<juce::Component&> (*this))
    , colours (std::move (palette))
{
}

MouseColorfulComponent::~MouseColorfulComponent()
{
    StopAnimation();
}

juce::Colour MouseColorfulComponent::PickRandomColour() const
{
    if (colours.empty())
        return juce::Colour (kUnlitColour);
    // A fresh engine is seeded from random_device on every pick, so the same colour can come twice
    // in a row.
    std::random_device source;
    std::mt19937 engine (source());
    // The range is inclusive, 0 to size - 1; the empty palette has already returned above.
    std::uniform_int_distribution<size_t> index (0, colours.size() - 1);
    return ScaleColour (colours[index (engine)], brightness);
}

void MouseColorfulComponent::ShowColour (const juce::Colour& colour)
{
    if (ringOn)
        SetSideColours (colour);
    wheel.colour = colour;
}

void MouseColorfulComponent::SetEffect (bool on, const juce::Colour&, const juce::Colour&, int newBrightness,
                                        int speedValue)
{
    StopAnimation();
    ringOn = on;
    brightness = newBrightness;
    SetSideColours (juce::Colour (kUnlitColour));
    if (colours.empty())
    {
        // Nothing to show: an unlit, still mouse.
        wheel.colour = juce::Colour (kUnlitColour);
        RenderMouse (1.0f, 1.0f);
        repaint();
        return;
    }
    ShowColour (PickRandomColour());
    level = 0.0f;
    step = 0.2f;
    RenderMouse (ringOn ? 0.0f : 1.0f, 0.0f);
    repaint();
    // One breath is 2 / 0.2 = 10 steps, so each tick gets a tenth of the speed value before
    // FrameInterval.
    StartAnimation (FrameInterval (UsableSpeedValue (speedValue) / (2.0 / step)));
}

void MouseColorfulComponent::timerCallback()
{
    if (PauseWhenUnseen())
        return;
    // When a step passes an end, the step flips and the level is reflected back by one step: 1.2
    // becomes 0.8, and -0.2 becomes 0.2 with a new colour. Each breath therefore has its own
    // colour.
    level += step;
    if (level < 0.0f)
    {
        step = -step;
        level += 2.0f * step;
        ShowColour (PickRandomColour());
    }
    else if (level > 1.0f)
    {
        step = -step;
        level += 2.0f * step;
    }
    RenderMouse (ringOn ? level : 1.0f, level);
    RepaintParts();
}
} // namespace zov::sarvik
