#pragma once

#include "SharedLookAndFeels.h"

namespace zov
{
// A text editor in a dark box with its lower-left corner cut, thin blue scroll bars and the
// interface font.
class CustomTextEditor : public juce::TextEditor
{
public:
    class CustomTextEditorLookAndFeel : public zov::LookAndFeel_Scrollbar
    {
    public:
        void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
        void drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) override {}

    private:
        juce::Path outline;
        const juce::Colour fillColour{0xFF13191C};
        const juce::Colour outlineColour{0xFF004F6C};
    };

    CustomTextEditor();
    ~CustomTextEditor() override;

private:
    CustomTextEditorLookAndFeel feel;
};

// The chamfered box shared by the text editor and the combo box: the bounds inset by 2 with
// the lower-left corner cut by a 9-pixel diagonal.
juce::Path MakeChamferedBox (int width, int height);

// The program's panel outline: the bounds inset on every side, with the lower-left corner cut
// by a 45-degree diagonal of the given length.
juce::Path MakeCutCornerPath (float width, float height, float inset, float cut);
} // namespace zov
