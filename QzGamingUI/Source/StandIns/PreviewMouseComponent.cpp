/*
 * Draws a plain mouse top view: a dark rounded body whose outline takes the ring colour, and a
 * small wheel near its top. A subclass's SetEffect stores its colours through SetStandardColours,
 * which scales them by brightness and repaints at full opacity through RenderMouse.
 */
#include "PreviewMouseComponent.h"

namespace zov::sarvik
{
MouseComponent::MouseComponent() = default;
MouseComponent::~MouseComponent() = default;

void MouseComponent::RenderMouse (float ringOpacity, float wheelOpacity)
{
    ringAlpha = ringOpacity;
    wheelAlpha = wheelOpacity;
    repaint();
}

juce::Colour MouseComponent::ScaleColour (const juce::Colour& colour, int brightnessPercent)
{
    // For example, a colour of brightness 0.8 at 50 percent gives 0.4, while at 150 percent it
    // gives 1.2 and is capped to 1. A negative percentage clamps to 0.
    const float factor = juce::jlimit (0.0f, 1.0f, colour.getBrightness() * (float) brightnessPercent / 100.0f);
    return colour.withBrightness (factor);
}

void MouseComponent::SetStandardColours (const juce::Colour& ringColour, const juce::Colour& wheelColour)
{
    // An unlit ring ignores brightness, but the wheel is always scaled.
    ring = ringOn ? ScaleColour (ringColour, brightness) : juce::Colour (kUnlitColour);
    wheel = ScaleColour (wheelColour, brightness);
    RenderMouse (1.0f, 1.0f);
}

void MouseComponent::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced (getWidth() * 0.15f, getHeight() * 0.06f);
    juce::Path body;
    body.addRoundedRectangle (area, area.getWidth() * 0.45f);
    g.setColour (juce::Colour (0xFF202020));
    g.fillPath (body);
    g.setColour (ring.withMultipliedAlpha (ringAlpha));
    g.strokePath (body, juce::PathStrokeType (6.0f));
    const auto wheelArea = juce::Rectangle<float> (area.getWidth() * 0.12f, area.getHeight() * 0.16f)
                               .withCentre ({area.getCentreX(), area.getY() + area.getHeight() * 0.2f});
    g.setColour (wheel.withMultipliedAlpha (wheelAlpha));
    g.fillRoundedRectangle (wheelArea, wheelArea.getWidth() * 0.5f);
}
} // namespace zov::sarvik
