/*
 * Converts device paths between UTF-8 and UTF-16 and copies bounded 16-bit text. Conversion never
 * fails: ill-formed UTF-8 and unpaired surrogates each become U+FFFD. ViewOf and CopyBounded stop
 * at a bound the caller gives, not only at a terminator.
 */
#include "PathText.h"

namespace qzmou
{
// Stops at the first NUL or at maxUnits, whichever comes first. A text with no NUL inside the
// bound is cut to maxUnits units.
std::u16string_view ViewOf (const QzChar16* s, size_t maxUnits)
{
    if (s == nullptr)
        return {};
    size_t n = 0;
    while (n < maxUnits && s[n] != 0)
        ++n;
    return std::u16string_view (AsU16 (s), n);
}

size_t CopyBounded (QzChar16* dst, size_t dstUnits, std::u16string_view src)
{
    if (dst == nullptr || dstUnits == 0)
        return 0;
    // One unit is kept for the NUL: dstUnits 4 with a 10-unit src copies 3 units and returns 3. A
    // dstUnits of 0 writes nothing, not even the NUL.
    const size_t n = src.size() < dstUnits - 1 ? src.size() : dstUnits - 1;
    for (size_t i = 0; i < n; ++i)
        dst[i] = QzChar16 (src[i]);
    dst[n] = 0;
    return n;
}

namespace
{
// One code point of a well-formed UTF-8 sequence (no overlong form, no surrogate, nothing above
// U+10FFFF). A bad sequence gives U+FFFD and consumes only the bytes that could still have begun
// a valid one, so a following letter is never swallowed.
char32_t DecodeUtf8 (std::string_view s, size_t at, size_t& used)
{
    const auto lead = static_cast<unsigned char> (s[at]);
    used = 1;
    if (lead < 0x80)
        return lead;
    size_t length = 0;
    // The second byte's range rules out forms the lead byte alone cannot: E0 needs A0..BF (no
    // overlong form), ED needs 80..9F (no surrogate), F0 needs 90..BF and F4 needs 80..8F (nothing
    // above U+10FFFF). Leads C0, C1 and F5 and above fail at once.
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, value = lead & 0x1Fu;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, value = lead & 0x0Fu, low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, value = lead & 0x07u, low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
    else
        return 0xFFFD;
    for (size_t i = 1; i < length; ++i)
    {
        // used only ever moves past accepted bytes, so a broken sequence consumes its lead plus
        // the valid continuations. For example, E2 82 41 gives U+FFFD for two bytes, then 'A'.
        if (at + i >= s.size())
            return 0xFFFD;
        const auto byte = static_cast<unsigned char> (s[at + i]);
        if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xBF))
            return 0xFFFD;
        value = (value << 6) | (byte & 0x3Fu);
        used = i + 1;
    }
    return value;
}
} // namespace

std::u16string Utf8ToUtf16 (std::string_view s)
{
    std::u16string out;
    // UTF-16 never needs more units than the UTF-8 has bytes, so reserving by byte count is
    // enough.
    out.reserve (s.size());
    for (size_t i = 0; i < s.size();)
    {
        size_t used = 1;
        char32_t cp = DecodeUtf8 (s, i, used);
        i += used;
        // Code points above U+FFFF become a surrogate pair. U+1F600 minus 0x10000 is 0xF600, which
        // gives D83D and DE00.
        if (cp >= 0x10000)
        {
            cp -= 0x10000;
            out.push_back (char16_t (0xD800 + (cp >> 10)));
            out.push_back (char16_t (0xDC00 + (cp & 0x3FF)));
        }
        else
            out.push_back (char16_t (cp));
    }
    return out;
}

std::string Utf16ToUtf8 (std::u16string_view s)
{
    std::string out;
    out.reserve (s.size());
    for (size_t i = 0; i < s.size(); ++i)
    {
        char32_t cp = s[i];
        // A high surrogate joins a low one that follows it. Any other surrogate, lone or out of
        // order, is written as U+FFFD (EF BF BD).
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00);
        else if (cp >= 0xD800 && cp < 0xE000)
            cp = 0xFFFD;
        if (cp < 0x80)
            out.push_back (char (cp));
        else if (cp < 0x800)
        {
            out.push_back (char (0xC0 | (cp >> 6)));
            out.push_back (char (0x80 | (cp & 0x3F)));
        }
        else if (cp < 0x10000)
        {
            out.push_back (char (0xE0 | (cp >> 12)));
            out.push_back (char (0x80 | ((cp >> 6) & 0x3F)));
            out.push_back (char (0x80 | (cp & 0x3F)));
        }
        else
        {
            out.push_back (char (0xF0 | (cp >> 18)));
            out.push_back (char (0x80 | ((cp >> 12) & 0x3F)));
            out.push_back (char (0x80 | ((cp >> 6) & 0x3F)));
            out.push_back (char (0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// Only A to Z are folded, by adding 32. Every other unit must match exactly, and texts of
// different lengths never match.
bool EqualsIgnoringAsciiCase (std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z')
            x = char16_t (x + 32);
        if (y >= u'A' && y <= u'Z')
            y = char16_t (y + 32);
        if (x != y)
            return false;
    }
    return true;
}
} // namespace qzmou
