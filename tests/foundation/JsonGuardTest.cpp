/*
 * Checks the JSON guard from the outside. It refuses texts that are too deep, too long, or carry
 * numbers the parser cannot hold, and it accepts their in-bound neighbours. The same refusals hold
 * in ParseJsonDocument, ParseJsonValue, ReadJsonFile and ParseManifest. It also checks how stored
 * numbers turn into ints: by truncation, saturation or the default, never by wrapping. Written
 * files must read back through the guard without nulls.
 */
#include <Common/Settings/JsonFile.h>
#include <Common/Settings/JsonGuard.h>
#include <Common/Settings/UpdateManifest.h>

#include "TempDir.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using namespace zov::sarvik;

namespace
{
// Wraps inner in depth opening and depth closing brackets, so Nested (2) gives "[[1]]"; the
// nesting depth of the result is exactly depth.
std::string Nested (int depth, const std::string& inner = "1")
{
    return std::string (static_cast<size_t> (depth), '[') + inner + std::string (static_cast<size_t> (depth), ']');
}
} // namespace

// Texts the toolkit's parser would overflow on (its stack, its integers, its exponent) are
// refused before it sees them; their neighbours inside the bounds still parse.
TEST (JsonGuard, RefusesWhatTheParserCannotHoldAndKeepsTheRest)
{
    struct Case
    {
        const char* name;
        std::string text;
        bool refused;
    };
    // A refused case must give a non-empty hazard text and a void parse. The integer bound lies
    // between 18 digits (accepted) and 19 digits (refused) whatever the value. Leading zeros alone
    // do not make an exponent refused. Brackets and digits inside strings, including after an
    // escaped quote, are not counted.
    const Case cases[] = {
        {"nesting at the bound", Nested (kMaxJsonDepth), false},
        {"nesting one beyond", Nested (kMaxJsonDepth + 1), true},
        {"deep nesting of objects", std::string (100, '{'), true},
        {"brackets inside strings do not count", "[\"" + std::string (1000, '[') + "\"]", false},
        {"escaped quote keeps the string open", "[\"\\\"[[[[\"]", false},
        {"18 digits", "[999999999999999999]", false},
        {"19 digits", "[1000000000000000000]", true},
        {"19 digits negative", "[-1000000000000000000]", true},
        {"long integer part before a point", "[12345678901234567890.5]", true},
        {"long fraction", "[0." + std::string (500, '1') + "]", false},
        {"exponent a double holds", "[1.5e308]", false},
        {"exponent beyond a double", "[1e309]", true},
        {"exponent overflowing an int", "[1e2147483649]", true},
        {"tiny exponent", "[1e-400]", false},
        {"huge negative exponent", "[1e-2147483649]", true},
        {"exponent with leading zeros", "[1e000000000005]", false},
        {"digits inside a string", "[\"99999999999999999999999\"]", false},
    };
    // Each case is checked against both the detector and the parser, so the two cannot disagree
    // about which texts are refused.
    for (const auto& c : cases)
    {
        const auto text = juce::String (c.text);
        EXPECT_EQ (FindJsonHazard (text).isNotEmpty(), c.refused) << c.name;
        EXPECT_EQ (ParseJsonDocument (text).isVoid(), c.refused) << c.name;
    }
}

TEST (JsonGuard, RefusesTextsBeyondTheSizeBound)
{
    // The first text is 2 + (kMaxJsonTextBytes - 3) + 1 = kMaxJsonTextBytes bytes, exactly at the
    // bound, and parses; one extra space makes it one byte over, so it reads as void.
    const auto body = std::string (kMaxJsonTextBytes - 3, ' ');
    EXPECT_FALSE (ParseJsonDocument (juce::String ("[1" + body + "]")).isVoid());
    EXPECT_TRUE (ParseJsonDocument (juce::String ("[1" + body + " ]")).isVoid());
}

// The two parsers differ only in what they accept at the top.
TEST (JsonGuard, DocumentAndValueParsers)
{
    juce::String refusal;
    // ParseJsonDocument wants an object or array at the top, so a bare string is void, while
    // ParseJsonValue takes any value.
    EXPECT_TRUE (ParseJsonDocument ("\"text\"").isVoid());
    EXPECT_EQ (ParseJsonValue ("\"text\"").toString(), "text");
    EXPECT_TRUE (ParseJsonValue (juce::String (Nested (5000)), &refusal).isVoid());
    EXPECT_TRUE (refusal.contains ("nesting")) << refusal;
    // The refusal text is emptied on success: it still held the nesting reason from the call above
    // and must be empty after this one.
    EXPECT_TRUE (ParseJsonValue ("[1]", &refusal).isArray());
    EXPECT_TRUE (refusal.isEmpty());
}

// The readers go through the guard: a 100 KB file of nesting (a crash of the toolkit's parser)
// reads as a broken file, and a manifest like it offers no update.
TEST (JsonGuard, ReadersRefuseHostileDocuments)
{
    qztest::TempDir dir;
    const auto deep = Nested (50000);
    ASSERT_TRUE (qztest::WriteTextFile (dir.file ("deep.json"), deep));
    EXPECT_TRUE (ReadJsonFile (juce::File (dir.file ("deep.json"))).isVoid());

    // A 20-digit integer is one the guard refuses, so the whole file reads as void rather than
    // only that property being dropped.
    ASSERT_TRUE (qztest::WriteTextFile (dir.file ("language.json"), "{\"Language\": 99999999999999999999}"));
    EXPECT_TRUE (ReadJsonFile (juce::File (dir.file ("language.json"))).isVoid());

    // The manifest object itself is still returned; only the version is withheld, which is how
    // such a manifest ends up offering no update.
    const auto manifest = ParseManifest (juce::String ("{\"Version\": \"9.9.9\", \"X\": " + deep + "}"));
    ASSERT_NE (manifest, nullptr);
    EXPECT_TRUE (GetManifestVersion (*manifest).isEmpty());
}

