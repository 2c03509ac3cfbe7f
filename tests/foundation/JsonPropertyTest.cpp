/*
 * Pins down the behaviour of the JsonFile readers and writers through tables of document, call and
 * expected compact text. It covers how file contents other than an object or array read as void,
 * how JsonFile reloads, and how each Get…Property converts or falls back to its default. It also
 * covers how the setters replace or extend values. The helpers turn every result into a string so
 * that ints, bools, objects, arrays and vectors can share one table column.
 */
#include <Common/Settings/JsonFile.h>

#include "TempDir.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zov::sarvik;

namespace
{
// Parses with the toolkit directly, bypassing the guard; the tables' empty documents are expected
// to behave like a void root and yield each reader's default.
juce::var Parse (const char* text)
{
    return juce::JSON::parse (juce::String (text));
}

// Writes on one line, in the form {"x": 1} with a space after each colon, which is the form all
// expected strings in the tables use.
juce::String Compact (const juce::var& value)
{
    return juce::JSON::toString (value, true);
}

// Converts each element through juce::var and joins them with commas in parentheses: {1, 2} gives
// "(1,2)" and an empty vector gives "()".
template <typename T>
juce::String Join (const std::vector<T>& values)
{
    juce::StringArray parts;
    for (const auto& value : values)
        parts.add (juce::var (value).toString());
    return "(" + parts.joinIntoString (",") + ")";
}

// Makes a null array pointer comparable with table text by spelling it "null".
juce::String ArrayOrNull (juce::Array<juce::var>* array)
{
    return array == nullptr ? juce::String ("null") : Compact (*array);
}
} // namespace

