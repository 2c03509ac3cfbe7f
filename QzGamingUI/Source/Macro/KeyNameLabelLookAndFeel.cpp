/*
 * Draws a key name label with fixed colours and a fixed font, not the label's own.
 */
#include "KeyNameLabelLookAndFeel.h"

#include <Controls/ControlSeams.h>

namespace zov
{
void KeyNameLabelLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // A label taller than 36 pixels keeps the box at its top.
    const auto box = juce::Rectangle<int> (0, 0, label.getWidth(), juce::jmin (label.getHeight(), 36));
    g.setColour (juce::Colour (0xff13191c));
    g.fillRect (box);
    g.setColour (juce::Colour (0xff004f6c));
    g.drawRect (box, 2);

    g.setColour (juce::Colours::white);
    g.setFont (ControlSeams::GetInterfaceFont (16.0f));
    // The text is centred in the whole label, not in the box.
    g.drawFittedText (label.getText(), label.getLocalBounds(), juce::Justification::centred, 1, 0.0f);
}
} // namespace zov
