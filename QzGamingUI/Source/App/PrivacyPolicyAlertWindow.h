#pragma once

#include <Controls/Boxes.h>
#include <Controls/CustomTextEditor.h>
#include <Controls/GUIButton.h>
#include <Controls/RadioButton.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov
{
// The user agreement shown on the first run, 819 x 614: the agreement text, the automatic-update
// choice, "Cancel" (answer 0) and "Agree" (the main button, answer 1; ShowPrivacyAgreement stores
// the choice in app.json). A question: Escape and the window's close answer Cancel, Return answers Agree.
class PrivacyPolicyAlertWindow : public zov::BoxWindow
{
public:
    class MyLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                           juce::TextLayout&) override;
    };

    PrivacyPolicyAlertWindow (const juce::String& agreementFilePath, juce::Component* associatedComponent);
    ~PrivacyPolicyAlertWindow() override;

    void paint (juce::Graphics&) override;

    // For tests.
    zov::CustomCheckBox& GetCheckBox() { return checkBox; }
    zov::GUIButton& GetAgreeButton() { return agreeButton; }
    zov::GUIButton& GetCancelButton() { return cancelButton; }
    juce::TextEditor& GetTextBox() { return textBox; }

    // Told the automatic-update choice when Agree answers 1.
    std::function<void (bool autoCheckNewVersion)> onAgreed;

    // The choice into app.json, off the message thread (the change waits for the settings lock);
    // then runs on the message thread once it is saved or has failed (logged).
    static void StoreChoice (bool autoCheckNewVersion, std::function<void()> then);

    static constexpr int kWidth = 819, kHeight = 614;

private:
    void Answering (int result) override;

    MyLookAndFeel feel;
    juce::Label titleLabel;
    CustomTextEditor textBox;
    juce::File agreementFile;
    zov::CustomCheckBox checkBox;
    juce::Label checkBoxCaption;
    juce::Label noteLabel;
    zov::GUIButton cancelButton;
    zov::GUIButton agreeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PrivacyPolicyAlertWindow)
};

// Shows the agreement (through the program's boxes, centred on the screen) and returns; true goes
// to `answered` once the user agreed and the choice is stored, false once they declined. Nothing goes to it when the
// program ends with the agreement still open.
void ShowPrivacyAgreement (std::function<void (bool)> answered);
} // namespace zov
