#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov
{
// The macro name's input rule: the mouse stores a name in 14 bytes of UTF-16, so the name
// takes what fits of the input, whole characters only (a character above the basic plane
// counts 4 bytes), up to its first line break.
class MacroNameRestriction : public juce::TextEditor::InputFilter
{
public:
    static constexpr int kMaxBytes = 14;

    juce::String filterNewText (juce::TextEditor&, const juce::String& newInput) override;

    // What may be inserted into a name of which the given text stays.
    static juce::String FitInput (const juce::String& staying, const juce::String& newInput);
    static int Utf16Bytes (const juce::String& text);
};
} // namespace zov
