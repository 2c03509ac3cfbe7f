#include "Utf8Text.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <vector>

namespace zov::sarvik
{
namespace
{
constexpr juce::juce_wchar kReplacement = 0xFFFD;

// One code point from the well-formed sequences of the UTF-8 definition (no overlong forms, no
// surrogates, nothing above U+10FFFF). On a bad sequence it gives U+FFFD and consumes the bytes
// that could still have begun a valid one (at least one), so the next lead byte is kept.
juce::juce_wchar DecodeOne (const uint8_t* p, size_t available, size_t& used)
{
    const auto lead = p[0];
    used = 1;
    if (lead < 0x80)
        return lead == 0 ? kReplacement : lead;

    size_t length = 0;
    uint8_t low = 0x80, high = 0xBF; // allowed range of the second byte
    juce::juce_wchar value = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, value = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3, value = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0; // overlong below
        else if (lead == 0xED)
            high = 0x9F; // surrogates above
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4, value = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90; // overlong below
        else if (lead == 0xF4)
            high = 0x8F; // above U+10FFFF
    }
    else
        return kReplacement;

    for (size_t i = 1; i < length; ++i)
    {
        if (i >= available)
            return kReplacement;
        const auto byte = p[i];
        const bool inRange = i == 1 ? (byte >= low && byte <= high) : (byte >= 0x80 && byte <= 0xBF);
        if (!inRange)
            return kReplacement;
        value = (value << 6) | (byte & 0x3F);
        used = i + 1;
    }
    return value;
}
} // namespace

juce::String TextFromUtf8 (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};

    auto* bytes = static_cast<const uint8_t*> (data);
    if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        bytes += 3, size -= 3;

    std::vector<juce::juce_wchar> codePoints;
    codePoints.reserve (size + 1);
    for (size_t i = 0; i < size;)
    {
        size_t used = 1;
        codePoints.push_back (DecodeOne (bytes + i, size - i, used));
        i += used;
    }
    codePoints.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (codePoints.data()));
}

std::optional<juce::String> ReadTextFile (const juce::File& file, size_t maxBytes)
{
    if (file.getFullPathName().isEmpty() || !file.existsAsFile())
        return std::nullopt;

    std::ifstream in (file.getFullPathName().toStdString(), std::ios::binary);
    if (!in)
        return std::nullopt;

    // Read in pieces up to one byte more than allowed, so a file that grows while it is read
    // is refused too and an oversized one costs no more than the bound.
    std::vector<char> buffer;
    char piece[16384];
    while (in && buffer.size() <= maxBytes)
    {
        const auto wanted = std::min (sizeof (piece), maxBytes + 1 - buffer.size());
        in.read (piece, static_cast<std::streamsize> (wanted));
        buffer.insert (buffer.end(), piece, piece + in.gcount());
    }
    if (in.bad() || buffer.size() > maxBytes)
        return std::nullopt;
    return TextFromUtf8 (buffer.data(), buffer.size());
}
} // namespace zov::sarvik
