/*
 * Builds the editor's Key tab. A single-key recorder and a sequence recorder share one area, and
 * the key switch's change broadcast flips which is visible, along with the sequence-only options.
 * Edits to the fixed-delay field wait kFixedDelayWaitMs after the last keystroke. After that they
 * are clamped, written back and handed to the sequence recorder. BuildMacroRecord stops any
 * recording and copies from whichever recorder is visible. Mouse connect and disconnect signals
 * repaint the page, so the Bluetooth notice in paint follows the device; the destructor removes
 * both listeners and stops the timer.
 */
#include "MacroEditPage1_Mouse.h"

#include "MacroEditComponent_Mouse.h"
#include "MacroNameRestriction.h"

#include <Common/Mouse/MouseDataCache.h>
#include <Common/Mouse/SignalHub.h>
#include <Controls/ControlSeams.h>
#include <Controls/CustomTextEditor.h>

namespace zov
{
namespace
{
const juce::Colour kCaptionColour (0xffbdbdbd);
constexpr int kRowHeight = 36;
constexpr int kCheckSize = 22;

// A recorder is seeded only with events of its own type, so a keystroke record leaves the sequence
// recorder empty and the reverse.
std::vector<sarvik::MacroEvent> EventsIf (const sarvik::MacroSet& record, uint8_t type)
{
    return record.MacroType == type ? record.Macro : std::vector<sarvik::MacroEvent>();
}

void StyleCaption (juce::Label& label, const juce::String& text, juce::Justification justification,
                   const juce::Font& font)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (justification);
    label.setColour (juce::Label::textColourId, kCaptionColour);
    label.setFont (font);
}
} // namespace

//==============================================================================
void MacroEditPage1_Mouse::CustomTextBoxSingleLine::CustomTextEditorLookAndFeel::fillTextEditorBackground (
    juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    // The path is kept in the look-and-feel so drawTextEditorOutline strokes the same shape. This
    // relies on the background being filled before the outline is drawn.
    panel = MakeCutCornerPath ((float) width, (float) height, lineThickness / 2.0f, 9.0f);
    g.setColour (fill);
    g.fillPath (panel);
}

