#include "PathText.h"

namespace qzmou
{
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
    const size_t n = src.size() < dstUnits - 1 ? src.size() : dstUnits - 1;
    for (size_t i = 0; i < n; ++i)
        dst[i] = QzChar16 (src[i]);
    dst[n] = 0;
    return n;
}

std::u16string Utf8ToUtf16 (std::string_view s)
{
    std::u16string out;
    out.reserve (s.size());
    for (size_t i = 0; i < s.size();)
    {
        const auto c = static_cast<unsigned char> (s[i]);
        char32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80)
            cp = c;
        else if ((c >> 5) == 6 && i + 1 < s.size())
            cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F), len = 2;
        else if ((c >> 4) == 14 && i + 2 < s.size())
            cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F), len = 3;
        else if ((c >> 3) == 30 && i + 3 < s.size())
            cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F), len = 4;
        i += len;
        if (cp >= 0x10000 && cp <= 0x10FFFF)
        {
            cp -= 0x10000;
            out.push_back (char16_t (0xD800 + (cp >> 10)));
            out.push_back (char16_t (0xDC00 + (cp & 0x3FF)));
        }
        else
            out.push_back (cp > 0xFFFF ? u'\uFFFD' : char16_t (cp));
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
