#pragma once

// Bytes from outside (files, downloads, peers) become text here and nowhere else.
//
// The toolkit's own decoding reads past a buffer that is only a byte-order mark and passes
// invalid UTF-8 on. This decoder reads only the given bytes: a leading UTF-8 byte-order mark is
// dropped, and every byte that does not start a valid sequence (a stray continuation byte, a
// truncated or overlong sequence, an encoded surrogate, a code point above U+10FFFF) becomes one
// U+FFFD, as does a NUL byte (a juce::String ends at NUL). Valid text comes through unchanged.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>
#include <string>

namespace zov::sarvik
{
juce::String TextFromUtf8 (const void* data, size_t size);

inline juce::String TextFromUtf8 (const juce::MemoryBlock& bytes)
{
    return TextFromUtf8 (bytes.getData(), bytes.getSize());
}

// A body as the in-memory download gives it (HttpGetToMemory).
inline juce::String TextFromUtf8 (const std::string& bytes)
{
    return TextFromUtf8 (bytes.data(), bytes.size());
}

// The whole file as text through TextFromUtf8. Nothing when the path names no file (a folder
// counts as none), the file cannot be read, or it is longer than maxBytes (it is then not read).
// Only a regular file of the user is read (platform::OpenRegularFile): a FIFO, socket or link
// there is refused without waiting, and refusal (when given) says why.
std::optional<juce::String> ReadTextFile (const juce::File& file, size_t maxBytes, std::string* refusal = nullptr);

// The file's bytes, read the same way; nothing when refused, unreadable or longer than maxBytes.
std::optional<std::string> ReadFileBytes (const juce::File& file, size_t maxBytes, std::string* refusal = nullptr);
} // namespace zov::sarvik
