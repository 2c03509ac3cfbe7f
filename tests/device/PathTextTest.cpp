/*
 * Checks the strict UTF-8 decoding of device paths against a table of byte strings and the UTF-16
 * text each must give, with each row named so a failure says which one, then checks that valid
 * text comes back unchanged after going to UTF-16 and back.
 */
#include "PathText.h"

#include <gtest/gtest.h>

#include <string>

using qzmou::Utf16ToUtf8;
using qzmou::Utf8ToUtf16;

// Device paths are decoded strictly: every bad sequence is U+FFFD and takes no valid neighbour.
TEST (PathText, DecodesUtf8Strictly)
{
    // name is streamed with each failed check, so the failing row can be told apart.
    struct Case
    {
        const char* name;
        std::string bytes;
        std::u16string expected;
    };
    // A literal is split before a letter that is also a hex digit, since a \x escape would
    // otherwise swallow that letter.
    const Case cases[] = {
        {"plain path", "/tmp/vm/cable.sock", u"/tmp/vm/cable.sock"},
        {"two, three and four bytes", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", u"\u00E9\u4E2D\U0001F600"},
        {"cut pair keeps the letter after it",
         "\xC3"
         "A",
         u"\uFFFDA"},
        {"overlong slash is no slash",
         "/a\xC0\xAF"
         "b",
         u"/a\uFFFD\uFFFDb"},
        {"overlong three-byte slash", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"cut at the end", "a\xF0\x9F\x98", u"a\uFFFD"},
        {"stray continuation",
         "\x80"
         "a",
         u"\uFFFDa"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (Utf8ToUtf16 (c.bytes), c.expected) << c.name;

    // Valid text survives the round trip.
    const std::string valid = "/\xC3\xA9/\xE4\xB8\xAD/\xF0\x9F\x98\x80";
    EXPECT_EQ (Utf16ToUtf8 (Utf8ToUtf16 (valid)), valid);
}