void MacroEditPage1_Mouse::CustomTextBoxSingleLine::CustomTextEditorLookAndFeel::drawTextEditorOutline (
    juce::Graphics& g, int, int, juce::TextEditor&)
{
    g.setColour (outline);
    g.strokePath (panel,
                  juce::PathStrokeType (lineThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

MacroEditPage1_Mouse::CustomTextBoxSingleLine::CustomTextBoxSingleLine (bool editable)
{
    setSize (316, 36);
    // The field points at its own look-and-feel member, so the destructor clears that pointer
    // before the member is destroyed.
    setLookAndFeel (&feel);
    setFont (ControlSeams::GetInterfaceFont (18.0f));
    setJustification (juce::Justification::centredLeft);
    const auto usual = getBorder();
    // Top 2 and left 10, keeping the usual bottom and right insets.
    setBorder ({2, 10, usual.getBottom(), usual.getRight()});
    SetEditable (editable);
}

MacroEditPage1_Mouse::CustomTextBoxSingleLine::~CustomTextBoxSingleLine()
{
    setLookAndFeel (nullptr);
}

void MacroEditPage1_Mouse::CustomTextBoxSingleLine::SetEditable (bool editable)
{
    setReadOnly (!editable);
    const juce::Colour text (editable ? 0xffffffff : 0xff949494);
    setColour (juce::TextEditor::textColourId, text);
    // The colour is applied to existing text too, not only to text typed later.
    applyColourToAllText (text, true);
    // These colours live in the look-and-feel, so the repaint is what makes the change visible.
    feel.fill = juce::Colour (editable ? 0xff13191c : 0xff525252);
    feel.outline = juce::Colour (editable ? 0xff004f6c : 0xff525252);
    repaint();
}

//==============================================================================
MacroEditPage1_Mouse::MacroEditPage1_Mouse (const sarvik::MacroSet& macro)
    : record (macro)
    , keySwitch (macro.MacroType == sarvik::MacroTypeKeystroke)
    , keystrokeRecorder (EventsIf (macro, sarvik::MacroTypeKeystroke))
    , sequenceRecorder (EventsIf (macro, sarvik::MacroTypeSequence))
{
    const auto type = record.MacroType;
    addAndMakeVisible (keySwitch);
    keySwitch.addChangeListener (this);

    const auto captionFont = ControlSeams::GetInterfaceFont (24.0f);

    StyleCaption (nameCaption, TRANS ("Name"), juce::Justification::centredLeft, captionFont);
    addAndMakeVisible (nameCaption);
    nameField.setPopupMenuEnabled (false);
    nameField.setFont (captionFont);
    // The true argument makes the field own the filter.
    nameField.setInputFilter (new MacroNameRestriction(), true);
    nameField.setText (sarvik::GetMacroDisplayName (type, record.PredefinedMacroID, record.Name), false);
    addAndMakeVisible (nameField);

    StyleCaption (repeatCaption, TRANS ("Repeated option"), juce::Justification::centredLeft, captionFont);
    addAndMakeVisible (repeatCaption);
    repeatBox.addItem (TRANS ("None"), 1);
    repeatBox.addItem (TRANS ("Repeat once"), 2);
    repeatBox.addItem (TRANS ("Repeat twice"), 3);
    repeatBox.addListener (this);
    addAndMakeVisible (repeatBox);

    StyleCaption (msCaption, TRANS ("ms"), juce::Justification::left, captionFont);
    addChildComponent (msCaption);
    fixedDelayField.setPopupMenuEnabled (false);
    // Five digits allow up to 99999 to be typed; ClampFixedDelay later limits it to 60000.
    fixedDelayField.setInputRestrictions (5, "0123456789");
    // Shows the stored delay clamped to 10..60000, for example 0 shows as "10".
    fixedDelayField.setText (juce::String (juce::jlimit (10, 60000, (int) record.DelayTime)), false);
    fixedDelayField.SetEditable (record.DelayTimeState);
    fixedDelayField.addListener (this);
    addChildComponent (fixedDelayField);

    fixedDelayCheck.setToggleState (record.DelayTimeState, juce::dontSendNotification);
    fixedDelayCheck.onClick = [this] { OnFixedDelayToggled(); };
    addChildComponent (fixedDelayCheck);
    // The layout number, 24 by default, is clamped to 0.1..10000 so the font height stays valid.
    StyleCaption (fixedDelayCaption, TRANS ("Use fixed delay time (Lowest: 10ms)"), juce::Justification::centredLeft,
                  ControlSeams::GetInterfaceFont ((float) juce::jlimit (
                      0.1, 10000.0, (double) ControlSeams::GetLayoutNumber ("MouseMacro", "FixedDelayFontSize", 24))));
    // A scale of 1 stops the label squeezing the text sideways, and LayoutCheckRow gives it two
    // lines instead.
    fixedDelayCaption.setMinimumHorizontalScale (1.0f);
    fixedDelayCaption.setLookAndFeel (&fixedDelayCaptionFeel);
    addChildComponent (fixedDelayCaption);

    addChildComponent (keystrokeRecorder);
    // None and Keystroke records open in single-key mode with the sequence options hidden.
    if (type == sarvik::MacroTypeNone || type == sarvik::MacroTypeKeystroke)
    {
        keystrokeRecorder.setVisible (true);
        ShowSequenceOptions (false);
    }

    addChildComponent (sequenceRecorder);
    if (type == sarvik::MacroTypeSequence)
    {
        sequenceRecorder.setVisible (true);
        ShowSequenceOptions (true);
        if (record.DelayTimeState)
        {
            sequenceRecorder.SetFixedDelayEnabled (true);
            // The recorder takes the field's clamped value, matching what timerCallback would
            // later push.
            sequenceRecorder.SetFixedDelay ((uint16_t) ClampFixedDelay (fixedDelayField.getText()));
        }
    }

    // RepeatOption 1 selects "None", 2 "Repeat once", and any other value, 0 included, "Repeat
    // twice".
    repeatBox.setSelectedId (record.RepeatOption == 1   ? 1
                             : record.RepeatOption == 2 ? 2
                                                        : 3,
                             juce::dontSendNotification);
    setSize (MacroEditComponent_Mouse::kWidth, MacroEditComponent_Mouse::kHeight);

    auto& hub = SignalHub::GetInstance();
    // The hub's callbacks may arrive after the page is gone; the SafePointer turns them into
    // no-ops then.
    juce::Component::SafePointer<MacroEditPage1_Mouse> safe (this);
    connectKey = hub.AddMouseInfoListener (MouseConnect,
                                           [safe] (const SarvikMouseInfo&)
                                           {
                                               if (safe != nullptr)
                                                   safe->repaint();
                                           });
    disconnectKey = hub.AddMouseInfoListener (
        MouseDisconnect,
        [safe] (const SarvikMouseInfo&)
        {
            // A disconnect repaints only once the cached mouse info has no device path left.
            if (safe != nullptr && MouseDataCache::GetInstance()->GetMouseInfo().devicePath.isEmpty())
                safe->repaint();
        });
}

MacroEditPage1_Mouse::~MacroEditPage1_Mouse()
{
    // The caption drops its pointer to the page's look-and-feel before the members are destroyed.
    fixedDelayCaption.setLookAndFeel (nullptr);
    auto& hub = SignalHub::GetInstance();
    hub.RemoveListener (connectKey);
    hub.RemoveListener (disconnectKey);
    // A pending fixed-delay timer must not fire on a half-destroyed page.
    stopTimer();
}

int MacroEditPage1_Mouse::ClampFixedDelay (const juce::String& text)
{
    // Text that is empty or not a number reads as 0 and becomes 10; "5" becomes 10 and "70000"
    // becomes 60000.
    return juce::jlimit (10, 60000, text.getIntValue());
}

void MacroEditPage1_Mouse::ShowSequenceOptions (bool show)
{
    // All six controls are shown or hidden, but only the three inputs are enabled or disabled.
    for (juce::Component* c : std::initializer_list<juce::Component*>{&fixedDelayCheck, &fixedDelayCaption, &msCaption,
                                                                      &repeatCaption, &repeatBox, &fixedDelayField})
        c->setVisible (show);
    for (juce::Component* c : std::initializer_list<juce::Component*>{&fixedDelayCheck, &repeatBox, &fixedDelayField})
        c->setEnabled (show);
}

void MacroEditPage1_Mouse::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &keySwitch)
        return;
    // Only visibility changes, so each recorder keeps its events across switches.
    const bool single = keySwitch.IsSingleKeyMode();
    keystrokeRecorder.setVisible (single);
    sequenceRecorder.setVisible (!single);
    ShowSequenceOptions (!single);
}

void MacroEditPage1_Mouse::textEditorTextChanged (juce::TextEditor& editor)
{
    // Each keystroke restarts the wait. Typing "100" is therefore not clamped at "1" to "10"
    // halfway through.
    if (&editor == &fixedDelayField)
        startTimer (kFixedDelayWaitMs);
}

void MacroEditPage1_Mouse::timerCallback()
{
    stopTimer();
    const int value = ClampFixedDelay (fixedDelayField.getText());
    // Passing false sends no change message, so writing the clamped text does not restart the
    // timer.
    fixedDelayField.setText (juce::String (value), false);
    sequenceRecorder.SetFixedDelay ((uint16_t) value);
}

void MacroEditPage1_Mouse::OnFixedDelayToggled()
{
    const bool on = fixedDelayCheck.getToggleState();
    fixedDelayField.SetEditable (on);
    sequenceRecorder.SetFixedDelayEnabled (on);
    // Turning the check on pushes the field's current clamped value straight away.
    if (on)
        sequenceRecorder.SetFixedDelay ((uint16_t) ClampFixedDelay (fixedDelayField.getText()));
}

sarvik::MacroSet MacroEditPage1_Mouse::BuildMacroRecord()
{
    // Saving ends a recording: the keyboard is free before any box of the save opens.
    if (keystrokeRecorder.isVisible())
    {
        if (keystrokeRecorder.IsRecording())
            keystrokeRecorder.ToggleRecording();
        record.Name = nameField.getText();
        // A single-key record stores the repeat box's first item id (1, "None"), whatever is
        // selected.
        record.RepeatOption = repeatBox.getNumItems() > 0 ? repeatBox.getItemId (0) : 0;
        record.RepeatData = 0;
        record.MacroType = sarvik::MacroTypeKeystroke;
        record.Macro = keystrokeRecorder.GetMacroEvents();
        return record;
    }

    if (sequenceRecorder.IsRecording())
        sequenceRecorder.ToggleRecording();
    const int repeat = repeatBox.getSelectedId();
    record.Name = nameField.getText();
    record.RepeatOption = repeat;
    record.MacroType = sarvik::MacroTypeSequence;
    record.Macro = sequenceRecorder.GetEvents();
    // Selection 1 gives 0, 2 gives 2, and 3 or no selection (0) gives 3.
    record.RepeatData = repeat == 1 ? 0 : repeat == 2 ? 2 : 3;
    record.DelayTimeState = sequenceRecorder.IsFixedDelayEnabled();
    // The delay comes from the recorder, which holds the last clamped value pushed to it, not from
    // the field's text as it stands.
    record.DelayTime = sequenceRecorder.GetFixedDelay();
    return record;
}

juce::Rectangle<int> MacroEditPage1_Mouse::GetNoticeArea() const
{
    const auto font = ControlSeams::GetInterfaceFont (24.0f);
    const int x = keystrokeRecorder.getRight() + 16;
    // Three lines of the font's height plus 4 each. For example, a font 24 high gives h = 84 and a
    // top of 742 − 84 = 658.
    const int h = 3 * ((int) font.getHeight() + 4);
    return {x, 742 - h, getWidth() - x - 16, h};
}

void MacroEditPage1_Mouse::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff003345));
    // Frames the key switch's area as resized places it (16, 152, 242 by 36).
    g.drawRect (juce::Rectangle<int> (16, 152, 242, 36), 2);

    // The notice is drawn only while the cached mouse info reports connection type 2.
    if (MouseDataCache::GetInstance()->GetMouseInfo().connectionType == 2)
    {
        g.setColour (juce::Colour (0xffffff00));
        g.setFont (ControlSeams::GetInterfaceFont (24.0f));
        g.drawFittedText (TRANS ("Bluetooth does not support record macro"), GetNoticeArea(),
                          juce::Justification::bottomLeft, 3, 1.0f);
    }
}

