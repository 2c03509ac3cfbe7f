#pragma once

// Translation files in the toolkit's format ("original" = "translated", one per line), checked
// before the toolkit reads them: its loader reads past the end of a line whose quotes do not
// pair (a cut-off file does that). Such a line is skipped with a WARNING naming the file and
// line number; the rest of the file still loads.

#include <juce_core/juce_core.h>

#include <memory>

namespace zov::sarvik
{
// The text with every line dropped that starts with a quote but does not hold the four quotes
// of a pair; sourceName names the file in the WARNING.
juce::String DropUnpairedQuoteLines (const juce::String& text, const juce::String& sourceName);

// The file's translations, keys compared without regard to case; an empty set when the file is
// missing, unreadable or larger than any translation file.
std::unique_ptr<juce::LocalisedStrings> ReadTranslationFile (const juce::File& file);
} // namespace zov::sarvik
