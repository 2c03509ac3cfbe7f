// The default_mouse.json we ship: mouse.json is seeded from it, so its gaps become the user's.
#include "MouseCoreTestSupport.h"

#include <Common/Settings/JsonFile.h>
#include <Common/Settings/MouseJson.h>

#include <gtest/gtest.h>

#include <set>

using namespace zov::sarvik;

namespace
{
// Shared checks; an ASSERT failing here returns from this helper only, and the calling test still
// ends as failed.
void CheckDefaultMouseJson (const juce::File& file)
{
    // Tags every failure with the file's path, so the source copy and the copy beside the programs
    // are told apart.
    SCOPED_TRACE (file.getFullPathName().toStdString());
    ASSERT_TRUE (file.existsAsFile());
    const auto root = ReadJsonFile (file);
    ASSERT_TRUE (root.isObject());

    EXPECT_TRUE (root.hasProperty ("Language"));
    // The -1 fallback makes a missing or non-integer Language fail, not pass.
    EXPECT_EQ (GetIntProperty (root, "Language", -1), 0);
    EXPECT_TRUE (GetObjectProperty (root, "Macros").isArray());
    EXPECT_TRUE (GetVarArrayProperty (root, "Macros").empty());

    // Six common functions in the slots after the buttons' own (1 to 7).
    MouseJson store (file);
    const auto functions = store.GetFunctions();
    ASSERT_EQ (functions.size(), 6u);
    std::set<int> slots;
    for (const auto& f : functions)
    {
        // Slots are bounded to 8..13; together with the six distinct slots checked below, the six
        // functions fill that range exactly.
        EXPECT_GE (f.MacroNumber, 8);
        EXPECT_LE (f.MacroNumber, 13);
        slots.insert (f.MacroNumber);
        EXPECT_FALSE (f.IsEmpty());
        EXPECT_EQ (f.MacroType, MacroTypePredefined);
        EXPECT_LE (f.PredefinedMacroID, 30);
        EXPECT_TRUE (f.ID.isNotEmpty());
    }
    EXPECT_EQ (slots.size(), 6u);

    const auto mouse = GetObjectProperty (root, "Mouse");
    ASSERT_TRUE (mouse.isObject());
    EXPECT_TRUE (GetBoolProperty (mouse, "TurnOn", false));
    EXPECT_TRUE (GetBoolProperty (mouse, "RingLightingTurnOn", false));
    EXPECT_TRUE (GetObjectProperty (mouse, "FavoriteColors").isArray());
    // Each favourite colour string must be eight characters long.
    for (const auto& c : GetStringArrayProperty (mouse, "FavoriteColors"))
        EXPECT_EQ (c.length(), 8) << c;

    std::multiset<int> effects;
    for (const auto& e : GetVarArrayProperty (mouse, "SupportEffects"))
        effects.insert (GetIntProperty (e, "Effect", 4));
    EXPECT_EQ (effects, (std::multiset<int>{0, 1, 2, 3, 4, 5, 7})) << "one object per effect";
    // The current effect must appear exactly once in the list; the -1 fallback counts 0 times and
    // fails.
    EXPECT_EQ (effects.count (GetIntProperty (mouse, "CurrentEffect", -1)), 1u);

    for (int e : {0, 1, 2, 3, 4, 5, 7})
    {
        SCOPED_TRACE ("effect " + std::to_string (e));
        EXPECT_GE (store.GetEffectBrightness ((uint8_t) e), 0);
        EXPECT_LE (store.GetEffectBrightness ((uint8_t) e), 100);
        EXPECT_GE (store.GetEffectSpeed ((uint8_t) e), 1);
        EXPECT_LE (store.GetEffectSpeed ((uint8_t) e), 5);

        const auto colours = store.GetEffectDefaultColours ((uint8_t) e);
        // Effect 7 takes one default colour and the others two; effects 2, 3 and 4 are only
        // required to have at least one.
        const size_t expected = (e == 7) ? 1u : 2u;
        if (e == 2 || e == 3 || e == 4)
            EXPECT_FALSE (colours.empty()) << "the previews index into the palette";
        else
            EXPECT_EQ (colours.size(), expected);
        for (auto c : colours)
            EXPECT_EQ (c >> 24, 0xFFu) << "opaque colours";
    }

    // Every animated effect has five speeds; the previews divide by them.
    for (int e : {1, 2, 3, 4, 5, 7})
    {
        const auto speeds = store.GetEffectSupportSpeeds ((uint8_t) e);
        ASSERT_EQ (speeds.size(), 5u) << "effect " << e;
        for (const auto& [level, value] : speeds)
            EXPECT_GE (value, 40) << "effect " << e << " level " << (int) level;
    }
}
} // namespace

TEST (DefaultMouseJson, TheSourceFileFollowsTheRules)
{
    CheckDefaultMouseJson (mousecoretest::ShippedDefaultMouseJson());
}

TEST (DefaultMouseJson, ItShipsBesideThePrograms)
{
    const auto programDir = mousecoretest::ProgramDir();
    ASSERT_TRUE (programDir.isDirectory());
    // The copy beside the programs must pass the same rules and match the source file character
    // for character.
    CheckDefaultMouseJson (programDir.getChildFile ("default_mouse.json"));
    EXPECT_EQ (programDir.getChildFile ("default_mouse.json").loadFileAsString(),
               mousecoretest::ShippedDefaultMouseJson().loadFileAsString());
}
