/*
 * Limits a macro name to 28 bytes of UTF-16 by counting 2 bytes per character, or 4 above U+FFFF.
 * It accepts typed or pasted text up to the first line break or the first character that no longer
 * fits.
 */
#include "MacroNameRestriction.h"

namespace zov
{
namespace
{
int bytesOf (juce::juce_wchar c)
{
    return c > 0xFFFF ? 4 : 2;
}
} // namespace

int MacroNameRestriction::Utf16Bytes (const juce::String& text)
{
    int bytes = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        bytes += bytesOf (*p);
    return bytes;
}

juce::String MacroNameRestriction::FitInput (const juce::String& staying, const juce::String& newInput)
{
    // For example, if "Macro 15" stays (8 characters, 16 bytes), 12 bytes are left, enough for six
    // more basic-plane characters.
    int budget = kMaxBytes - Utf16Bytes (staying);
    juce::String accepted;
    for (auto p = newInput.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;
        // Input stops at the first character that does not fit, so smaller characters after it are
        // dropped too.
        if (c == '\r' || c == '\n' || bytesOf (c) > budget)
            break;
        budget -= bytesOf (c);
        accepted += juce::String::charToString (c);
    }
    return accepted;
}

juce::String MacroNameRestriction::filterNewText (juce::TextEditor& editor, const juce::String& newInput)
{
    const auto text = editor.getText();
    const auto selection = editor.getHighlightedRegion();
    // The selected text will be replaced, so it does not count against the budget.
    const auto staying = text.substring (0, selection.getStart()) + text.substring (selection.getEnd());
    return FitInput (staying, newInput);
}
} // namespace zov