//==============================================================================
// Every file content that is not an object or array document reads as void, and the readers
// then give their defaults.
TEST (JsonFileRead, ContentsThatAreNotDocumentsReadAsVoid)
{
    qztest::TempDir dir;
    struct Case
    {
        const char* name;
        const char* content; // nullptr: no file at all
        bool isDocument;
    };
    // A null content means no file exists for that case; blanks, a top-level scalar, a broken
    // object and non-JSON text all read as void, like a missing file.
    const Case cases[] = {
        {"missing file", nullptr, false},
        {"empty", "", false},
        {"blanks only", "  \n\t \n", false},
        {"number at top", "42", false},
        {"string at top", "\"text\"", false},
        {"broken object", "{ \"a\": 1, ", false},
        {"not JSON", "TurnOn=1", false},
        {"object", "{ \"a\": 1 }", true},
        {"array", "[1, 2]", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto path = dir.file ("settings.json");
        // The file is removed before each case so that a document written by an earlier case
        // cannot be read by a later one.
        std::remove (path.c_str());
        if (c.content != nullptr)
        {
            ASSERT_TRUE (qztest::WriteTextFile (path, c.content));
        }

        // JsonFile reads its file when constructed, so the root reflects the file as it was at
        // this line.
        JsonFile json{juce::File (path)};
        EXPECT_EQ (json.root.isVoid(), !c.isDocument);
        if (!c.isDocument)
        {
            // On a void root every reader returns the given default, including true for a bool.
            EXPECT_TRUE (GetBoolProperty (json.root, "TurnOn", true));
            EXPECT_EQ (GetIntProperty (json.root, "a", 9), 9);
        }
    }
}

TEST (JsonFileRead, FolderOrEmptyPathReadsAsVoid)
{
    qztest::TempDir dir;
    // A folder path and an empty path are both read as void instead of failing.
    EXPECT_TRUE (ReadJsonFile (juce::File (dir.path())).isVoid());
    EXPECT_TRUE (ReadJsonFile (juce::File()).isVoid());
}

TEST (JsonFileRead, ReloadFollowsTheFile)
{
    qztest::TempDir dir;
    const auto path = dir.file ("app.json");
    ASSERT_TRUE (qztest::WriteTextFile (path, "{ \"n\": 1 }"));
    JsonFile json{juce::File (path)};
    EXPECT_EQ (GetIntProperty (json.root, "n"), 1);

    ASSERT_TRUE (qztest::WriteTextFile (path, "{ \"n\": 2 }"));
    EXPECT_EQ (GetIntProperty (json.root, "n"), 1); // no watching of the disk
    // Reload reads the file again, and a file deleted in the meantime leaves a void root.
    json.Reload();
    EXPECT_EQ (GetIntProperty (json.root, "n"), 2);

    std::remove (path.c_str());
    json.Reload();
    EXPECT_TRUE (json.root.isVoid());
}

//==============================================================================
// (document, call) -> result, covering conversions, wrong types, missing keys and arrays.
TEST (JsonProperties, ReadersTable)
{
    struct Case
    {
        const char* document;
        std::function<juce::String (const juce::var&)> call;
        const char* expected;
    };
    // Each call converts its result to text so that the table holds one column of strings. The int
    // reader gives the default (7) for arrays, null, objects, a missing key, a top-level array or
    // an empty document. Text with no leading digits gives 0.
    const Case cases[] = {
        // Int: numbers, text (its leading integer) and booleans convert; a value that is no
        // number (array, null, object) gives the default, never 0.
        {R"({"a": 5})", [] (auto& v) { return juce::String (GetIntProperty (v, "a", 7)); }, "5"},
        {R"({"a": 3.9})", [] (auto& v) { return juce::String (GetIntProperty (v, "a", 7)); }, "3"},
        {R"({"a": -3.9})", [] (auto& v) { return juce::String (GetIntProperty (v, "a", 7)); }, "-3"},
        {R"({"a": "12abc"})", [] (auto& v) { return juce::String (GetIntProperty (v, "a", 7)); }, "12"},
        {R"({"a": "abc"})", [] (auto& v) { return juce::String (GetIntProperty (v, "a", 7)); }, "0"},
        {R"({"a": true})", [] (auto& v) { return juce::String (GetIntProperty (v, "a", 7)); }, "1"},
        {R"({"a": [4]})", [] (auto& v) { return juce::String (GetIntProperty (v, "a", 7)); }, "7"},
        {R"({"a": null})", [] (auto& v) { return juce::String (GetIntProperty (v, "a", 7)); }, "7"},
        {R"({"b": 5})", [] (auto& v) { return juce::String (GetIntProperty (v, "a", 7)); }, "7"},
        {R"([5])", [] (auto& v) { return juce::String (GetIntProperty (v, "a", 7)); }, "7"},
        {"", [] (auto& v) { return juce::String (GetIntProperty (v, "a", 7)); }, "7"},
        {R"({"a": {"a": 5}})", [] (auto& v) { return juce::String (GetIntProperty (v, "a", 7)); }, "7"},
        // Bool.
        {R"({"b": 0})", [] (auto& v) { return juce::String (GetBoolProperty (v, "b", true) ? "T" : "F"); }, "F"},
        {R"({"b": 2})", [] (auto& v) { return juce::String (GetBoolProperty (v, "b", false) ? "T" : "F"); }, "T"},
        {R"({"b": 0.5})", [] (auto& v) { return juce::String (GetBoolProperty (v, "b", false) ? "T" : "F"); }, "T"},
        {R"({"b": "true"})", [] (auto& v) { return juce::String (GetBoolProperty (v, "b", false) ? "T" : "F"); }, "T"},
        {R"({"b": "no"})", [] (auto& v) { return juce::String (GetBoolProperty (v, "b", true) ? "T" : "F"); }, "F"},
        {R"({"c": false})", [] (auto& v) { return juce::String (GetBoolProperty (v, "b", true) ? "T" : "F"); }, "T"},
        {R"("b")", [] (auto& v) { return juce::String (GetBoolProperty (v, "b", true) ? "T" : "F"); }, "T"},
        // String.
        {R"({"s": "text"})", [] (auto& v) { return GetStringProperty (v, "s", "dflt"); }, "text"},
        {R"({"s": 12})", [] (auto& v) { return GetStringProperty (v, "s", "dflt"); }, "12"},
        {R"({"s": true})", [] (auto& v) { return GetStringProperty (v, "s", "dflt"); }, "1"},
        {R"({"t": "x"})", [] (auto& v) { return GetStringProperty (v, "s", "dflt"); }, "dflt"},
        {R"(["s"])", [] (auto& v) { return GetStringProperty (v, "s", "dflt"); }, "dflt"},
        // Object: a copy of any value; void when missing.
        {R"({"o": {"x": 1}})", [] (auto& v) { return Compact (GetObjectProperty (v, "o")); }, R"({"x": 1})"},
        {R"({"o": 3})", [] (auto& v) { return Compact (GetObjectProperty (v, "o")); }, "3"},
        {R"({"p": 3})", [] (auto& v) { return Compact (GetObjectProperty (v, "o")); }, "null"},
        {"", [] (auto& v) { return Compact (GetObjectProperty (v, "o")); }, "null"},
        // Array: null when missing, not an array, or empty.
        {R"({"a": [1, "x"]})", [] (auto& v) { return ArrayOrNull (GetArrayProperty (v, "a")); }, R"([1, "x"])"},
        {R"({"a": []})", [] (auto& v) { return ArrayOrNull (GetArrayProperty (v, "a")); }, "null"},
        {R"({"a": 5})", [] (auto& v) { return ArrayOrNull (GetArrayProperty (v, "a")); }, "null"},
        {R"({"a": {"0": 1}})", [] (auto& v) { return ArrayOrNull (GetArrayProperty (v, "a")); }, "null"},
        {R"({"b": [1]})", [] (auto& v) { return ArrayOrNull (GetArrayProperty (v, "a")); }, "null"},
        {R"([[1]])", [] (auto& v) { return ArrayOrNull (GetArrayProperty (v, "a")); }, "null"},
        // The vector forms convert each element and are empty whenever the array reads as null.
        {R"({"a": [1, "2x", 3.7, true]})", [] (auto& v) { return Join (GetIntArrayProperty (v, "a")); }, "(1,2,3,1)"},
        {R"({"a": [1, "b", 2.5]})", [] (auto& v) { return Join (GetStringArrayProperty (v, "a")); }, "(1,b,2.5)"},
        {R"({"a": [1, "b"]})", [] (auto& v) { return Join (GetVarArrayProperty (v, "a")); }, "(1,b)"},
        {R"({"a": []})", [] (auto& v) { return Join (GetIntArrayProperty (v, "a")); }, "()"},
        {R"({"a": "1,2"})", [] (auto& v) { return Join (GetStringArrayProperty (v, "a")); }, "()"},
        {R"({"b": [1]})", [] (auto& v) { return Join (GetVarArrayProperty (v, "a")); }, "()"},
        {"", [] (auto& v) { return Join (GetIntArrayProperty (v, "a")); }, "()"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("document ") + c.document);
        // Expectations are decoded as UTF-8 so that they compare against the toolkit's string on
        // equal terms.
        EXPECT_EQ (c.call (Parse (c.document)), juce::String (juce::CharPointer_UTF8 (c.expected)));
    }
}

TEST (JsonProperties, ArrayPointerSharesTheObjectsArray)
{
    auto root = Parse (R"({"a": [1]})");
    // The returned pointer refers to the array stored inside root, not to a copy, so adding
    // through it changes the document.
    GetArrayProperty (root, "a")->add (2);
    EXPECT_EQ (Compact (root), R"({"a": [1, 2]})");
}

// (document, change) -> resulting document.
TEST (JsonProperties, WritersTable)
{
    using V = std::vector<juce::var>;
    struct Case
    {
        const char* document;
        std::function<void (juce::var&)> change;
        const char* expected;
    };
    // MakeObject leaves an existing object untouched and turns anything else, including an array,
    // into an empty object. Scalar setters call it first, so they work on void or array roots too.
    const Case cases[] = {
        // MakeObject replaces anything but an object.
        {"", [] (auto& v) { MakeObject (v); }, "{}"},
        {"[1, 2]", [] (auto& v) { MakeObject (v); }, "{}"},
        {R"({"k": 1})", [] (auto& v) { MakeObject (v); }, R"({"k": 1})"},
        // Scalar setters make an object and replace any earlier value of any type.
        {"", [] (auto& v) { SetIntProperty (v, "n", 4); }, R"({"n": 4})"},
        {"[7]", [] (auto& v) { SetBoolProperty (v, "b", true); }, R"({"b": true})"},
        {R"({"s": [1, 2], "k": 0})", [] (auto& v) { SetStringProperty (v, "s", "x"); }, R"({"s": "x", "k": 0})"},
        {R"({"n": "old"})", [] (auto& v) { SetIntProperty (v, "n", -1); }, R"({"n": -1})"},
        // Arrays: prepend by default, append with the flag, an empty vector clears.
        {R"({"a": ["a"]})",
         [] (auto& v) {
             // With the flag false, the new items go before the existing ones: ["a"] plus x, y
             // gives ["x", "y", "a"].
             SetArrayProperty (v, "a", V{"x", "y"}, false);
         },
         R"({"a": ["x", "y", "a"]})"},
        {R"({"a": ["a"]})",
         [] (auto& v) {
             SetArrayProperty (v, "a", V{"x", "y"}, true);
         },
         R"({"a": ["a", "x", "y"]})"},
        {R"({"a": ["a", "b"]})", [] (auto& v) { SetArrayProperty (v, "a", V{}, true); }, R"({"a": []})"},
        {R"({"k": 1})", [] (auto& v) { SetArrayProperty (v, "a", V{}, false); }, R"({"k": 1, "a": []})"},
        {"", [] (auto& v) { SetArrayProperty (v, "a", V{1}, true); }, R"({"a": [1]})"},
        {R"({"a": 5})",
         [] (auto& v) {
             // A key holding a non-array value is replaced by the new array instead of being
             // extended.
             SetArrayProperty (v, "a", V{1, 2}, false);
         },
         R"({"a": [1, 2]})"},
        {R"({"a": []})",
         [] (auto& v) {
             SetArrayProperty (v, "a", V{1, 2}, false);
         },
         R"({"a": [1, 2]})"},
        {R"({"a": ["a"]})",
         [] (auto& v) {
             // The string form prepends like SetArrayProperty with its flag false.
             SetStringArrayProperty (v, "a", {"x", "y"});
         },
         R"({"a": ["x", "y", "a"]})"},
        // Replacing a whole list: clear, then set.
        {R"({"a": [9, 8, 7]})",
         [] (auto& v)
         {
             // Clearing first is needed because a plain set would prepend to the old items, giving
             // [1, 2, 9, 8, 7].
             SetArrayProperty (v, "a", V{}, false);
             SetArrayProperty (v, "a", V{1, 2}, false);
         },
         R"({"a": [1, 2]})"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("document ") + c.document);
        // Each case parses its own document, applies the change in place and compares the compact
        // result, so cases share no state.
        auto value = Parse (c.document);
        c.change (value);
        EXPECT_EQ (Compact (value), juce::String (c.expected));
    }
}

TEST (JsonProperties, MakeObjectKeepsTheSameObject)
{
    // Because MakeObject keeps an existing DynamicObject, pointers to it taken before the call
    // stay valid.
    auto value = Parse (R"({"k": 1})");
    auto* before = value.getDynamicObject();
    MakeObject (value);
    EXPECT_EQ (value.getDynamicObject(), before);
}
