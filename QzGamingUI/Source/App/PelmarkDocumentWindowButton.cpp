/*
 * Paints a title-bar button as one shape, chosen by the toggle state, white on black, or black on
 * white while highlighted. The shape is scaled into a square 0.4 of the height on each side,
 * centred across and starting 0.3 of the height down: a 40-high button gets a 16-unit square from
 * 12 to 28.
 */
#include "PelmarkDocumentWindowButton.h"

namespace zov
{
PelmarkDocumentWindowButton::PelmarkDocumentWindowButton (const juce::String& name, juce::Path normal,
                                                          juce::Path toggled)
    : juce::Button (name)
    , normalShape (std::move (normal))
    , toggledShape (std::move (toggled))
{
}

void PelmarkDocumentWindowButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colours::white);
    if (highlighted)
    {
        g.fillAll (juce::Colours::white);
        g.setColour (juce::Colours::black);
    }
    const auto& shape = getToggleState() ? toggledShape : normalShape;
    const float d = (float) getHeight();
    const float side = juce::jmax (0.0f, d - 0.6f * d);
    const juce::Rectangle<float> target ((getWidth() - side) * 0.5f, 0.3f * d, side, side);
    g.fillPath (shape, shape.getTransformToScaleToFit (target, true));
}
} // namespace zov
