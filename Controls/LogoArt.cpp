/*
 * Paints the logo into a new transparent, square ARGB image of the given size. Every shape is
 * scaled from the size, so the artwork keeps its proportions at any size.
 */
#include "LogoArt.h"

namespace zov::ControlArt
{
juce::Image DrawLogo (int size)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    const float s = (float) size;

    g.setColour (juce::Colour (0xFF254FF7u));
    g.fillRoundedRectangle (0.0f, 0.0f, s, s, s * 0.22f);

    // The mouse: a tall rounded body, a line between the buttons and the wheel.
    const juce::Rectangle<float> body (s * 0.30f, s * 0.16f, s * 0.40f, s * 0.68f);
    // The stroke is 7% of the size but never under one pixel; e.g. size 10 gives 1.0 rather than
    // 0.7.
    const float stroke = juce::jmax (1.0f, s * 0.07f);
    g.setColour (juce::Colours::white);
    g.drawRoundedRectangle (body, body.getWidth() * 0.5f, stroke);
    g.drawLine (body.getCentreX(), body.getY(), body.getCentreX(), body.getY() + body.getHeight() * 0.36f,
                stroke * 0.8f);
    // The wheel is a small rounded bar as wide as the stroke, centred on the divider line at 22%
    // of the way down the body.
    g.fillRoundedRectangle (juce::Rectangle<float> (stroke, body.getHeight() * 0.14f)
                                .withCentre ({body.getCentreX(), body.getY() + body.getHeight() * 0.22f}),
                            stroke * 0.5f);
    return image;
}
} // namespace zov::ControlArt
