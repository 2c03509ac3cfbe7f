// Conversions between the 16-bit text of the interface and the platform's own text.
#pragma once

#include "QzMouV1.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace qzmou
{
inline const char16_t* AsU16 (const QzChar16* s)
{
    return reinterpret_cast<const char16_t*> (s);
}
inline char16_t* AsU16 (QzChar16* s)
{
    return reinterpret_cast<char16_t*> (s);
}

// View of a NUL-terminated 16-bit text, at most maxUnits long; empty for null.
std::u16string_view ViewOf (const QzChar16* s, size_t maxUnits = 32767);

// Copies src into dst (room for dstUnits units), always ending in NUL; returns the units copied.
size_t CopyBounded (QzChar16* dst, size_t dstUnits, std::u16string_view src);

std::u16string Utf8ToUtf16 (std::string_view s);
std::string Utf16ToUtf8 (std::u16string_view s);

// Case-insensitive comparison of ASCII letters only, enough for device paths.
bool EqualsIgnoringAsciiCase (std::u16string_view a, std::u16string_view b);
} // namespace qzmou
