/*
 * Draws one row of the key list and handles editing its delay. The row has the key name, a delay
 * label the user can edit, and a translated unit label. RightLabelLookAndFeel paints the delay and
 * unit labels. Update rebinds a reused row to new text, a new delay and a new row index. When an
 * edit ends, labelTextChanged clamps the value, shows the clamped number and reports it with the
 * current row index through onDelayChanged.
 */
#include "MultipleKeysListBoxItem.h"

#include <Controls/ControlSeams.h>

namespace zov
{
namespace
{
// The delay label's text; a language may put the unit or digits in another form.
const char* const kDelayTemplate = "{v}";
} // namespace

void MultipleKeysListBoxItem::RightLabelLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (juce::Colour (0xff004f6c));
    // A disabled label draws its outline at half strength.
    const float alpha = label.isEnabled() ? 1.0f : 0.5f;

    // While the label is being edited, its text editor shows the text, so only the outline is
    // drawn here.
    if (!label.isBeingEdited())
    {
        const auto font = getLabelFont (label);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        const auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        // The line count is how many font heights fit, and at least 1. For example, a 34-pixel
        // area with a 16-pixel font allows 2 lines.
        g.drawFittedText (label.getText(), area, label.getJustificationType(),
                          juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                          label.getMinimumHorizontalScale());
        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
        g.drawRect (label.getLocalBounds());
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
        g.drawRect (label.getLocalBounds());
    }
}

MultipleKeysListBoxItem::MultipleKeysListBoxItem (const juce::String& text, int delay, int row)
    : rowNumber (row)
{
    keyLabel.setLookAndFeel (&leftFeel);
    keyLabel.setJustificationType (juce::Justification::centred);
    keyLabel.setText (text, juce::dontSendNotification);

    // The unit is translated: the interface font has the glyphs of every language.
    const auto font = ControlSeams::GetInterfaceFont (16.0f);
    delayLabel.setFont (font);
    unitLabel.setFont (font);
    delayLabel.setLookAndFeel (&rightFeel);
    delayLabel.setJustificationType (juce::Justification::centredRight);
    delayLabel.addListener (this);

    unitLabel.setLookAndFeel (&rightFeel);
    unitLabel.setJustificationType (juce::Justification::centredLeft);
    unitLabel.setText (TRANS ("ms"), juce::dontSendNotification);

    // Runs after the labels are set up, so the delay text and the editable state apply to labels
    // that are already configured.
    Update (text, delay, row);

    addAndMakeVisible (keyLabel);
    addAndMakeVisible (delayLabel);
    addAndMakeVisible (unitLabel);
    setSize (210, 52);
}

MultipleKeysListBoxItem::~MultipleKeysListBoxItem()
{
    delayLabel.removeListener (this);
    keyLabel.setLookAndFeel (nullptr);
    delayLabel.setLookAndFeel (nullptr);
    unitLabel.setLookAndFeel (nullptr);
}

void MultipleKeysListBoxItem::Update (const juce::String& text, int delay, int row)
{
    // Stored here so that a later edit reports the row this component shows now.
    rowNumber = row;
    keyLabel.setText (text, juce::dontSendNotification);
    SetDelayText (delay);
    // No delay precedes the first key: an edit there could never be stored, so it is not offered.
    delayLabel.setEditable (row != 0, false, false);
}

void MultipleKeysListBoxItem::SetDelayText (int delay)
{
    // With the untranslated template, a delay of 250 reads "250". A translation only changes the
    // text around "{v}".
    delayLabel.setText (juce::translate (kDelayTemplate).replace ("{v}", juce::String (delay)),
                        juce::dontSendNotification);
}

int MultipleKeysListBoxItem::ClampDelay (const juce::String& text)
{
    // getIntValue reads empty or non-numeric text as 0. Five digits such as "70000" become 60000.
    return juce::jlimit (0, kMaxDelay, text.getIntValue());
}

void MultipleKeysListBoxItem::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0));
}

void MultipleKeysListBoxItem::resized()
{
    const int w = getWidth();
    // Leaves an 8-pixel margin above and below, so a 52-pixel row gets 36-pixel labels. Rows under
    // 17 pixels get no height.
    const int h = getHeight() < 17 ? 0 : getHeight() - 16;
    // At width 210: key 108, delay 50 and unit 44 (52 less an 8-pixel right gap). A narrow row
    // gives its width to the key label first.
    const int k = juce::jmin (w, 108);
    const int d = juce::jmin (w - k, 50);
    const int r = w - k - d;
    keyLabel.setBounds (0, 8, k, h);
    delayLabel.setBounds (k, 8, d, h);
    unitLabel.setBounds (k + d, 8, r - juce::jmin (r, 8), h);
}

void MultipleKeysListBoxItem::labelTextChanged (juce::Label* label)
{
    if (label != &delayLabel)
        return;
    const int value = ClampDelay (delayLabel.getText());
    // dontSendNotification stops this write-back from calling labelTextChanged again.
    delayLabel.setText (juce::String (value), juce::dontSendNotification);
    if (onDelayChanged)
        onDelayChanged (rowNumber, value);
}

void MultipleKeysListBoxItem::editorShown (juce::Label* label, juce::TextEditor& editor)
{
    if (label != &delayLabel)
        return;
    editor.setPopupMenuEnabled (false);
    // The editor takes at most five digits, so the text never holds a sign or other characters.
    editor.setInputRestrictions (5, "0123456789");
}
} // namespace zov