int MacroEditPage1_Mouse::LayoutCheckRow (int x, int y, int width)
{
    // Measured against the caption's text area: a text that only fits the whole caption would be
    // broken over two lines inside one line's height and shrink to half.
    const auto border = fixedDelayCaption.getBorderSize();
    const auto textWidth =
        (int) std::ceil (fixedDelayCaption.getFont().getStringWidthFloat (fixedDelayCaption.getText()));
    // The check and caption share one 22-high row only if the text plus the label's borders fits
    // the width beside the check box.
    if (textWidth + border.getLeftAndRight() < width - kCheckSize)
    {
        fixedDelayCheck.setBounds (x, y, kCheckSize, kCheckSize);
        fixedDelayCaption.setBounds (x + kCheckSize, y, width - kCheckSize, kCheckSize);
        return kCheckSize;
    }
    fixedDelayCaption.setBounds (x + kCheckSize, y, width - kCheckSize, 40);
    // In the two-line case the check box is centred on the 40-high caption: (40 − 22) / 2 = 9.
    fixedDelayCheck.setBounds (x, y + 9, kCheckSize, kCheckSize);
    return 40;
}

void MacroEditPage1_Mouse::resized()
{
    const int wd = getWidth(), ht = getHeight();
    // Each size is clamped to what the page has, so a small page gets zero sizes, not negative
    // ones. Both recorders share one area, and only one is visible at a time.
    const int sx = juce::jmin (wd, 16), sy = juce::jmin (ht, 152);
    keySwitch.setBounds (sx, sy, juce::jmin (wd - sx, 242), juce::jmin (ht - sy, 36));
    const int recorderTop = juce::jmin (ht, 188);
    const auto recorderArea = juce::Rectangle<int> (16, recorderTop, 242, juce::jmin (ht - recorderTop, 608));
    keystrokeRecorder.setBounds (recorderArea);
    sequenceRecorder.setBounds (recorderArea);

    // The right column, cut row by row from what remains of the page's height.
    auto column = juce::Rectangle<int> (274, 152, juce::jmax (0, wd - 290), juce::jmax (0, ht - 152));
    // A row never takes more than remains, so rows past the page's bottom get zero height.
    auto cut = [&column] (int wanted) { return column.removeFromTop (juce::jmin (wanted, column.getHeight())); };
    nameCaption.setBounds (cut (kRowHeight));
    cut (6);
    nameField.setBounds (cut (kRowHeight));
    cut (20);
    repeatCaption.setBounds (cut (kRowHeight));
    cut (6);
    repeatBox.setBounds (cut (kRowHeight));
    cut (26);
    // Removes 22 or 40, whichever height LayoutCheckRow chose for the check row.
    cut (LayoutCheckRow (column.getX(), column.getY(), column.getWidth()));
    cut (5);
    auto fieldRow = cut (kRowHeight);
    // The ms caption takes at most 60 pixels on the right, and the field gets the rest of the row.
    msCaption.setBounds (fieldRow.removeFromRight (juce::jmin (fieldRow.getWidth(), 60)));
    fixedDelayField.setBounds (fieldRow);
}
} // namespace zov
