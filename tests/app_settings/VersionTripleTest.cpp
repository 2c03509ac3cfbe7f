/*
 * Tests the version triple parsers, parseVersionTriple and ParseVersionTriple, and the comparisons
 * built on them, CompareVersionTriples and IsNewerVersion, against tables of text cases.
 */
#include <Common/Settings/VersionTriple.h>

#include <gtest/gtest.h>

using namespace zov::sarvik;

TEST (VersionTriple, ReadsPartsWithMissingPartsAsZero)
{
    struct Case
    {
        const char* text;
        uint16_t major, minor, patch;
    };
    // Each dot-separated part is read as a number modulo 65536, so 65537 becomes 1 and -1 becomes
    // 65535. A part without leading digits, such as x or v1, reads as 0, and parts past the third
    // are ignored.
    const Case cases[] = {
        {"1.5.83", 1, 5, 83},
        {"", 0, 0, 0},
        {"1.6", 1, 6, 0},
        {"2", 2, 0, 0},
        {"2.0.1.7", 2, 0, 1},
        {"1.x.3", 1, 0, 3},
        {" 1.2.3 \n", 1, 2, 3},
        {"1..3", 1, 0, 3},
        {"65537.1.1", 1, 1, 1},
        {"-1.0.0", 65535, 0, 0},
        {"1.6.", 1, 6, 0},
        {"v1.2.3", 0, 2, 3},
        {"99999999999999999999.1", 65535, 1, 0}, // value modulo 65536, no overflow
    };
    for (const auto& c : cases)
    {
        // The parts are filled with 7, so a part the parser fails to write shows up as 7 rather
        // than passing as 0.
        uint16_t parts[3]{7, 7, 7};
        parseVersionTriple (c.text, parts);
        EXPECT_EQ (parts[0], c.major) << c.text;
        EXPECT_EQ (parts[1], c.minor) << c.text;
        EXPECT_EQ (parts[2], c.patch) << c.text;
    }
}

TEST (VersionTriple, ComparesPartByPart)
{
    struct Case
    {
        const char* offered;
        const char* installed;
        int expected;
    };
    const Case cases[] = {
        {"1.6", "1.6.0", 0}, {"1.6.0", "1.6", 0},   {"1.6", "1.6.1", -1},
        {"1.6.1", "1.6", 1}, {"1.5.83", "1.6", -1}, {"1.10.0", "1.9.9", 1},
        {"2", "1.99.99", 1}, {"", "0.0.0", 0},      {"1.5.84", "1.5.83", 1},
    };
    for (const auto& c : cases)
    {
        const int result = CompareVersionTriples (ParseVersionTriple (c.offered), ParseVersionTriple (c.installed));
        // The result is reduced to -1, 0 or 1, so any magnitude is accepted. IsNewerVersion is
        // true only when the offered version is strictly greater.
        EXPECT_EQ ((result > 0) - (result < 0), c.expected) << c.offered << " vs " << c.installed;
        EXPECT_EQ (IsNewerVersion (c.offered, c.installed), c.expected > 0) << c.offered << " vs " << c.installed;
    }
}
