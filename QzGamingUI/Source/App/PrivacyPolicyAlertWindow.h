#pragma once

#include <Controls/CustomTextEditor.h>
#include <Controls/GUIButton.h>
#include <Controls/RadioButton.h>

#include <juce_gui_basics/juce_gui_basics.h>

// The user agreement shown on the first run, 819 x 614: the agreement text, the automatic-update
// choice, "Cancel" (result 0) and "Agree" (stores the choice in app.json, result 1).
class PrivacyPolicyAlertWindow : public juce::AlertWindow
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
    CustomCheckBox& GetCheckBox() { return checkBox; }
    GUIButton& GetAgreeButton() { return agreeButton; }
    GUIButton& GetCancelButton() { return cancelButton; }
    juce::TextEditor& GetTextBox() { return textBox; }

    // What Agree does before ending with 1: the choice into app.json.
    static void StoreChoice (bool autoCheckNewVersion);

private:
    MyLookAndFeel feel;
    juce::Label titleLabel;
    CustomTextEditor textBox;
    juce::File agreementFile;
    CustomCheckBox checkBox;
    juce::Label checkBoxCaption;
    juce::Label noteLabel;
    GUIButton cancelButton;
    GUIButton agreeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PrivacyPolicyAlertWindow)
};

namespace zov
{
// Makes the toolkit's OK/Cancel alert into the agreement dialog while it is the default look.
class LookAndFeel_PrivacyPolicyAlertWindow : public juce::LookAndFeel_V4
{
public:
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;
};

// Shows the agreement, made under that look (the previous default look-and-feel is back when this
// returns), and returns; true goes to `answered` once the user agreed, false once they declined.
void ShowPrivacyAgreement (LookAndFeel_PrivacyPolicyAlertWindow& consentLook, std::function<void (bool)> answered);
} // namespace zov
