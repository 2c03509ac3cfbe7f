/*
 * Paints a tab button's caption and underline through its own look-and-feel, whose font the button
 * sets before repainting. The button background is drawn as nothing.
 */
#include "CategoryTabButton.h"

namespace zov
{
void CategoryTabButton::CategoryTabButton_LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                                                       bool isMouseOver, bool isButtonDown)
{
    const int w = button.getWidth();
    const int h = button.getHeight();
    const float factor = button.isEnabled() ? 1.0f : 0.5f; // isEnabled() also follows the parents
    const auto base = juce::Colour (button.getToggleState() ? 0xFF00B1FF : 0xFF646464);
    g.setFont (font);
    g.setColour (base.withMultipliedAlpha (factor));
    // No text is drawn at zero width. The text area stops 4 pixels short of the bottom, leaving
    // room for the underline.
    if (w > 0)
        g.drawFittedText (button.getButtonText(), 0, 0, w, h - 4, juce::Justification::centred, 2);

    if (button.getToggleState() || isMouseOver || isButtonDown)
    {
        // The underline is as wide as the caption text in the look's font, centred on the button
        // and 4 pixels above its bottom.
        const float c = (float) (w / 2);
        const float s = font.getStringWidthFloat (button.getButtonText()) * 0.5f;
        g.setColour (juce::Colour (0xFF00B1FF).withMultipliedAlpha (factor));
        g.drawLine (c - s, (float) (h - 4), c + s, (float) (h - 4), 2.0f);
    }
}

CategoryTabButton::CategoryTabButton (const juce::String& text)
    : juce::TextButton (text)
{
    setLookAndFeel (&feel);
}

CategoryTabButton::~CategoryTabButton()
{
    // The look is detached before the member it points to is destroyed.
    setLookAndFeel (nullptr);
}

void CategoryTabButton::SetFont (const juce::Font& font)
{
    feel.SetFont (font);
    repaint();
}
} // namespace zov
