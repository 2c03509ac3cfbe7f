/*
 * Draws a button from pictures. For each state, a cap picture and a stretched body picture with
 * the text on top are composed into one image and handed to the inner button, which covers the
 * whole component and reports its clicks here. The pictures are rebuilt whenever the size, text or
 * active state changes. An inactive button uses one picture for every state, and its clicks are
 * not passed on.
 */
#include "GUIButton.h"

#include "ControlPictures.h"
#include "ControlSeams.h"

namespace zov
{
GUIButton::GUIButton (const juce::String& text, bool isPrimary, bool isActive)
    : inner (text)
    , primary (isPrimary)
    , active (isActive)
{
    inner.setButtonText (text);
    // The size is set before composing, so the first pictures already have the default 154 x 36.
    setSize (154, 36);
    composePictures();
    addAndMakeVisible (inner);
    inner.setBounds (getLocalBounds());
    inner.addListener (this);
}

GUIButton::~GUIButton()
{
    inner.removeListener (this);
}

void GUIButton::SetActive (bool shouldBeActive)
{
    // An unchanged state returns early, so no pictures are rebuilt.
    if (active == shouldBeActive)
        return;
    active = shouldBeActive;
    composePictures();
}

void GUIButton::SetText (const juce::String& text)
{
    inner.setButtonText (text);
    composePictures();
}

void GUIButton::resized()
{
    composePictures();
    inner.setBounds (getLocalBounds());
}

void GUIButton::buttonClicked (juce::Button*)
{
    // The inner button still takes clicks while inactive. They stop here, and onClick runs only
    // when active and set.
    if (active && onClick)
        onClick();
}

juce::Image GUIButton::ComposeButtonImage (const juce::Image& cap, const juce::Image& body, juce::Rectangle<int> area,
                                           const juce::String& text)
{
    // Each side is at least 1 pixel, so an unsized button still gets an image to hand on.
    const int w = juce::jmax (1, area.getWidth());
    const int h = juce::jmax (1, area.getHeight());
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    // The fill shows wherever the cap and body pictures do not cover the area.
    g.fillAll (juce::Colour (0xFF161616));

    // A picture that failed to load counts as width 0 and is not drawn.
    const int capWidth = cap.isValid() ? cap.getWidth() : 0;
    if (cap.isValid())
        g.drawImage (cap, 0, 0, capWidth, h, 0, 0, cap.getWidth(), cap.getHeight());
    // The body is stretched from the cap's right edge to the end. At 154 wide with a 10-wide cap,
    // it spans 144.
    if (body.isValid() && w > capWidth)
        g.drawImage (body, capWidth, 0, w - capWidth, h, 0, 0, body.getWidth(), body.getHeight());

    g.setColour (juce::Colours::white);
    g.setFont (zov::ControlSeams::GetInterfaceFont (26.0f));
    // The text is inset 4 on each side and may wrap to two lines before it is squeezed.
    g.drawFittedText (text, area.getX() + 4, area.getY(), juce::jmax (0, area.getWidth() - 8), area.getHeight(),
                      juce::Justification::centred, 2);
    return image;
}

void GUIButton::composePictures()
{
    // composeCount counts every rebuild of the pictures.
    ++composeCount;
    using zov::ButtonFill;
    const auto area = juce::Rectangle<int> (0, 0, getWidth(), getHeight());
    const auto text = inner.getButtonText();
    auto compose = [&] (ButtonFill fill)
    {
        return ComposeButtonImage (zov::ControlPictures::Get (zov::ControlArt::ButtonCap (fill)),
                                   zov::ControlPictures::Get (zov::ControlArt::ButtonBody (fill)), area, text);
    };

    juce::Image normal, over, down;
    if (!active)
    {
        // Inactive buttons show one picture for normal, over and down, so hovering and pressing
        // change nothing visible.
        normal = over = down = compose (ButtonFill::Inactive);
    }
    else
    {
        normal = compose (primary ? ButtonFill::PrimaryNormal : ButtonFill::SecondaryNormal);
        over = compose (primary ? ButtonFill::PrimaryOver : ButtonFill::SecondaryOver);
        down = compose (primary ? ButtonFill::PrimaryDown : ButtonFill::SecondaryDown);
    }

    const auto none = juce::Colours::transparentBlack;
    // Transparent overlay colours leave each composed picture as drawn.
    inner.setImages (false, false, false, normal, 1.0f, none, over, 1.0f, none, down, 1.0f, none, 0.0f);
}
} // namespace zov