// A settings file larger than the bound is neither loaded nor overwritten without its copy.
TEST (JsonGuard, OversizedFileReadsAsBrokenAndIsKeptAside)
{
    qztest::TempDir dir;
    const auto path = dir.file ("big.json");
    // The file holds 7 + kMaxJsonTextBytes + 2 bytes, nine over the bound, so ReadJsonFile treats
    // it as broken.
    ASSERT_TRUE (qztest::WriteTextFile (path, "{\"a\": \"" + std::string (kMaxJsonTextBytes, 'x') + "\"}"));
    const juce::File file (path);
    EXPECT_TRUE (ReadJsonFile (file).isVoid());

    juce::var value;
    SetIntProperty (value, "a", 1);
    // The write succeeds, and the copy kept aside is larger than the bound, so the oversized
    // original was moved aside rather than lost.
    ASSERT_TRUE (WriteJsonFile (file, value));
    EXPECT_GT (GetBadJsonFileCopy (file).getSize(), static_cast<juce::int64> (kMaxJsonTextBytes));
    EXPECT_EQ (GetIntProperty (ReadJsonFile (file), "a"), 1);
}

// Numbers become ints only after a check: never a wrapped value, never a silent zero.
TEST (JsonNumbers, ConvertAfterACheck)
{
    const int kMax = std::numeric_limits<int>::max();
    const int kMin = std::numeric_limits<int>::min();
    struct Case
    {
        const char* name;
        juce::var value;
        int expected; // with default 7
    };
    // Doubles truncate toward zero and saturate at the int limits. Non-finite values, arrays and
    // void give the default 7. Text converts by its leading integer, so "abc" gives 0, not the
    // default.
    const Case cases[] = {
        {"int", 42, 42},
        {"double truncates", 2.9, 2},
        {"negative double truncates", -2.9, -2},
        {"1e10 saturates", 1e10, kMax},
        {"1e300 saturates", 1e300, kMax},
        {"-1e300 saturates", -1e300, kMin},
        {"int64 beyond int", juce::var (static_cast<juce::int64> (5000000000LL)), kMax},
        {"infinity", std::numeric_limits<double>::infinity(), 7},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), 7},
        {"true", true, 1},
        {"text", "250ms", 250},
        {"negative text", " -12", -12},
        {"text beyond int", "99999999999999999999", kMax},
        {"text without a number", "abc", 0},
        {"array", juce::Array<juce::var>{1}, 7},
        {"void", juce::var(), 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ (ToCheckedInt (c.value, 7), c.expected) << c.name;
}

TEST (JsonNumbers, PropertiesUseTheCheckAndTheFieldRange)
{
    // The range check comes after the saturating conversion. For example, 1e10 becomes INT_MAX,
    // which is then clamped to 100, and -1e300 becomes INT_MIN, clamped to 0. Array elements
    // saturate with no range.
    const auto value = ParseJsonDocument ("{\"Brightness\": 1e10, \"Low\": -1e300, \"Speeds\": [1e300, 5, -1e300]}");
    EXPECT_EQ (GetIntProperty (value, "Brightness", 100, 0, 100), 100);
    EXPECT_EQ (GetIntProperty (value, "Low", 3, 0, 5), 0);
    EXPECT_EQ (GetIntArrayProperty (value, "Speeds"),
               (std::vector<int>{std::numeric_limits<int>::max(), 5, std::numeric_limits<int>::min()}));
}

// What is written reads back: no null in place of a number, nothing the guard refuses.
TEST (JsonNumbers, SavedNumbersReadBack)
{
    qztest::TempDir dir;
    const juce::File file (dir.file ("numbers.json"));
    juce::var value;
    MakeObject (value);
    auto* object = value.getDynamicObject();
    object->setProperty ("inf", std::numeric_limits<double>::infinity());
    object->setProperty ("nan", std::numeric_limits<double>::quiet_NaN());
    // Infinity, NaN and the double extremes are written so that the file contains no "null".
    // Infinity reads back as a huge finite number and NaN reads back as 0.0.
    object->setProperty ("max", std::numeric_limits<double>::max());
    object->setProperty ("lowest", std::numeric_limits<double>::lowest());
    ASSERT_TRUE (WriteJsonFile (file, value));

    const auto text = file.loadFileAsString();
    EXPECT_FALSE (text.contains ("null")) << text;
    const auto back = ReadJsonFile (file);
    ASSERT_TRUE (back.isObject()) << text;
    EXPECT_GT (static_cast<double> (back["inf"]), 1e299);
    EXPECT_EQ (static_cast<double> (back["nan"]), 0.0);
    EXPECT_GT (static_cast<double> (back["max"]), 1e299);
    EXPECT_LT (static_cast<double> (back["lowest"]), -1e299);
}
