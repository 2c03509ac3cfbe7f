#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Answers every typeface request with the interface font's typeface and gives text buttons
// the interface font at 0.6 of their height.
class CustomFontLookAndFeel : public juce::LookAndFeel_V4
{
public:
    CustomFontLookAndFeel();

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
};
