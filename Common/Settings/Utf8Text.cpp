#include "Utf8Text.h"

#include <Common/Platform/RegularFile.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <unistd.h>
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

std::optional<std::string> ReadFileBytes (const juce::File& file, size_t maxBytes, std::string* refusal)
{
    if (file.getFullPathName().isEmpty() || !file.exists() || file.isDirectory())
        return std::nullopt;

    std::string error;
    const int fd = platform::OpenRegularFile (file.getFullPathName().toStdString(), platform::FileAccess::Read, error);
    if (fd < 0)
    {
        if (refusal != nullptr)
            *refusal = error;
        return std::nullopt;
    }

    // Read in pieces up to one byte more than allowed, so a file that grows while it is read
    // is refused too and an oversized one costs no more than the bound.
    std::string buffer;
    char piece[16384];
    bool failed = false;
    while (buffer.size() <= maxBytes)
    {
        const auto wanted = std::min (sizeof (piece), maxBytes + 1 - buffer.size());
        const auto got = ::read (fd, piece, wanted);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            failed = got < 0;
            break;
        }
        buffer.append (piece, static_cast<size_t> (got));
    }
    ::close (fd);
    if (failed || buffer.size() > maxBytes)
        return std::nullopt;
    return buffer;
}

std::optional<juce::String> ReadTextFile (const juce::File& file, size_t maxBytes, std::string* refusal)
{
    const auto bytes = ReadFileBytes (file, maxBytes, refusal);
    if (!bytes.has_value())
        return std::nullopt;
    return TextFromUtf8 (bytes->data(), bytes->size());
}
} // namespace zov::sarvik
