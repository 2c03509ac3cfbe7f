/*
 * Declares the back button and the nested look-and-feel that draws its chevron and title. Each
 * button owns one instance of that look-and-feel and paints through it.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov
{
// The back button with the page title: a blue left-pointing chevron, then the title.
class PreviousPageButton : public juce::TextButton
{
public:
    class PreviousPageButtonLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        // Empty: the back button has no background.
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override;

        int GetBestWidth (juce::TextButton& button);
        void DrawArrow (juce::Graphics&, juce::Button& button);

        // These two values are public and shared by GetBestWidth, DrawArrow and drawButtonText, so
        // measuring and painting use one layout.
        const int arrowExtent = 12;
        const int textGap = 16;

    private:
        // Kept as a member, but cleared at the start of each DrawArrow.
        juce::Path arrowOutline;
    };

    explicit PreviousPageButton (const juce::String& title);
    ~PreviousPageButton() override;

    int GetBestWidth();
    void paintButton (juce::Graphics&, bool isMouseOver, bool isButtonDown) override;

private:
    PreviousPageButtonLookAndFeel feel;
};
} // namespace zov
