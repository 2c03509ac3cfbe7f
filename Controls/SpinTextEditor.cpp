/*
 * A text editor with two arrow buttons that step its number within a range, and a label that edits
 * through such an editor. The editor widens its right border by the arrow width so that text stops
 * before the arrows, listens to both arrows and rewrites its text through StepSpinText on each
 * click. The label keeps a range with no decimals and hands it, along with its font and editing
 * colours, to each editor it creates, then widens that editor to fit its text.
 */
#include "SpinTextEditor.h"

#include <cmath>

namespace zov
{
juce::String StepSpinText (const juce::String& text, bool up, const SpinRange& range)
{
    // getDoubleValue reads only the leading number, so empty or non-numeric text steps from 0.
    const double value = text.getDoubleValue();
    // Only the bound in the direction of the step clamps: with range 0 to 1 and step 0.01, text
    // "5" stepped up gives 1, but stepped down gives 4.99.
    const double next =
        up ? juce::jmin (range.maximum, value + range.step) : juce::jmax (range.minimum, value - range.step);
    if (range.decimalPlaces > 0)
        return juce::String (next, range.decimalPlaces);
    // %g drops trailing zeros (3 prints as "3", 2.5 as "2.5") and turns to exponent form beyond
    // six significant digits.
    return juce::String::formatted ("%g", next);
}

SpinTextEditor::SpinTextEditor (const juce::String& name)
    : juce::TextEditor (name, 0)
    , upButton ({}, 0.75f, juce::Colour (0xFF00B1FF))
    , downButton ({}, 0.25f, juce::Colour (0xFF00B1FF))
{
    // The arrows must never take the keyboard focus: the editor has to keep it, or the next
    // Return presses the arrow again instead of committing the edit.
    upButton.setWantsKeyboardFocus (false);
    downButton.setWantsKeyboardFocus (false);

    // Growing the right border keeps typed text out of the arrow column, and resized then lays out
    // the text area and the buttons with the new border.
    auto border = getBorder();
    border.setRight (border.getRight() + arrowWidth);
    setBorder (border);
    resized();

    upButton.addListener (this);
    downButton.addListener (this);
    addAndMakeVisible (upButton);
    addAndMakeVisible (downButton);
}

SpinTextEditor::~SpinTextEditor()
{
    upButton.removeListener (this);
    downButton.removeListener (this);
}

void SpinTextEditor::SetRange (double minimum, double maximum, double step, int decimalPlaces)
{
    range = {minimum, maximum, step, decimalPlaces};
}

void SpinTextEditor::paint (juce::Graphics& g)
{
    getLookAndFeel().fillTextEditorBackground (g, getWidth(), getHeight(), *this);
}

void SpinTextEditor::resized()
{
    juce::TextEditor::resized();
    // Both arrows sit in the right-hand column, the up arrow 3 pixels below the top and the down
    // arrow flush with the bottom; a 100 x 24 editor puts them at (88, 3) and (88, 16).
    upButton.setBounds (getWidth() - arrowWidth, 3, arrowWidth, arrowHeight);
    downButton.setBounds (getWidth() - arrowWidth, getHeight() - arrowHeight, arrowWidth, arrowHeight);
}

void SpinTextEditor::buttonClicked (juce::Button* button)
{
    if (button != &upButton && button != &downButton)
        return;
    // Passing true sends the change message, so the editor's listeners hear the stepped value as
    // they would a typed one.
    setText (StepSpinText (getText(), button == &upButton, range), true);
}

SpinTextEditorLabel::SpinTextEditorLabel()
    : SpinTextEditorLabel ({}, {})
{
}

SpinTextEditorLabel::SpinTextEditorLabel (const juce::String& name, const juce::String& text)
    : juce::Label (name, text)
{
}

void SpinTextEditorLabel::SetRange (double minimum, double maximum, double step)
{
    range.minimum = minimum;
    range.maximum = maximum;
    range.step = step;
    // A label's range always has zero decimals, so its stepped values are written in the %g form.
    range.decimalPlaces = 0;
}

namespace
{
void copyColourIfSpecified (juce::Label& label, juce::TextEditor& editor, int colourId, int targetColourId)
{
    // A colour is copied only when the label or its look-and-feel sets it; otherwise the editor
    // keeps its own.
    if (label.isColourSpecified (colourId) || label.getLookAndFeel().isColourSpecified (colourId))
        editor.setColour (targetColourId, label.findColour (colourId));
}
} // namespace

juce::TextEditor* SpinTextEditorLabel::createEditorComponent()
{
    auto* editor = new SpinTextEditor (getName());
    editor->SetRange (range);
    editor->applyFontToAllText (getLookAndFeel().getLabelFont (*this));
    // Explicit colours are copied first, so the editing colours that follow override the matching
    // editor colours.
    copyAllExplicitColoursTo (*editor);
    copyColourIfSpecified (*this, *editor, textWhenEditingColourId, juce::TextEditor::textColourId);
    copyColourIfSpecified (*this, *editor, backgroundWhenEditingColourId, juce::TextEditor::backgroundColourId);
    copyColourIfSpecified (*this, *editor, outlineWhenEditingColourId, juce::TextEditor::focusedOutlineColourId);
    return editor;
}

void SpinTextEditorLabel::resized()
{
    // Without an open editor there is nothing to lay out.
    auto* editor = getCurrentTextEditor();
    if (editor == nullptr)
        return;
    const auto border = editor->getBorder();
    const int textWidth = (int) std::ceil (editor->getFont().getStringWidthFloat (editor->getText()));
    // The editor is as wide as its text plus its left and right border, never narrower than the
    // label: a 40-pixel label with 50 pixels of text and a 4 + 16 border gives 70.
    editor->setBounds (0, 0, juce::jmax (getWidth(), border.getLeftAndRight() + textWidth), getHeight());
}
} // namespace zov
