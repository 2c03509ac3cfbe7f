#pragma once

#include <juce_core/juce_core.h>

namespace zov
{
// A number typed or pasted into a field, read as the toolkit reads an int (leading white space,
// an optional minus, the leading digits) but saturated at +/- 1,000,000,000: the toolkit's own
// reading wraps a long number to a small or negative one.
inline int ReadTypedNumber (const juce::String& text)
{
    constexpr juce::int64 cap = 1000000000;
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    if (negative)
        ++p;
    juce::int64 value = 0;
    for (; juce::CharacterFunctions::isDigit (*p) && value < cap; ++p)
        value = value * 10 + (*p - '0');
    value = juce::jmin (value, cap);
    return (int) (negative ? -value : value);
}

// Whether a field holds a number at all: digits after the optional white space and minus.
// An emptied field or one left with other characters holds none.
inline bool HoldsTypedNumber (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    if (*p == '-')
        ++p;
    return juce::CharacterFunctions::isDigit (*p);
}
} // namespace zov
