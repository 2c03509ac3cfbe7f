#pragma once

#include "KeyButtonsComponent.h"
#include "NewMacroKeystroke_Mouse.h"
#include "NewMacroMultipleKeys_Mouse.h"

#include <Common/Settings/MacroSet.h>
#include <Controls/CustomComboBox.h>
#include <Controls/RadioButton.h>
#include <Controls/SharedLookAndFeels.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov
{
// The editor's "Key" tab: the macro's name, the key-mode switch with its recorder and, for a
// key sequence, the repeat option and the fixed delay between keys. It turns its state into a
// record when the editor's OK asks for it, and writes nothing itself.
class MacroEditPage1_Mouse : public juce::Component,
                             public juce::ChangeListener,
                             public juce::TextEditor::Listener,
                             public juce::ComboBox::Listener,
                             public juce::Timer
{
public:
    // A one-line field in a dark box with a cut corner; grey and read-only when not editable.
    class CustomTextBoxSingleLine : public juce::TextEditor
    {
    public:
        class CustomTextEditorLookAndFeel : public juce::LookAndFeel_V4
        {
        public:
            void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
            void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

            const float lineThickness = 2.0f;
            juce::Path panel;
            juce::Colour fill, outline;
        };

        explicit CustomTextBoxSingleLine (bool editable);
        ~CustomTextBoxSingleLine() override;

        void SetEditable (bool editable);

    private:
        CustomTextEditorLookAndFeel feel;
    };

    explicit MacroEditPage1_Mouse (const sarvik::MacroSet& record);
    ~MacroEditPage1_Mouse() override;

    sarvik::MacroSet BuildMacroRecord();

    // The fixed delay a field's text stands for: empty counts 0; the result lies in 10..60000.
    static int ClampFixedDelay (const juce::String& text);
    static constexpr int kFixedDelayWaitMs = 800;

    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void comboBoxChanged (juce::ComboBox*) override {}
    void timerCallback() override;

    // Parts, for the editor's tests.
    KeyButtonsComponent& GetKeySwitch() { return keySwitch; }
    CustomTextBoxSingleLine& GetNameField() { return nameField; }
    CustomTextBoxSingleLine& GetFixedDelayField() { return fixedDelayField; }
    CustomComboBox& GetRepeatBox() { return repeatBox; }
    CustomCheckBox& GetFixedDelayCheck() { return fixedDelayCheck; }
    juce::Label& GetFixedDelayCaption() { return fixedDelayCaption; }
    juce::Label& GetRepeatCaption() { return repeatCaption; }
    NewMacroKeystroke_Mouse& GetKeystrokeRecorder() { return keystrokeRecorder; }
    NewMacroMultipleKeys_Mouse& GetSequenceRecorder() { return sequenceRecorder; }
    // Where the Bluetooth notice is drawn.
    juce::Rectangle<int> GetNoticeArea() const;

private:
    void OnFixedDelayToggled();
    void ShowSequenceOptions (bool show);
    // Places the fixed-delay check box and its caption at (x, y) and returns the row's height.
    int LayoutCheckRow (int x, int y, int width);

    MultilineLabelLookAndFeel fixedDelayCaptionFeel;
    sarvik::MacroSet record;
    CustomTextBoxSingleLine nameField{true}, fixedDelayField{false};
    CustomComboBox repeatBox;
    juce::Label nameCaption, repeatCaption, fixedDelayCaption;
    CustomCheckBox fixedDelayCheck;
    juce::Label msCaption;
    KeyButtonsComponent keySwitch;
    NewMacroKeystroke_Mouse keystrokeRecorder;
    NewMacroMultipleKeys_Mouse sequenceRecorder;
    juce::String connectKey, disconnectKey;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MacroEditPage1_Mouse)
};
} // namespace zov
