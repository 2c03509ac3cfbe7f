#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov
{
// The macro name's input rule: 28 bytes of UTF-16 (14 characters of the basic plane; one
// above it counts 4 bytes), half of what the mouse stores and what a macro row shows whole.
// The default names ("Macro 15", "Макрос 15") leave room to type. The name takes what fits
// of the input, whole characters only, up to its first line break.
class MacroNameRestriction : public juce::TextEditor::InputFilter
{
public:
    static constexpr int kMaxBytes = 28;

    juce::String filterNewText (juce::TextEditor&, const juce::String& newInput) override;

    // What may be inserted into a name of which the given text stays.
    static juce::String FitInput (const juce::String& staying, const juce::String& newInput);
    static int Utf16Bytes (const juce::String& text);
};
} // namespace zov
