#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace zov::sarvik
{
// A software version as three 16-bit numbers; the settings program and the tray compare
// installed and offered versions through this one reading.
struct VersionTriple
{
    uint16_t major = 0;
    uint16_t minor = 0;
    uint16_t patch = 0;
};

// Reads "major.minor.patch": each part is the C-style integer up to the next "." (leading blanks
// and a sign allowed, no digits give 0), kept modulo 65536. Parts that the text does not have
// are 0, so "1.6" equals "1.6.0". Anything after the third part is ignored.
void parseVersionTriple (const juce::String& text, uint16_t parts[3]);
VersionTriple ParseVersionTriple (const juce::String& text);

// Negative, zero or positive as a is lower than, equal to or higher than b (part by part).
int CompareVersionTriples (const VersionTriple& a, const VersionTriple& b);

// True when the offered version text is higher than the installed one.
bool IsNewerVersion (const juce::String& offered, const juce::String& installed);
} // namespace zov::sarvik
