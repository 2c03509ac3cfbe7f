/*
 * Checks the strict UTF-8 decoder and the bounded file reader. Each table entry pairs some bytes
 * with the code points their decoding must give; TextFromUtf8 decodes them and CodePoints splits
 * the result back for comparison. The file test writes one small file with a byte-order mark and
 * reads it under different byte bounds, then tries a missing path and a folder.
 */
#include <Common/Settings/Utf8Text.h>

#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zov::sarvik;

namespace
{
// Walks the string's character pointer up to its terminator, so each entry compares whole code
// points, not encoded units.
std::vector<juce::juce_wchar> CodePoints (const juce::String& text)
{
    std::vector<juce::juce_wchar> result;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
        result.push_back (p.getAndAdvance());
    return result;
}
} // namespace

// Each bad sequence becomes U+FFFD and never takes a valid neighbour with it.
TEST (Utf8Text, DecodesStrictly)
{
    using V = std::vector<juce::juce_wchar>;
    const juce::juce_wchar R = 0xFFFD;
    struct Case
    {
        const char* name;
        std::string bytes;
        V expected;
    };
    const Case cases[] = {
        {"empty", "", {}},
        {"bare byte-order mark", "\xEF\xBB\xBF", {}},
        {"byte-order mark then text", "\xEF\xBB\xBF{}", {'{', '}'}},
        {"cut byte-order mark", "\xEF\xBB", {R}},
        {"ascii", "Ab1", {'A', 'b', '1'}},
        {"two, three and four bytes", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", {0xE9, 0x4E2D, 0x1F600}},
        {"truncated pair keeps the next letter",
         "\xC3"
         "A",
         {R, 'A'}},
        {"overlong slash", "\xC0\xAF", {R, R}},
        {"overlong three-byte", "\xE0\x80\xAF", {R, R, R}},
        {"encoded surrogate", "\xED\xA0\x80", {R, R, R}},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}},
        {"stray continuation",
         "\x80"
         "a",
         {R, 'a'}},
        {"cut at the end", "a\xE4\xB8", {'a', R}},
        {"NUL inside", std::string ("a\0b", 3), {'a', R, 'b'}},
    };
    for (const auto& c : cases)
        EXPECT_EQ (CodePoints (TextFromUtf8 (c.bytes.data(), c.bytes.size())), c.expected) << c.name;
}

TEST (Utf8Text, ReadsFilesWithinTheBound)
{
    qztest::TempDir dir;
    ASSERT_TRUE (qztest::WriteTextFile (dir.file ("a.txt"), "\xEF\xBB\xBF"
                                                            "abc"));
    // The file holds six bytes, three of byte-order mark and then "abc": a bound of 6 takes it
    // whole, and the mark does not reach the text.
    EXPECT_EQ (ReadTextFile (juce::File (dir.file ("a.txt")), 6).value_or ("none"), "abc");
    // One byte under the file's size gives no value at all, not a cut text.
    EXPECT_FALSE (ReadTextFile (juce::File (dir.file ("a.txt")), 5).has_value());
    EXPECT_FALSE (ReadTextFile (juce::File (dir.file ("missing.txt")), 100).has_value());
    // A folder gives no value, just as a missing file does.
    EXPECT_FALSE (ReadTextFile (juce::File (dir.path()), 100).has_value());
}
