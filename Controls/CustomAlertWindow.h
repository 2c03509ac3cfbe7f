#pragma once

#include "Boxes.h"
#include "GUIButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov
{
// The program's message box: at least 500 x 206 on a dark framed background, at most the two
// buttons "Cancel" (answer 0) and "OK" (answer 1, the main one). With both it is a question, with OK
// alone a notice, without buttons a progress window (see zov::BoxKind for what answers each). Its
// title and message wrap, and the box grows to show them whole (within the screen).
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

    // Where the parts of a box stand: the title band (with its line below it), the message, and
    // the row of buttons or the progress bar (`footerTop`).
    struct Layout
    {
        int width = 0, height = 0;
        float titleFontHeight = 0.0f, messageFontHeight = 0.0f;
        juce::Rectangle<int> title, message;
        int titleLineY = 58;
        int footerTop = 154;
    };

    // The smallest layout, at least `minWidth` wide, whose title and message show whole, with
    // `below` rows under the message for the buttons or the bar. It is as wide as its title on
    // one line, then grows taller for the message, then wider; only when the screen is too small
    // even then do the fonts get smaller.
    static Layout PlanLayout (const juce::String& title, const juce::String& message, int minWidth, int below,
                              juce::Rectangle<int> screen);

    // The title and the message as a box draws them: wrapped at the area's width (between words,
    // inside a word only when it is longer than a line).
    static juce::GlyphArrangement ArrangeTitle (const juce::String& title, const Layout&);
    static juce::GlyphArrangement ArrangeMessage (const juce::String& message, const Layout&,
                                                  juce::Justification = juce::Justification::centred);
    const Layout& GetLayout() const { return layout; }

    CustomAlertWindow (const juce::String& title, const juce::String& message, const juce::String& button1Text,
                       const juce::String& button2Text, const juce::String& button3Text,
                       juce::MessageBoxIconType iconType, juce::Component* associatedComponent,
                       int messageJustification = 36);
    ~CustomAlertWindow() override;

    // Where the buttons stand: Cancel left of OK, 16 apart, the group centred, at y `top`.
    struct ButtonPlaces
    {
        juce::Rectangle<int> cancel, ok; // empty when the button does not exist
    };
    static ButtonPlaces LayoutButtons (int windowWidth, bool hasCancel, int cancelWidth, bool hasOk, int okWidth,
                                       int top = 154);

    // Top piece stretched over all but the bottom 36 rows, corner, bottom piece, title line.
    static juce::Image ComposeBackground (int width, int height, int titleLineY = 58);

    // Replaces the text shown in the box; the box grows for it, keeping its centre.
    void SetMessageText (const juce::String& text);
    const juce::String& GetMessageText() const { return feel.GetMessage(); }

    GUIButton* GetOkButton() { return hasOk ? &okButton : nullptr; }
    GUIButton* GetCancelButton() { return hasCancel ? &cancelButton : nullptr; }

    void resized() override;

protected:
    // Sizes the box for its title and message, at least `minWidth` wide with `below` rows under the
    // message (a progress window's bar); the size is kept for later messages.
    void LayOut (int minWidth, int below);

private:
    juce::Rectangle<int> ScreenArea() const;

    MyLookAndFeel feel;
    Layout layout;
    int minWidth = 500, below = 52;
    GUIButton cancelButton;
    GUIButton okButton;
    bool hasCancel;
    bool hasOk;
};
} // namespace zov
