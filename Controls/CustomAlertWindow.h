#pragma once

#include "Boxes.h"
#include "GUIButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov
{
// The program's message box: 500 x 206 on a dark framed background, at most the two buttons
// "Cancel" (answer 0) and "OK" (answer 1, the main one). With both it is a question, with OK
// alone a notice, without buttons a progress window (see zov::BoxKind for what answers each).
class CustomAlertWindow : public zov::BoxWindow
{
public:
    class MyLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        MyLookAndFeel (const juce::String& message, int messageJustification);

        void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                           juce::TextLayout&) override;
        int getAlertBoxWindowFlags() override { return 257; }
        juce::Array<int> getWidthsForTextButtons (juce::AlertWindow&, const juce::Array<juce::TextButton*>&) override;
        int getAlertWindowButtonHeight() override { return 36; }
        juce::Font getAlertWindowTitleFont() override;
        juce::Font getAlertWindowMessageFont() override;
        juce::Font getAlertWindowFont() override;
        void SetMessage (const juce::String& text) { message = text; }
        const juce::String& GetMessage() const { return message; }

    private:
        juce::String message;
        int messageJustification;
    };

    CustomAlertWindow (const juce::String& title, const juce::String& message, const juce::String& button1Text,
                       const juce::String& button2Text, const juce::String& button3Text,
                       juce::MessageBoxIconType iconType, juce::Component* associatedComponent,
                       int messageJustification = 36);
    ~CustomAlertWindow() override;

    // Where the buttons stand: Cancel left of OK, 16 apart, the group centred, at y 154.
    struct ButtonPlaces
    {
        juce::Rectangle<int> cancel, ok; // empty when the button does not exist
    };
    static ButtonPlaces LayoutButtons (int windowWidth, bool hasCancel, int cancelWidth, bool hasOk, int okWidth);

    // Top piece stretched over all but the bottom 36 rows, corner, bottom piece, title line.
    static juce::Image ComposeBackground (int width, int height);

    // Replaces the text shown in the box.
    void SetMessageText (const juce::String& text);
    const juce::String& GetMessageText() const { return feel.GetMessage(); }

    GUIButton* GetOkButton() { return hasOk ? &okButton : nullptr; }
    GUIButton* GetCancelButton() { return hasCancel ? &cancelButton : nullptr; }

private:
    MyLookAndFeel feel;
    GUIButton cancelButton;
    GUIButton okButton;
    bool hasCancel;
    bool hasOk;
};
} // namespace zov
