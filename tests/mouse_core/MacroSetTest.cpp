/*
 * Tests MacroSet JSON conversion and the tables around it without any mouse. It covers round
 * trips, the key order and string form of event data, tolerant parsing of malformed values, the
 * emptiness rule for each macro type, predefined names of the form "<{n}>", and name translation
 * for function records. One test installs global juce localisation mappings and resets them to
 * nullptr at its end, so later tests see untranslated names.
 */
#include <Common/Settings/MacroSet.h>

#include <gtest/gtest.h>

using namespace zov::sarvik;

namespace
{
// Turns UTF-8 text into the juce::var the FromJson functions take.
juce::var Parse (const char* json)
{
    return juce::JSON::parse (juce::String::fromUTF8 (json));
}

// Every field is set away from its default, with a non-ASCII, quoted name and event data at both 0
// and 0xFFFFFFFF. The round trip therefore checks escaping and the full 32-bit range.
MacroSet Sample()
{
    MacroSet m;
    m.Name = juce::String::fromUTF8 ("Копия \"quoted\"");
    m.ID = "0f8fad5b-d9cb-469f-a165-70867728950e";
    m.MacroNumber = 14;
    m.RepeatOption = 3;
    m.RepeatData = 3;
    m.MacroType = MacroTypeSequence;
    m.Macro = {{MacroEventKeyDown, 0x41},        {MacroEventDelay, 0},
               {MacroEventKeyUp, 0x41},          {MacroEventDelay, 4294967295u},
               {MacroEventKeyDown, 0xFFFFFFFFu}, {MacroEventKeyUp, 0}};
    m.PredefinedMacroID = 31;
    m.DelayTimeState = true;
    m.DelayTime = 250;
    return m;
}
} // namespace

TEST (MacroSet, JsonRoundTripKeepsEveryField)
{
    const auto original = Sample();
    const auto text = juce::JSON::toString (MacroSetToJson (original));
    // Goes through the text form, so both serialisation and parsing must preserve every field.
    EXPECT_EQ (MacroSetFromJson (juce::JSON::parse (text)), original);

    MacroSet empty;
    // A default-constructed set must round trip as well.
    EXPECT_EQ (MacroSetFromJson (juce::JSON::parse (juce::JSON::toString (MacroSetToJson (empty)))), empty);
}

TEST (MacroSet, JsonKeysAndEventDataForm)
{
    MacroSet m;
    m.Macro = {{MacroEventKeyDown, 0xA2}, {MacroEventDelay, 100}, {MacroEventKeyUp, 0}};
    // Pretty-printed output gives the ": " spacing the contains checks below rely on.
    const auto text = juce::JSON::toString (MacroSetToJson (m), true);

    const char* keys[] = {"\"Name\"",      "\"ID\"",    "\"MacroNumber\"",       "\"RepeatOption\"",   "\"RepeatData\"",
                          "\"MacroType\"", "\"Macro\"", "\"PredefinedMacroID\"", "\"DelayTimeState\"", "\"DelayTime\""};
    // Each key must appear after the previous one, so the order is fixed. A missing key gives -1
    // and fails the check.
    int last = -1;
    for (auto* key : keys)
    {
        const int at = text.indexOf (key);
        EXPECT_GT (at, last) << key << " out of order in " << text;
        last = at;
    }
    // Key data is written as lowercase hex (0xA2 as "a2"). Delay data is written as decimal (100
    // as "100").
    EXPECT_TRUE (text.contains ("\"Data\": \"a2\"")) << text;
    EXPECT_TRUE (text.contains ("\"Data\": \"100\"")) << text;
    EXPECT_TRUE (text.contains ("\"Data\": \"0\"")) << text;
    EXPECT_TRUE (text.contains ("\"DelayTimeState\": false")) << text;
    // An empty event list is written as "[]". A list with events must not be.
    EXPECT_TRUE (text.contains ("\"Macro\": []") == false);
    EXPECT_TRUE (juce::JSON::toString (MacroSetToJson (MacroSet()), true).contains ("\"Macro\": []"));
}

TEST (MacroSet, LenientReads)
{
    // Worked reads: key data is read as hex, so "0x41" gives 0x41 and the number 65 gives 0x65.
    // Delay data is read as decimal: "250ms" gives 250 and " -1" wraps to 0xFFFFFFFF. A missing
    // Data gives 0 and a missing Type gives 0. Type 257 keeps its low byte 1, and "zz10" gives
    // 0x10.
    const auto events = MacroEventsFromJson (Parse (R"([
        {"Type": 1, "Data": "0x41"},
        {"Type": 0, "Data": "250ms"},
        {"Type": 1, "Data": 65},
        {"Type": 0, "Data": " -1"},
        {"Type": 2},
        {"Type": 0},
        {"Data": "+7"},
        {"Type": 257, "Data": "zz10"}
    ])"));
    const std::vector<MacroEvent> expected{{1, 0x41}, {0, 250}, {1, 0x65}, {0, 0xFFFFFFFFu},
                                           {2, 0},    {0, 0},   {0, 7},    {1, 0x10}};
    EXPECT_EQ (events, expected);

    // An empty object yields type 0, RepeatOption 1 and PredefinedMacroID 31. A non-object var
    // such as 42 yields the same set.
    const auto blank = MacroSetFromJson (Parse ("{}"));
    EXPECT_EQ (blank.MacroType, 0);
    EXPECT_EQ (blank.RepeatOption, 1);
    EXPECT_EQ (blank.PredefinedMacroID, 31);
    EXPECT_TRUE (blank.Macro.empty());
    EXPECT_TRUE (blank.IsEmpty());
    EXPECT_EQ (MacroSetFromJson (juce::var (42)), blank);

    // Values wrap to their field width: 263 becomes 7 and 258 becomes 2 in one byte; 65561 becomes
    // 25 in 16 bits.
    const auto wide =
        MacroSetFromJson (Parse (R"({"MacroNumber": 263, "MacroType": 258, "PredefinedMacroID": 65561})"));
    EXPECT_EQ (wide.MacroNumber, 7);
    EXPECT_EQ (wide.MacroType, 2);
    EXPECT_EQ (wide.PredefinedMacroID, 25);
}

