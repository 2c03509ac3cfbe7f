#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov
{
struct SpinRange
{
    double minimum = 0.0;
    double maximum = 1.0;
    double step = 0.01;
    int decimalPlaces = 2;
};

// One arrow step on the text: only the bound in the direction of the step applies, and the
// result is written with fixed decimals (or in the general form when decimals are 0).
juce::String StepSpinText (const juce::String& text, bool up, const SpinRange& range);

// A single-line editor with up and down arrows at its right edge that step the number.
class SpinTextEditor : public juce::TextEditor, public juce::Button::Listener
{
public:
    explicit SpinTextEditor (const juce::String& name = {});
    ~SpinTextEditor() override;

    void SetRange (double minimum, double maximum, double step, int decimalPlaces);
    void SetRange (const SpinRange& r) { range = r; }

    juce::ArrowButton& GetUpButton() { return upButton; }
    juce::ArrowButton& GetDownButton() { return downButton; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void buttonStateChanged (juce::Button*) override {}

private:
    const int arrowWidth = 12;
    const int arrowHeight = 8;
    juce::ArrowButton upButton;
    juce::ArrowButton downButton;
    SpinRange range;
};

// A label that edits its number in a SpinTextEditor carrying the label's range.
class SpinTextEditorLabel : public juce::Label
{
public:
    SpinTextEditorLabel();
    SpinTextEditorLabel (const juce::String& name, const juce::String& text);
    ~SpinTextEditorLabel() override = default;

    void SetRange (double minimum, double maximum, double step);

    void resized() override;

protected:
    juce::TextEditor* createEditorComponent() override;

private:
    SpinRange range;
};
} // namespace zov
