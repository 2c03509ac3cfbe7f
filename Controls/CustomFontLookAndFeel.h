#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov
{
// Answers every typeface request with the interface font's typeface, gives text buttons the
// interface font at 0.6 of their height, and draws tooltips in the interface font: the toolkit's
// own tooltip font is looked up by name and, without glyph fallback, draws boxes for Chinese.
class CustomFontLookAndFeel : public juce::LookAndFeel_V4
{
public:
    CustomFontLookAndFeel();

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Rectangle<int> getTooltipBounds (const juce::String& text, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
};
} // namespace zov
