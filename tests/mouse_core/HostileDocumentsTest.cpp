// mouse.json as a hostile user or a cut-off write could leave it: each document reads as its
// documented fallback (never a crash, a wrapped value or a zero brightness), and a save after
// it brings in no null and no wrapped value.
#include "MouseCoreTestSupport.h"
#include "MouseJsonEveryAccessor.h"
#include "TempDir.h"

#include <Common/Settings/JsonFile.h>
#include <Common/Settings/JsonGuard.h>
#include <Common/Settings/MouseJson.h>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <string>

using namespace zov::sarvik;

namespace
{
// Nested empty arrays, for example Deep (3) is "[[[]]]".
std::string Deep (int levels)
{
    return std::string (static_cast<size_t> (levels), '[') + std::string (static_cast<size_t> (levels), ']');
}

// Captures what the getters return (language, per-effect brightness, speed and support speeds in
// kAllEffects order, and the macros) so two stores, or one store before and after a save, can be
// compared whole.
struct Snapshot
{
    uint8_t language;
    std::vector<int> brightness, speed;
    std::vector<std::map<uint8_t, int>> speeds;
    std::vector<MacroSet> macros;

    explicit Snapshot (const MouseJson& store)
        : language (store.GetLanguage())
        , macros (store.GetMacros())
    {
        for (const auto effect : MouseJson::kAllEffects)
        {
            brightness.push_back (store.GetEffectBrightness (effect));
            speed.push_back (store.GetEffectSpeed (effect));
            speeds.push_back (store.GetEffectSupportSpeeds (effect));
        }
    }
    bool operator== (const Snapshot& o) const
    {
        return language == o.language && brightness == o.brightness && speed == o.speed && speeds == o.speeds &&
               macros == o.macros;
    }
};
} // namespace

TEST (HostileMouseJson, EachDocumentReadsAsItsFallbackAndSavesCleanly)
{
    qztest::TempDir temp;
    const juce::File file (juce::String (temp.file ("mouse.json")));
    // A fresh Uuid makes the lock name unique to this run.
    const juce::String lockName ("hostile-test-" + juce::Uuid().toString());
    // Read from the shipped file and passed to every store below as its defaults.
    const MouseJson defaults (mousecoretest::ShippedDefaultMouseJson(), lockName);
    const auto shipped = mousecoretest::ShippedDefaultMouseJson().loadFileAsString();

    // Kept: the store holds on to the last good document (the shipped one here).
    const auto keptLastGood = [] (const MouseJson& store, const MouseJson& good)
    { EXPECT_TRUE (Snapshot (store) == Snapshot (good)); };
    const int kMax = std::numeric_limits<int>::max();

    struct Case
    {
        const char* name;
        std::string text;
        std::function<void (const MouseJson& store, const MouseJson& good)> check;
    };
    // Each case pairs a document written over mouse.json with the check made after the store
    // reloads it.
    const Case cases[] = {
        {"deep nesting (stack overflow in the parser)", "{\"Macros\": " + Deep (50000) + "}", keptLastGood},
        {"nesting one beyond the bound", "{\"Macros\": " + Deep (kMaxJsonDepth) + "}", keptLastGood},
        {"19-digit language (read as 1661992959)", R"({"Language": 99999999999999999999})", keptLastGood},
        {"exponent overflowing an int", R"({"Language": 1e2147483649})", keptLastGood},
        {"infinite delay (saved back as null)", R"({"Macros": [{"Name": "m", "MacroNumber": 1, "DelayTime": 1e309}]})",
         keptLastGood},
        {"bare byte-order mark", "\xEF\xBB\xBF", keptLastGood},
        {"brightness 1e10 (read as 0: light off)",
         R"({"Mouse": {"SupportEffects": [{"Effect": 0, "Brightness": 1e10, "Speed": 1e300}]}})",
         [] (const MouseJson& store, const MouseJson&)
         {
             // An over-range brightness is expected to read as 100 and an over-range speed as 5.
             EXPECT_EQ (store.GetEffectBrightness (0), 100);
             EXPECT_EQ (store.GetEffectSpeed (0), 5);
         }},
        {"brightness and speed far below range",
         R"({"Mouse": {"SupportEffects": [{"Effect": 0, "Brightness": -1e300, "Speed": -1e10}]}})",
         [] (const MouseJson& store, const MouseJson&)
         {
             // Values far below range are expected to read as 0 for both brightness and speed.
             EXPECT_EQ (store.GetEffectBrightness (0), 0);
             EXPECT_EQ (store.GetEffectSpeed (0), 0);
         }},
        {"speeds 1e300 (read as INT_MIN)",
         R"({"Mouse": {"EffectSupportSpeeds": [{"Effect": 1, "Speeds": [1e300, 5e9, 40]}]}})",
         [kMax] (const MouseJson& store, const MouseJson&)
         {
             const auto speeds = store.GetEffectSupportSpeeds (1);
             // Speeds are keyed by their position from 1: the two values beyond int read as
             // INT_MAX, and 40 is kept.
             EXPECT_EQ (speeds, (std::map<uint8_t, int>{{1, kMax}, {2, kMax}, {3, 40}}));
         }},
        {"delay beyond int", R"({"Macros": [{"Name": "m", "MacroNumber": 1, "DelayTime": 1e300}]})",
         [kMax] (const MouseJson& store, const MouseJson&)
         {
             ASSERT_EQ (store.GetMacros().size(), 1u);
             // A delay beyond the int range reads as INT_MAX.
             EXPECT_EQ (store.GetMacros()[0].DelayTime, kMax);
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts again from the shipped text with no bad-file copy, so an earlier case
        // cannot leak into the next.
        ASSERT_TRUE (file.replaceWithText (shipped));
        GetBadJsonFileCopy (file).deleteFile();
        // Both stores first read the shipped document; good is never reloaded, so it stays the
        // reference that keptLastGood compares against.
        MouseJson store (file, lockName, &defaults);
        const MouseJson good (file, lockName, &defaults);

        ASSERT_TRUE (qztest::WriteTextFile (file.getFullPathName().toStdString(), c.text));
        // Only store reads the hostile text.
        store.Reload();
        c.check (store, good);

        // A save round trip over every accessor: what was read is what reads back, no null.
        const Snapshot before (store);
        // Sets every value back through the setters, so the save covers every accessor and not
        // just the keys the document held.
        mousecoretest::SetEverythingBack (store);
        ASSERT_TRUE (store.Save());
        const auto saved = file.loadFileAsString();
        // Any "null" in the saved text fails, including inside a string.
        EXPECT_FALSE (saved.contains ("null")) << saved;
        // A fresh store reading the saved file must give exactly what was read before the save.
        EXPECT_TRUE (Snapshot (MouseJson (file, lockName, &defaults)) == before);
    }
}
