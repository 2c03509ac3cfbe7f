/*
 * Cycles a palette, by default the WaveFlow one, over the wheel and both sides while the level
 * swings between kDimLevel and 1. At each dim trough the colours move one index backwards. With n
 * = 4 the first colour goes 0, 3, 2, 1, 0.
 */
#include "MouseWaveFlowComponent.h"

#include "PreviewPalette.h"

namespace zov::sarvik
{
MouseWaveFlowComponent::MouseWaveFlowComponent()
    : MouseWaveFlowComponent (DefaultPalette (WaveFlow))
{
}

MouseWaveFlowComponent::MouseWaveFlowComponent (std::vector<juce::Colour> palette)
    : PreviewAnimation (static_cast<juce::Component&> (*this))
    , colours (std::move (palette))
{
}

MouseWaveFlowComponent::~MouseWaveFlowComponent()
{
    StopAnimation();
}

// The wheel takes colour first; the sides take first + 1 and first + 3 modulo n. For n = 4 and
// first = 3, that is left 0 and right 2.
void MouseWaveFlowComponent::ShowColoursFrom (int first)
{
    const int n = (int) colours.size();
    wheel.colour = ScaleColour (colours[(size_t) first], brightness);
    if (ringOn)
    {
        leftSide.colour = ScaleColour (colours[(size_t) ((first + 1) % n)], brightness);
        rightSide.colour = ScaleColour (colours[(size_t) ((first + 3) % n)], brightness);
    }
    else
    {
        SetSideColours (juce::Colour (kUnlitColour));
    }
}

void MouseWaveFlowComponent::SetEffect (bool on, const juce::Colour&, const juce::Colour&, int newBrightness,
                                        int speedValue)
{
    StopAnimation();
    ringOn = on;
    brightness = newBrightness;
    // An empty palette shows everything unlit and starts no animation.
    if (colours.empty())
    {
        SetSideColours (juce::Colour (kUnlitColour));
        wheel.colour = juce::Colour (kUnlitColour);
        RenderMouse (1.0f, 1.0f);
        repaint();
        return;
    }
    ShowColoursFrom (0);
    colourIndex = -1;
    level = 1.0f;
    // The step shrinks as the usable speed value grows.
    step = (float) (-70.0 / UsableSpeedValue (speedValue));
    RenderMouse (1.0f, 1.0f);
    repaint();
    StartAnimation (kIntervalMs);
}

void MouseWaveFlowComponent::timerCallback()
{
    if (colours.empty() || PauseWhenUnseen())
        return;
    level += step;
    if (level <= kDimLevel)
    {
        step = -step;
        level += step;
        const int n = (int) colours.size();
        // Wraps negative indices: colourIndex −1 with n = 4 gives first = 3.
        const int first = ((colourIndex % n) + n) % n;
        ShowColoursFrom (first);
        colourIndex = first - 1;
    }
    else if (level >= 1.0f)
    {
        step = -step;
        level += step;
    }
    RenderMouse (ringOn ? level : 1.0f, level);
    RepaintParts();
}
} // namespace zov::sarvik
