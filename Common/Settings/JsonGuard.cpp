#include "JsonGuard.h"

#include <cmath>

namespace zov::sarvik
{
namespace
{
bool IsDigit (char c)
{
    return c >= '0' && c <= '9';
}

bool IsNumberChar (char c)
{
    return IsDigit (c) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}

// Checks one number token (optional minus, digits, fraction, exponent) as the toolkit would
// read it. Empty when it is safe.
juce::String CheckNumber (const char* start, const char* end)
{
    const char* p = start;
    if (p < end && *p == '-')
        ++p;
    const char* integerStart = p;
    while (p < end && IsDigit (*p))
        ++p;
    if (p - integerStart > kMaxJsonIntegerDigits)
        return "a number with more than " + juce::String (kMaxJsonIntegerDigits) + " digits";

    while (p < end && *p != 'e' && *p != 'E')
        ++p;
    if (p == end)
        return {};

    // The exponent is read into an int; a few digits are all a double can use.
    ++p;
    if (p < end && (*p == '+' || *p == '-'))
        ++p;
    while (p < end && *p == '0')
        ++p;
    const char* exponentDigits = p;
    while (p < end && IsDigit (*p))
        ++p;
    if (p - exponentDigits > 4)
        return "a number outside the range of a double";

    // Bounded now, so the toolkit's own reader can say whether the value overflows.
    auto text = juce::String (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (end));
    auto cursor = text.getCharPointer();
    if (!std::isfinite (juce::CharacterFunctions::readDoubleValue (cursor)))
        return "a number outside the range of a double";
    return {};
}
} // namespace

juce::String FindJsonHazard (const juce::String& text)
{
    const auto* p = text.toRawUTF8();
    const auto size = text.getNumBytesAsUTF8();
    if (size > kMaxJsonTextBytes)
        return "a text longer than " + juce::String (static_cast<juce::int64> (kMaxJsonTextBytes)) + " bytes";

    const auto* end = p + size;
    int depth = 0;
    while (p < end)
    {
        const char c = *p;
        if (c == '"')
        {
            // Skip the string, escapes included; an unterminated one runs to the end.
            for (++p; p < end && *p != '"'; ++p)
                if (*p == '\\' && p + 1 < end)
                    ++p;
            if (p < end)
                ++p;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > kMaxJsonDepth)
                return "nesting deeper than " + juce::String (kMaxJsonDepth) + " levels";
            ++p;
        }
        else if (c == ']' || c == '}')
        {
            if (depth > 0)
                --depth;
            ++p;
        }
        else if (c == '-' || IsDigit (c))
        {
            const char* start = p;
            while (p < end && IsNumberChar (*p))
                ++p;
            auto problem = CheckNumber (start, p);
            if (problem.isNotEmpty())
                return problem;
        }
        else
            ++p;
    }
    return {};
}

namespace
{
juce::var ParseGuarded (const juce::String& text, juce::String* refusal, bool documentOnly)
{
    auto problem = FindJsonHazard (text);
    if (refusal != nullptr)
        *refusal = problem;
    if (problem.isNotEmpty())
        return {};
    return documentOnly ? juce::JSON::parse (text) : juce::JSON::fromString (text);
}
} // namespace

juce::var ParseJsonDocument (const juce::String& text, juce::String* refusal)
{
    return ParseGuarded (text, refusal, true);
}

juce::var ParseJsonValue (const juce::String& text, juce::String* refusal)
{
    return ParseGuarded (text, refusal, false);
}
} // namespace zov::sarvik
