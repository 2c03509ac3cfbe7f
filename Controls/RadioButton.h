#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zov
{
// One choice of a group: a blue ring (with a dot when selected) and a grey caption whose font
// shrinks to fit. Besides the toolkit's button callbacks it sends a change message per press.
class RadioButton : public juce::ToggleButton, public juce::ChangeBroadcaster
{
public:
    class LookAndFeel_RadioButton : public juce::LookAndFeel_V4
    {
    public:
        explicit LookAndFeel_RadioButton (const bool* hoverFlag);
        void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool, bool) override;

        // The first height from 22 down to 14 whose caption width fits, else 22 (two lines).
        static float FitCaptionHeight (const juce::String& caption, int areaWidth);

    private:
        juce::Image unselected, selected, disabled;
        const bool* hovered;
    };

    explicit RadioButton (const juce::String& text);
    ~RadioButton() override;

    bool IsHovered() const { return hovered; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    bool hovered = false;
    LookAndFeel_RadioButton feel;
};

// A 22 x 22 check box without caption; its picture fills the whole component.
class CustomCheckBox : public juce::ToggleButton
{
public:
    CustomCheckBox();
    ~CustomCheckBox() override = default;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override {}

private:
    juce::Image empty, ticked;
};
} // namespace zov
