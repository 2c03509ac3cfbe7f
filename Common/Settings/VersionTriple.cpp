/*
 * Turns version text into three 16-bit parts and orders them part by part. Splitting at dots and
 * reading each part are separate steps, so odd text still yields a full triple.
 */
#include "VersionTriple.h"

namespace zov::sarvik
{
namespace
{
// Reads like a C integer: skips leading whitespace, takes one optional sign, then digits up to the
// first non-digit, ignoring the rest. " -1" gives 0 - 1 = 65535, "12a" gives 12, "x" gives 0.
uint16_t ReadPart (const juce::String& part)
{
    auto p = part.getCharPointer();
    while (juce::CharacterFunctions::isWhitespace (*p))
        ++p;

    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = p.getAndAdvance() == '-';

    // Modulo-65536 arithmetic from the start keeps any length of digits well defined.
    uint16_t value = 0;
    while (juce::CharacterFunctions::isDigit (*p))
        value = static_cast<uint16_t> (value * 10u + static_cast<unsigned> (p.getAndAdvance() - '0'));

    return negative ? static_cast<uint16_t> (0u - value) : value;
}
} // namespace

void parseVersionTriple (const juce::String& text, uint16_t parts[3])
{
    auto rest = text.trim();
    bool hasMore = true;

    for (int i = 0; i < 3; ++i)
    {
        if (!hasMore)
        {
            parts[i] = 0;
            continue;
        }

        const int dot = rest.indexOfChar ('.');
        parts[i] = ReadPart (dot < 0 ? rest : rest.substring (0, dot));
        hasMore = dot >= 0;
        rest = hasMore ? rest.substring (dot + 1) : juce::String();
    }
}

VersionTriple ParseVersionTriple (const juce::String& text)
{
    uint16_t parts[3]{};
    parseVersionTriple (text, parts);
    return {parts[0], parts[1], parts[2]};
}

// The first part that differs decides; later parts matter only on a tie.
int CompareVersionTriples (const VersionTriple& a, const VersionTriple& b)
{
    if (a.major != b.major)
        return a.major < b.major ? -1 : 1;
    if (a.minor != b.minor)
        return a.minor < b.minor ? -1 : 1;
    if (a.patch != b.patch)
        return a.patch < b.patch ? -1 : 1;
    return 0;
}

bool IsNewerVersion (const juce::String& offered, const juce::String& installed)
{
    return CompareVersionTriples (ParseVersionTriple (offered), ParseVersionTriple (installed)) > 0;
}
} // namespace zov::sarvik
