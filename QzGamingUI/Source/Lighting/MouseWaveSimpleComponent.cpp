/*
 * Runs effect 7 on the ring preview. SetEffect builds a list of four lit and five unlit entries
 * and restarts the timer. Each tick advances colourIndex and sets the wheel's opacity from a level
 * that bounces in half steps.
 */
#include "MouseWaveSimpleComponent.h"

namespace zov::sarvik
{
MouseWaveSimpleComponent::MouseWaveSimpleComponent()
    : CirculatingRingPreview ({})
{
}

void MouseWaveSimpleComponent::SetEffect (bool on, const juce::Colour& ringColour, const juce::Colour&,
                                          int newBrightness, int speedValue)
{
    // The timer is stopped first so that no tick runs while the list and the level are being
    // rebuilt.
    StopAnimation();
    colours.assign ((size_t) kLitEntries, ringColour);
    colours.insert (colours.end(), (size_t) kUnlitEntries, juce::Colour (kUnlitColour));
    ringOn = on;
    brightness = newBrightness;
    colourIndex = 7;
    wheel.colour = ListColour (colourIndex);
    if (!ringOn)
        SetSideColours (juce::Colour (kUnlitColour));
    step = 0.5f;
    level = 0.0f;
    RenderMouse (1.0f, 0.0f);
    repaint();
    StartAnimation (FrameInterval (UsableSpeedValue (speedValue) / 2.2));
}

void MouseWaveSimpleComponent::timerCallback()
{
    if (colours.empty() || PauseWhenUnseen())
        return;
    const int n = (int) colours.size();
    // Index 1 is skipped, so the wheel flashes half, full, half at indexes 0, 2 and 3.
    colourIndex = colourIndex == 0 ? 2 : (colourIndex + 1) % n;
    wheel.colour = ListColour (colourIndex);
    if (!ringOn)
        SetSideColours (juce::Colour (kUnlitColour));

    float wheelOpacity = 0.0f;
    if (colourIndex > 3)
    {
        level = 0.0f;
    }
    else
    {
        level += step;
        // The wheel shows 0.5, 1.0 and 0.5 whichever sign step has. Starting from 0 with step 0.5,
        // the level goes to 0.5, then 1.0, then 1.5, which flips back to 0.5. Starting from 0 with
        // step -0.5, the level goes to -0.5, which flips to 0.5.
        if (level < 0.0f || level > 1.0f)
        {
            step = -step;
            level += 2.0f * step;
        }
        wheelOpacity = level;
    }
    RenderMouse (1.0f, wheelOpacity);
    RepaintParts();
}
} // namespace zov::sarvik
