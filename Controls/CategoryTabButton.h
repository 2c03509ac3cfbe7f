#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov
{
// A text tab: grey caption, blue when selected, a blue underline when selected or under the mouse.
class CategoryTabButton : public juce::TextButton
{
public:
    class CategoryTabButton_LookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        void SetFont (const juce::Font& f) { font = f; }
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
        juce::Font getTextButtonFont (juce::TextButton&, int) override { return font; }
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOver, bool isButtonDown) override;

    private:
        juce::Font font;
    };

    explicit CategoryTabButton (const juce::String& text);
    ~CategoryTabButton() override;

    void SetFont (const juce::Font& font);

private:
    CategoryTabButton_LookAndFeel feel;
};
} // namespace zov
