#pragma once

#include "KeyNameLabelLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zov
{
// One row of the key-sequence list: the key's name, its delay (edited in place) and "ms".
// The list box reuses a row component for other rows through Update, so the row number is
// state, and an edit reports the row the component shows now.
class MultipleKeysListBoxItem : public juce::Component, public juce::Label::Listener
{
public:
    using LeftLabelLookAndFeel = KeyNameLabelLookAndFeel;

    // The delay and "ms" labels: a blue box with the text inside the label's border.
    class RightLabelLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        void drawLabel (juce::Graphics&, juce::Label&) override;
    };

    MultipleKeysListBoxItem (const juce::String& text, int delay, int row);
    ~MultipleKeysListBoxItem() override;

    // Called with (row, ms) after the user changed the delay.
    std::function<void (int row, int ms)> onDelayChanged;

    void Update (const juce::String& text, int delay, int row);
    void SetDelayText (int delay);

    juce::Label& GetDelayLabel() { return delayLabel; }
    const juce::Label& GetKeyLabel() const { return keyLabel; }

    // The highest delay a row takes; the mouse counts delays in 16 bits.
    static constexpr int kMaxDelay = 60000;
    // Empty reads as 0; anything above the maximum becomes the maximum.
    static int ClampDelay (const juce::String& text);

    void paint (juce::Graphics&) override;
    void resized() override;
    void labelTextChanged (juce::Label*) override;
    void editorShown (juce::Label*, juce::TextEditor&) override;

private:
    LeftLabelLookAndFeel leftFeel;
    RightLabelLookAndFeel rightFeel;
    int rowNumber = 0;
    juce::Label keyLabel, delayLabel, unitLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultipleKeysListBoxItem)
};
} // namespace zov
