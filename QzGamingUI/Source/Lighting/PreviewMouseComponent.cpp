#include "PreviewMouseComponent.h"

#include "LightingArt.h"
#include "PreviewOutlines.h"

namespace zov::sarvik
{
namespace
{
void InitPart (juce::DrawablePath& outline, juce::Image& image, juce::Rectangle<int> bounds, juce::Path path)
{
    image = juce::Image (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
    outline.setPath (std::move (path));
    if (bounds.getWidth() > 0 && bounds.getHeight() > 0)
        outline.setTransformToFit (bounds.withZeroOrigin().toFloat(), juce::RectanglePlacement::centred);
}
} // namespace

MouseComponent::MouseComponent()
{
    background = LightingArt::Get (LightingPictureId::MouseTopView);
    leftSide.bounds = {49, 12, 88, 178};
    rightSide.bounds = {194, 12, 90, 177};
    wheel.bounds = {150, 53, 32, 91};
    InitPart (leftSide.outline, leftSide.image, leftSide.bounds, PreviewOutlines::LeftSide());
    InitPart (rightSide.outline, rightSide.image, rightSide.bounds, PreviewOutlines::RightSide());
    InitPart (wheel.outline, wheel.image, wheel.bounds, PreviewOutlines::Wheel());
    setOpaque (false);
}

MouseComponent::~MouseComponent() = default;

void MouseComponent::RenderMouse (float ringOpacity, float wheelOpacity)
{
    wheel.outline.setFill (wheel.colour);
    RenderPart (wheel, wheelOpacity);
    leftSide.outline.setFill (leftSide.colour);
    RenderPart (leftSide, ringOpacity);
    rightSide.outline.setFill (rightSide.colour);
    RenderPart (rightSide, ringOpacity);
}

void MouseComponent::RenderPart (OutlinePart& part, float opacity)
{
    if (!part.image.isValid())
        return;
    // The opacity goes into the fill rather than a transparency layer: the same pixels, without
    // a temporary image per part and frame.
    auto fill = part.outline.getFill();
    fill.setOpacity (juce::jlimit (0.0f, 1.0f, opacity));
    part.outline.setFill (fill);
    if (part.rendered == fill)
        return;
    part.image.clear (part.image.getBounds());
    juce::Graphics g (part.image);
    g.setColour (part.colour);
    part.outline.draw (g, 1.0f);
    part.rendered = fill;
    part.changed = true;
}

juce::Rectangle<int> MouseComponent::RepaintParts()
{
    // One rectangle around the changed parts: the window sends each rectangle to the X server
    // as a request of its own, whose completion comes back as an event.
    juce::Rectangle<int> area;
    for (auto* part : {&leftSide, &rightSide, &wheel})
    {
        if (part->changed)
            area = area.isEmpty() ? part->bounds : area.getUnion (part->bounds);
        part->changed = false;
    }
    if (!area.isEmpty())
        repaint (area);
    return area;
}

juce::Colour MouseComponent::ScaleColour (const juce::Colour& colour, int brightness)
{
    float h = 0, s = 0, v = 0;
    colour.getHSB (h, s, v);
    v = juce::jmin (1.0f, v * (float) juce::jmax (0, brightness) / 100.0f);
    return juce::Colour (h, s, v, colour.getAlpha());
}

void MouseComponent::SetStandardColours (const juce::Colour& ringColour, const juce::Colour& wheelColour)
{
    SetSideColours (ringOn ? ScaleColour (ringColour, brightness) : juce::Colour (kUnlitColour));
    wheel.colour = ScaleColour (wheelColour, brightness);
}

void MouseComponent::SetSideColours (const juce::Colour& colour)
{
    leftSide.colour = colour;
    rightSide.colour = colour;
}

int MouseComponent::UsableSpeedValue (int speedValue)
{
    return speedValue <= 0 ? kFallbackSpeedValue : juce::jmin (speedValue, kMaximumSpeedValue);
}

int MouseComponent::FrameInterval (double milliseconds)
{
    return juce::jmax (16, (int) milliseconds);
}

void MouseComponent::paint (juce::Graphics& g)
{
    g.drawImageAt (background, 0, 0);
    g.drawImageAt (leftSide.image, leftSide.bounds.getX(), leftSide.bounds.getY());
    g.drawImageAt (rightSide.image, rightSide.bounds.getX(), rightSide.bounds.getY());
    g.drawImageAt (wheel.image, wheel.bounds.getX(), wheel.bounds.getY());
    Painted();
}
} // namespace zov::sarvik