TEST (MacroSet, IsEmptyByType)
{
    MacroSet m;
    // Type 0 is empty even with events. Types 1 and 2 are empty only without events, whatever the
    // id. Type 3 is empty only when the id is 31. Type 9 is empty even with events.
    const struct
    {
        uint8_t type;
        bool withEvents;
        uint16_t id;
        bool empty;
    } cases[] = {{0, true, 31, true},  {1, false, 31, true}, {1, true, 31, false}, {2, false, 5, true},
                 {2, true, 31, false}, {3, false, 31, true}, {3, false, 0, false}, {9, true, 3, true}};
    for (const auto& c : cases)
    {
        m.MacroType = c.type;
        m.Macro.clear();
        if (c.withEvents)
            m.Macro.push_back ({1, 0x41});
        m.PredefinedMacroID = c.id;
        EXPECT_EQ (m.IsEmpty(), c.empty) << "type " << (int) c.type;
    }
}

TEST (MacroSet, StoredPredefinedNames)
{
    // Worked parses: "<{}>" gives 0 and "<{12abc}>" gives its leading digits, 12. An unclosed or
    // missing bracket gives 31. "<{<{7}>}>" gives 7, and 65537 wraps to 1.
    const std::pair<const char*, int> names[] = {{"<{4}>", 4}, {"<{}>", 0}, {"<{12abc}>", 12}, {"<{4", 31},
                                                 {"Copy", 31}, {"4}>", 31}, {"<{<{7}>}>", 7},  {"<{65537}>", 1}};
    for (const auto& [name, id] : names)
        EXPECT_EQ (PredefinedIdFromMacroName (name), id) << name;

    // Ids 0 to 30 survive MakePredefinedMacroName and PredefinedIdFromMacroName unchanged.
    for (uint16_t id = 0; id <= 30; ++id)
        EXPECT_EQ (PredefinedIdFromMacroName (MakePredefinedMacroName (id)), id);
    EXPECT_EQ (MakePredefinedMacroName (4), "<{4}>");
}

TEST (MacroSet, PredefinedNamesGroupsAndModifierClasses)
{
    // Ids 0 to 30 have names; 31 and -1 give an empty string.
    EXPECT_EQ (GetPredefinedFunctionName (0), "Click left button");
    EXPECT_EQ (GetPredefinedFunctionName (25), "Copy");
    EXPECT_EQ (GetPredefinedFunctionName (30), "Click middle button");
    EXPECT_EQ (GetPredefinedFunctionName (31), "");
    EXPECT_EQ (GetPredefinedFunctionName (-1), "");

    const std::pair<int, int> groups[] = {{0, 0}, {8, 0}, {30, 0}, {9, 2}, {15, 2}, {16, 1}, {29, 1}, {31, 0}};
    for (const auto& [id, group] : groups)
        EXPECT_EQ (GetPredefinedFunctionGroup (id), group) << id;

    const std::pair<int, int> classes[] = {{0x11, 0}, {0xA3, 0}, {0xA0, 1}, {0x12, 2},
                                           {0xA5, 2}, {0x5B, 3}, {0x5C, 3}, {0x41, 4}};
    for (const auto& [vk, cls] : classes)
        EXPECT_EQ (GetModifierClass (vk), cls) << vk;
}

TEST (MacroSet, FunctionsTakeTheTranslatedNameOfTheirId)
{
    // Maps only "Copy". The second argument false keeps key lookups case-sensitive.
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (
        juce::String::fromUTF8 ("language: Russian\ncountries: ru\n\n\"Copy\" = \"Копировать\"\n"), false));

    // For type 3, FunctionSetFromJson replaces the stored name with the translated name of id 25.
    // MacroSetFromJson keeps "Paste". A type-1 function keeps its own name. GetMacroDisplayName
    // translates only for type 3 and otherwise returns the name passed in.
    const auto fn = FunctionSetFromJson (Parse (R"({"Name": "Paste", "MacroType": 3, "PredefinedMacroID": 25})"));
    EXPECT_EQ (fn.Name, juce::String::fromUTF8 ("Копировать"));
    const auto macro = MacroSetFromJson (Parse (R"({"Name": "Paste", "MacroType": 3, "PredefinedMacroID": 25})"));
    EXPECT_EQ (macro.Name, "Paste");
    const auto keystroke = FunctionSetFromJson (Parse (R"({"Name": "Mine", "MacroType": 1, "PredefinedMacroID": 25})"));
    EXPECT_EQ (keystroke.Name, "Mine");
    EXPECT_EQ (GetMacroDisplayName (3, 25, "x"), juce::String::fromUTF8 ("Копировать"));
    EXPECT_EQ (GetMacroDisplayName (2, 25, "x"), "x");

    // Clears the global mappings so other tests see untranslated names.
    juce::LocalisedStrings::setCurrentMappings (nullptr);
}
