#include "TranslationText.h"

#include <Common/Logging/Logging.h>
#include <Common/Settings/Utf8Text.h>

namespace zov::sarvik
{
namespace
{
constexpr size_t kMaxTranslationFileBytes = 4u * 1024u * 1024u;

// The toolkit's quote search: the next '"' not right after a backslash, from start; -1 when the
// line ends first.
int FindQuote (const juce::String& line, int start)
{
    juce::juce_wchar last = 0;
    auto p = line.getCharPointer();
    for (int i = 0; i < start; ++i)
        if (p.getAndAdvance() == 0)
            return -1;
    for (int index = start;; ++index)
    {
        const auto c = p.getAndAdvance();
        if (c == 0)
            return -1;
        if (c == '"' && last != '\\')
            return index;
        last = c;
    }
}

// The toolkit looks for a closing quote, then the two quotes of the translation, each search
// starting after the previous find.
bool QuotesPair (const juce::String& line)
{
    const auto close = FindQuote (line, 1);
    if (close < 0)
        return false;
    const auto open = FindQuote (line, close + 1);
    return open >= 0 && FindQuote (line, open + 1) >= 0;
}
} // namespace

juce::String DropUnpairedQuoteLines (const juce::String& text, const juce::String& sourceName)
{
    juce::StringArray lines;
    lines.addLines (text);
    juce::StringArray kept;
    for (int i = 0; i < lines.size(); ++i)
    {
        const auto line = lines[i].trim();
        if (line.startsWithChar ('"') && !QuotesPair (line))
        {
            QZ_LOG_WARNING ("Translation file {} line {}: quotes do not pair; line skipped", sourceName, i + 1);
            continue;
        }
        kept.add (lines[i]);
    }
    return kept.joinIntoString ("\n");
}

std::unique_ptr<juce::LocalisedStrings> ReadTranslationFile (const juce::File& file)
{
    juce::String text;
    if (file.existsAsFile())
    {
        if (const auto read = ReadTextFile (file, kMaxTranslationFileBytes))
            text = DropUnpairedQuoteLines (*read, file.getFullPathName());
        else
            QZ_LOG_WARNING ("Translation file {} cannot be read or is too large; not used", file);
    }
    return std::make_unique<juce::LocalisedStrings> (text, true);
}
} // namespace zov::sarvik
