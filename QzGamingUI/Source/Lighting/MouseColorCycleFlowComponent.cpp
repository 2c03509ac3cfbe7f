/*
 * Animates the colour-cycle preview. Each timer tick moves colourIndex one place round the palette
 * and redraws, so the ring's gradients shift by one entry and the wheel takes the new top colour.
 * SetEffect resets the index to 0 and restarts the timer. The default constructor uses the
 * effect's default palette.
 */
#include "MouseColorCycleFlowComponent.h"

#include "PreviewPalette.h"

namespace zov::sarvik
{
MouseColorCycleFlowComponent::MouseColorCycleFlowComponent()
    : MouseColorCycleFlowComponent (DefaultPalette (ColorCycleFlow))
{
}

MouseColorCycleFlowComponent::MouseColorCycleFlowComponent (std::vector<juce::Colour> palette)
    : CirculatingRingPreview (std::move (palette))
{
}

void MouseColorCycleFlowComponent::ShowIndex()
{
    // With an empty palette the wheel stays unlit; with the ring off or the palette empty, the
    // strips are set unlit as well.
    wheel.colour = colours.empty() ? juce::Colour (kUnlitColour) : ListColour (colourIndex);
    if (!ringOn || colours.empty())
        SetSideColours (juce::Colour (kUnlitColour));
    RenderMouse (1.0f, 1.0f);
    RepaintParts();
}

void MouseColorCycleFlowComponent::SetEffect (bool on, const juce::Colour&, const juce::Colour&, int newBrightness,
                                              int speedValue)
{
    StopAnimation();
    ringOn = on;
    brightness = newBrightness;
    colourIndex = 0;
    ShowIndex();
    // An empty palette starts no timer, so the preview stays still. Otherwise the speed value
    // divided by 1.5 is the time handed to FrameInterval per tick.
    if (!colours.empty())
        StartAnimation (FrameInterval (UsableSpeedValue (speedValue) / 1.5));
}

void MouseColorCycleFlowComponent::timerCallback()
{
    if (colours.empty() || PauseWhenUnseen())
        return;
    // The index wraps: with 7 colours, index 6 goes back to 0.
    colourIndex = (colourIndex + 1) % (int) colours.size();
    ShowIndex();
}
} // namespace zov::sarvik
