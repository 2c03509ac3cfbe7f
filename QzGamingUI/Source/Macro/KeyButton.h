#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov
{
// One slanted option of the key-mode switch. A press only sends a change message and marks
// the button pressed; the toolkit's toggle and click machinery plays no part.
class KeyButton : public juce::ToggleButton, public juce::ChangeBroadcaster
{
public:
    KeyButton();

    bool IsPressed() const { return pressed; }
    void SetPressed (bool shouldBePressed);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    bool pressed = false;
    juce::Colour lastFill{0xff161616};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyButton)
};
} // namespace zov
