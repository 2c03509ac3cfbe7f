#pragma once

// The one way JSON text of ours is parsed: every settings file, layout file and downloaded
// manifest goes through here, never straight to juce::JSON.
//
// The toolkit's parser recurses once per nesting level (a deep enough "[[[[..." overflows the
// stack) and reads integers into 64 bits and exponents into an int without any overflow check
// (a long number reads as a wrapped value without a word). Before it sees a text, one pass over
// it (strings skipped) refuses:
//   - nesting deeper than kMaxJsonDepth,
//   - a number with more than kMaxJsonIntegerDigits digits before its point or exponent,
//   - a number whose exponent puts it outside what a double holds (1e309, 1e2147483649),
//   - a text longer than kMaxJsonTextBytes (UTF-8).
// A refused text parses as void, like any text that is not valid JSON; callers treat it as a
// broken file (or, for a manifest, as no update).

#include <juce_core/juce_core.h>

#include <cstddef>

namespace zov::sarvik
{
constexpr int kMaxJsonDepth = 64;
constexpr int kMaxJsonIntegerDigits = 18;
constexpr size_t kMaxJsonTextBytes = 4u * 1024u * 1024u;

// Empty when the text may be given to the parser; otherwise why it may not (for the log).
juce::String FindJsonHazard (const juce::String& text);

// A document: an object or an array at the top. Void when the text is refused (refusal, when
// given, then says why), blank, not valid JSON, or holds another value at its top.
juce::var ParseJsonDocument (const juce::String& text, juce::String* refusal = nullptr);

// Any JSON value, a bare string or number included. Void when refused or not valid JSON.
juce::var ParseJsonValue (const juce::String& text, juce::String* refusal = nullptr);
} // namespace zov::sarvik
