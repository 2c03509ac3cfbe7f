/*
 * A radio button and a checkbox drawn from pictures. RadioButton tracks hover in its own bool and
 * gives the flag's address to its look-and-feel, which reads it on each paint. The look-and-feel
 * draws the state picture, a hover overlay, and a caption whose font shrinks until it fits.
 * CustomCheckBox stretches its ticked or empty picture over its bounds.
 */
#include "RadioButton.h"

#include "ControlPictures.h"
#include "ControlSeams.h"

#include <cmath>

namespace zov
{
RadioButton::LookAndFeel_RadioButton::LookAndFeel_RadioButton (const bool* hoverFlag)
    : unselected (zov::ControlPictures::Get (zov::PictureId::RadioUnselected))
    , selected (zov::ControlPictures::Get (zov::PictureId::RadioSelected))
    , disabled (zov::ControlPictures::Get (zov::PictureId::RadioDisabled))
    , hovered (hoverFlag)
{
}

float RadioButton::LookAndFeel_RadioButton::FitCaptionHeight (const juce::String& caption, int areaWidth)
{
    // Tries heights 22 down to 14 and takes the first that fits the width. If none fits, it
    // returns 22 and leaves the layout to drawFittedText's two lines.
    for (int height = 22; height >= 14; --height)
    {
        const auto font = zov::ControlSeams::GetInterfaceFont ((float) height);
        if ((int) std::ceil (font.getStringWidthFloat (caption)) <= areaWidth)
            return (float) height;
    }
    return 22.0f;
}

void RadioButton::LookAndFeel_RadioButton::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    if (!button.isEnabled())
    {
        if (disabled.isValid())
            g.drawImageAt (disabled, 0, 0);
    }
    else
    {
        const auto& picture = button.getToggleState() ? selected : unselected;
        if (picture.isValid())
            g.drawImageAt (picture, 0, 0);
        // The hover overlay is a translucent circle inset 2 pixels within the unselected picture's
        // bounds, drawn over whichever picture is shown.
        if (hovered != nullptr && *hovered)
        {
            g.setColour (juce::Colour (0x3300B1FF));
            g.fillEllipse (unselected.getBounds().toFloat().reduced (2.0f));
        }
    }

    // The caption starts 8 pixels past the radio picture's width, and its width is never negative.
    const int p = unselected.isValid() ? unselected.getWidth() : 0;
    const int areaWidth = juce::jmax (0, button.getWidth() - p - 8);
    g.setFont (zov::ControlSeams::GetInterfaceFont (FitCaptionHeight (button.getButtonText(), areaWidth)));
    g.setColour (juce::Colour (0xFFBDBDBD));
    // At most two lines, with a minimum horizontal scale of 1.0, so the caption is never squeezed
    // narrower.
    g.drawFittedText (button.getButtonText(), p + 8, 0, areaWidth, button.getHeight(), juce::Justification (33), 2,
                      1.0f);
}

RadioButton::RadioButton (const juce::String& text)
    : juce::ToggleButton (text)
    , feel (&hovered)
{
    setLookAndFeel (&feel);
}

RadioButton::~RadioButton()
{
    // Cleared in the destructor body, before the member look-and-feel is destroyed.
    setLookAndFeel (nullptr);
}

void RadioButton::mouseEnter (const juce::MouseEvent& e)
{
    juce::ToggleButton::mouseEnter (e);
    // The flag is set after the base handling, then the repaint shows or hides the overlay.
    hovered = true;
    repaint();
}

void RadioButton::mouseExit (const juce::MouseEvent& e)
{
    juce::ToggleButton::mouseExit (e);
    hovered = false;
    repaint();
}

void RadioButton::mouseDown (const juce::MouseEvent& e)
{
    juce::ToggleButton::mouseDown (e);
    // Every press sends a change message, whether or not the toggle state then changes.
    sendChangeMessage();
    repaint();
}

CustomCheckBox::CustomCheckBox()
    : empty (zov::ControlPictures::Get (zov::PictureId::CheckEmpty))
    , ticked (zov::ControlPictures::Get (zov::PictureId::CheckTicked))
{
    // A checkbox with no text and a fixed size of 22 by 22.
    setButtonText ({});
    setSize (22, 22);
}

void CustomCheckBox::mouseDown (const juce::MouseEvent& e)
{
    juce::ToggleButton::mouseDown (e);
    repaint();
}

void CustomCheckBox::paint (juce::Graphics& g)
{
    const auto& picture = getToggleState() ? ticked : empty;
    if (picture.isValid())
        g.drawImage (picture, 0, 0, getWidth(), getHeight(), 0, 0, picture.getWidth(), picture.getHeight());
}
} // namespace zov
