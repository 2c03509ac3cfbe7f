/*
 * A button that paints one of two fills according to its own pressed flag and reports each press
 * with a change message.
 */
#include "KeyButton.h"

namespace zov
{
KeyButton::KeyButton()
{
    setTriggeredOnMouseDown (false);
}

void KeyButton::SetPressed (bool shouldBePressed)
{
    pressed = shouldBePressed;
    repaint();
}

void KeyButton::mouseDown (const juce::MouseEvent&)
{
    // The message is delivered asynchronously, so listeners run after this button has marked
    // itself pressed.
    sendChangeMessage();
    SetPressed (true);
}

void KeyButton::paint (juce::Graphics& g)
{
    lastFill = juce::Colour (pressed ? 0xff003345 : 0xff161616);
    g.fillAll (lastFill);
}
} // namespace zov
