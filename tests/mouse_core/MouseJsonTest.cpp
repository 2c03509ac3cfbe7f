#include "MouseCoreTestSupport.h"
#include "TempDir.h"

#include <Common/Platform/Folders.h>
#include <Common/Settings/JsonFile.h>
#include <Common/Settings/MouseJson.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace zov::sarvik;

namespace
{
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;

class MouseJsonTest : public ::testing::Test
{
protected:
    qztest::TempDir temp;
    juce::File file{juce::String (temp.file ("mouse.json"))};
    juce::String lockName{"mouse-core-test-" + juce::Uuid().toString()};
    MouseJson defaults{mousecoretest::ShippedDefaultMouseJson(), lockName};

    std::unique_ptr<MouseJson> Open (const juce::String& text)
    {
        EXPECT_TRUE (file.replaceWithText (text));
        auto store = std::make_unique<MouseJson> (file, lockName, &defaults);
        store->Reload();
        return store;
    }

    std::unique_ptr<MouseJson> OpenShipped()
    {
        return Open (mousecoretest::ShippedDefaultMouseJson().loadFileAsString());
    }

    static LightingEffect Record (uint8_t effect, uint8_t brightness, uint8_t speed)
    {
        LightingEffect r;
        r.turnOn = 1;
        r.ringTurnOn = 1;
        r.effect = effect;
        r.brightness = brightness;
        r.speed = speed;
        r.colourA = kRed;
        r.colourB = kGreen;
        return r;
    }
};
} // namespace

TEST_F (MouseJsonTest, EffectsGoThroughTheFileAndBack)
{
    const auto palette = defaults.GetEffectDefaultColours (3);
    ASSERT_FALSE (palette.empty());

    const struct
    {
        uint8_t effect;
        std::vector<juce::String> storedColours;
        uint32_t colourA, colourB;
    } cases[] = {
        {0, {"FF00FF00", "FFFF0000"}, kRed, kGreen},
        {1, {"FF00FF00", "FFFF0000"}, kRed, kGreen},
        {3, ColoursToStrings (palette), 0, 0},
        {7, {"FF00FF00"}, kGreen, kGreen},
    };

    for (const auto& c : cases)
    {
        auto store = OpenShipped();
        store->SetEffect (c.effect, Record (c.effect, 37, 5));
        ASSERT_TRUE (store->Save());

        const auto saved = ReadJsonFile (file);
        juce::var object;
        for (const auto& e : GetVarArrayProperty (GetObjectProperty (saved, "Mouse"), "SupportEffects"))
            if (GetIntProperty (e, "Effect", 4) == c.effect)
                object = e;
        EXPECT_EQ (GetStringArrayProperty (object, "Colours"), c.storedColours) << "effect " << (int) c.effect;
        EXPECT_EQ (GetIntProperty (object, "Brightness"), 37);
        EXPECT_EQ (GetIntProperty (object, "Speed"), 5);

        MouseJson reread (file, lockName, &defaults);
        reread.Reload();
        const auto got = reread.GetEffect (c.effect);
        EXPECT_EQ (got.effect, c.effect);
        EXPECT_EQ (got.brightness, 37);
        EXPECT_EQ (got.speed, 5);
        EXPECT_EQ ((uint32_t) got.colourA, c.colourA) << "effect " << (int) c.effect;
        EXPECT_EQ ((uint32_t) got.colourB, c.colourB) << "effect " << (int) c.effect;
        EXPECT_EQ (reread.GetEffectBrightness (c.effect), 37);
        EXPECT_EQ (reread.GetEffectSpeed (c.effect), 5);
    }
}

TEST_F (MouseJsonTest, MissingDataGivesDefaultsAndMouseSettersChangeNothing)
{
    const struct
    {
        const char* name;
        const char* text;
        bool hasMouse;
    } cases[] = {
        {"missing file", nullptr, false},
        {"no Mouse", R"({"Language": 2})", false},
        {"Mouse without effects", R"({"Mouse": {"TurnOn": false}})", true},
        {"effect 1 missing", R"({"Mouse": {"SupportEffects": [{"Effect": 0, "Speed": 2, "Brightness": 50}]}})", true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        file.deleteFile();
        auto store = c.text != nullptr ? Open (c.text) : std::make_unique<MouseJson> (file, lockName, &defaults);
        store->Reload();

        const auto e = store->GetEffect (1);
        EXPECT_EQ (e.effect, 4);
        EXPECT_EQ (e.brightness, 100);
        EXPECT_EQ (e.speed, 3);
        EXPECT_EQ ((uint32_t) e.colourA, 0u);
        EXPECT_EQ (store->GetEffectSpeed (1), 0);
        EXPECT_EQ (store->GetEffectBrightness (1), 0);
        EXPECT_TRUE (store->GetEffectSupportSpeeds (1).empty());
        EXPECT_TRUE (store->GetFavoriteColors().empty());
        EXPECT_TRUE (store->GetMacros().empty());
        EXPECT_EQ (store->GetCurrentEffect(), 0);

        const auto before = juce::JSON::toString (store->GetRoot());
        store->SetEffect (1, Record (1, 10, 1));
        if (!c.hasMouse)
        {
            EXPECT_TRUE (store->GetTurnOn());
            store->SetTurnOn (false);
            store->SetCurrentEffect (5);
            store->SetFavoriteColors ({kRed});
        }
        EXPECT_EQ (juce::JSON::toString (store->GetRoot()), before);
    }

    // On a void document a top-level setter makes an object of just that key.
    file.deleteFile();
    MouseJson empty (file, lockName, &defaults);
    empty.Reload();
    EXPECT_FALSE (empty.Save()) << "a void document is never written";
    EXPECT_FALSE (file.exists());
    empty.SetLanguage (3);
    EXPECT_EQ (juce::JSON::toString (empty.GetRoot(), true), "{\"Language\": 3}");
}

TEST_F (MouseJsonTest, EffectObjectDetails)
{
    auto store = Open (R"({"Mouse": {"TurnOn": false, "RingLightingTurnOn": 0, "SupportEffects": [
        {"Speed": 4, "Brightness": 20, "Colours": ["FF112233", "FF445566"]},
        {"Effect": 0, "Colours": ["#ff0000ff", "FF00FF00"]},
        {"Effect": 0, "Brightness": 1},
        {"Effect": 5, "Colours": ["FF00FF00"]}
      ],
      "EffectSupportSpeeds": [{"Effect": 1, "Speeds": [900, 800]}, {"Effect": 2, "Speeds": [5, 4, 3, 2, 1, 0]}]}})");

    EXPECT_EQ (store->GetEffectBrightness (4), 20) << "an object without Effect is effect 4";
    EXPECT_EQ (store->GetEffectSpeed (0), 3);
    EXPECT_EQ (store->GetEffectBrightness (0), 100) << "the first object of an effect wins";

    const auto zero = store->GetEffect (0);
    EXPECT_EQ (zero.turnOn, 0);
    EXPECT_EQ (zero.ringTurnOn, 0);
    EXPECT_EQ ((uint32_t) zero.colourB, 0xFF0000FFu) << "a number sign in front is skipped";
    EXPECT_EQ ((uint32_t) zero.colourA, kGreen);
    EXPECT_EQ ((uint32_t) store->GetEffect (5).colourA, 0u) << "one colour where two belong gives none";

    EXPECT_EQ (store->GetEffectSupportSpeeds (1), (std::map<uint8_t, int>{{1, 900}, {2, 800}}));
    EXPECT_EQ (store->GetEffectSupportSpeeds (2).size(), 5u);
    EXPECT_EQ (store->GetEffectSupportSpeeds (2).at (5), 1);
}

// A hand-edited file may hold any number: narrowed to a byte, 256 would darken the mouse and
// 300 would become 44. Out-of-range values are kept to the record's range instead.
TEST_F (MouseJsonTest, OutOfRangeBrightnessAndSpeedAreClamped)
{
    auto store = Open (R"({"Mouse": {"SupportEffects": [
        {"Effect": 0, "Brightness": 256, "Speed": 261},
        {"Effect": 1, "Brightness": 300, "Speed": 300},
        {"Effect": 2, "Brightness": -1, "Speed": -1}]}})");

    const struct
    {
        uint8_t effect;
        int brightness;
        int speed;
    } table[] = {{0, 100, 5}, {1, 100, 5}, {2, 0, 0}};
    for (const auto& row : table)
    {
        EXPECT_EQ (store->GetEffectBrightness (row.effect), row.brightness) << (int) row.effect;
        EXPECT_EQ (store->GetEffectSpeed (row.effect), row.speed) << (int) row.effect;
        const auto r = store->GetEffect (row.effect);
        EXPECT_EQ (r.brightness, row.brightness) << (int) row.effect;
        EXPECT_EQ (r.speed, row.speed) << (int) row.effect;
    }
}

TEST_F (MouseJsonTest, ListsAndMouseValuesRoundTrip)
{
    auto store = OpenShipped();
    MacroSet macro;
    macro.Name = "Mine";
    macro.MacroType = MacroTypeKeystroke;
    macro.Macro = {{1, 0x41}, {2, 0x41}};
    store->SetMacros ({macro, macro});
    store->SetMacros ({macro});
    store->SetFavoriteColors ({kRed, 0x80123456});
    store->SetTurnOn (false);
    store->SetCurrentEffect (7);
    store->SetLanguage (2);
    const auto functions = store->GetFunctions();
    store->SetFunctions (functions);
    ASSERT_TRUE (store->Save());

    MouseJson reread (file, lockName, &defaults);
    reread.Reload();
    ASSERT_EQ (reread.GetMacros().size(), 1u);
    EXPECT_EQ (reread.GetMacros()[0], macro);
    EXPECT_EQ (reread.GetFavoriteColors(), (std::vector<uint32_t>{kRed, 0x80123456}));
    EXPECT_FALSE (reread.GetTurnOn());
    EXPECT_EQ (reread.GetCurrentEffect(), 7);
    EXPECT_EQ (reread.GetLanguage(), 2);
    EXPECT_EQ (reread.GetFunctions(), functions);
    EXPECT_EQ (reread.GetAllEffects().size(), 7u);
    EXPECT_EQ (reread.GetAllEffects()[4].effect, 7);
}

// A file that stops parsing (torn by an older writer, or damaged) must not turn into an empty
// document that the next save writes over the user's data.
TEST_F (MouseJsonTest, AnUnreadableFileKeepsTheLastGoodDocument)
{
    auto store = OpenShipped();
    MacroSet macro;
    macro.Name = "Keep me";
    macro.MacroType = MacroTypeKeystroke;
    macro.Macro = {{1, 0x41}};
    store->SetMacros ({macro});
    ASSERT_TRUE (store->Save());

    const auto good = file.loadFileAsString();
    for (const juce::String& broken : {good.substring (0, good.length() / 2), juce::String(), juce::String ("42")})
    {
        ASSERT_TRUE (file.replaceWithText (broken));
        store->Reload();
        EXPECT_EQ (store->GetMacros().size(), 1u);
        EXPECT_EQ (store->GetEffectBrightness (0), 100);

        store->SetLanguage (1);
        ASSERT_TRUE (store->Save());
        MouseJson reread (file, lockName, &defaults);
        reread.Reload();
        EXPECT_EQ (reread.GetMacros().size(), 1u);
        EXPECT_EQ (reread.GetLanguage(), 1);
    }
}

// A file that is there but holds no settings document (torn, too long to read, or JSON of another
// shape) is broken: the store starts from the defaults, so setters and saves work, and the first
// save keeps the file aside before it writes.
TEST_F (MouseJsonTest, ABrokenFileReadsAsTheDefaultsAndIsKeptAsideBySaving)
{
    const struct
    {
        const char* name;
        juce::String text;
    } cases[] = {
        {"torn", "{\"Macros\": [ {"},
        {"a list", "[1,2,3]"},
        {"a list of objects", R"([{"Mouse": {"CurrentEffect": 5}}])"},
        {"longer than any settings file",
         "{\"Pad\": \"" + juce::String::repeatedString ("x", 4 * 1024 * 1024 + 16) + "\"}"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GetBadJsonFileCopy (file).deleteFile();
        auto store = Open (c.text);
        ASSERT_TRUE (store->GetRoot().isObject());
        EXPECT_EQ (store->GetCurrentEffect(), defaults.GetCurrentEffect());
        EXPECT_EQ (store->GetFunctions().size(), defaults.GetFunctions().size());
        EXPECT_FALSE (GetBadJsonFileCopy (file).existsAsFile()) << "reading alone changes nothing on disk";

        // Read again on every access, as the program's store is: the change stays until saved.
        store->SetCurrentEffect (5);
        store->Reload();
        EXPECT_EQ (store->GetCurrentEffect(), 5);
        ASSERT_TRUE (store->Save());
        EXPECT_EQ (GetBadJsonFileCopy (file).loadFileAsString(), c.text) << "the broken file is kept aside";

        MouseJson reread (file, lockName, &defaults);
        EXPECT_EQ (reread.GetCurrentEffect(), 5);
        EXPECT_EQ (reread.GetMacros().size(), defaults.GetMacros().size());
        EXPECT_TRUE (reread.HasEffect (7));

        // Once the file is good again, a later save writes over it without another copy.
        ASSERT_TRUE (GetBadJsonFileCopy (file).deleteFile());
        reread.SetCurrentEffect (1);
        ASSERT_TRUE (reread.Save());
        EXPECT_FALSE (GetBadJsonFileCopy (file).existsAsFile());
    }
}

// A save of the lists changes in a stored record only what was changed in it: fields of other
// records stay as written, wrongly typed, missing or unknown ones included.
TEST_F (MouseJsonTest, ListSavesKeepOtherRecordsAsWritten)
{
    const char* odd = R"({"Name": "Odd", "ID": "odd-id", "MacroNumber": "2", "RepeatOption": "abc", "DelayTime": "zz",
                          "MacroType": 2, "Macro": [{"Type": 1, "Data": "41"}, {"Type": "2", "Data": 65}],
                          "Extra": {"kept": true}})";
    const auto text = juce::String (R"({"Language": 1, "Functions": [)") + odd + R"(], "Macros": [
        {"Name": "First", "ID": "first-id", "MacroNumber": 1, "RepeatOption": 1, "RepeatData": 0, "MacroType": 1,
         "Macro": [{"Type": 1, "Data": "42"}, {"Type": 2, "Data": "42"}], "PredefinedMacroID": 31,
         "DelayTimeState": false, "DelayTime": 0},
        )" + odd + "]}";
    auto store = Open (text);
    const auto storedOdd = juce::JSON::toString (juce::JSON::parse (odd));
    const auto oddIn = [&] (const char* list, int index)
    { return juce::JSON::toString (store->GetRoot()[list][index]); };

    // Delete the first macro and renumber, as the macro list does: only the number changes.
    auto macros = store->GetMacros();
    ASSERT_EQ (macros.size(), 2u);
    EXPECT_EQ (macros[1].RepeatOption, 0);
    macros.erase (macros.begin());
    macros[0].MacroNumber = 1;
    store->SetMacros (macros);
    ASSERT_TRUE (store->Save());
    store->Reload();
    auto expected = juce::JSON::parse (odd);
    expected.getDynamicObject()->setProperty ("MacroNumber", 1);
    EXPECT_EQ (oddIn ("Macros", 0), juce::JSON::toString (expected));

    // An edit of another list leaves this one alone, and a record saved unchanged is kept whole.
    store->SetFunctions (store->GetFunctions());
    ASSERT_TRUE (store->Save());
    store->Reload();
    EXPECT_EQ (oddIn ("Functions", 0), storedOdd);

    // A changed field is written as the program writes it; the others stay.
    auto functions = store->GetFunctions();
    functions[0].DelayTime = 40;
    store->SetFunctions (functions);
    expected = juce::JSON::parse (odd);
    expected.getDynamicObject()->setProperty ("DelayTime", 40);
    EXPECT_EQ (oddIn ("Functions", 0), juce::JSON::toString (expected));

    // Records that share an ID (a copied entry, a file edited by hand) each keep their own stored
    // element, in order: neither takes the other's fields.
    const char* twin1 = R"({"Name": "Twin", "ID": "twin-id", "MacroNumber": 1, "RepeatOption": "x", "Extra": 1})";
    const char* twin2 = R"({"Name": "Twin", "ID": "twin-id", "MacroNumber": 2, "DelayTime": "y", "Extra": 2})";
    store = Open (juce::String (R"({"Macros": [)") + twin1 + ", " + twin2 + "]}");
    store->SetMacros (store->GetMacros());
    EXPECT_EQ (oddIn ("Macros", 0), juce::JSON::toString (juce::JSON::parse (twin1)));
    EXPECT_EQ (oddIn ("Macros", 1), juce::JSON::toString (juce::JSON::parse (twin2)));

    // A record without an ID (or a new one) is written whole.
    MacroSet fresh;
    fresh.Name = "New";
    store->SetMacros ({fresh});
    EXPECT_EQ (oddIn ("Macros", 0), juce::JSON::toString (MacroSetToJson (fresh)));
}

// With no document (the file missing, or unreadable from the start) a store starts from the
// defaults, so saving the lists does not write a file that holds them alone.
TEST_F (MouseJsonTest, AStoreWithoutDocumentStartsFromTheDefaults)
{
    file.deleteFile();
    auto store = std::make_unique<MouseJson> (file, lockName, &defaults);
    ASSERT_FALSE (store->GetRoot().isObject());
    EXPECT_TRUE (store->StartFreshIfNoDocument());
    EXPECT_FALSE (store->StartFreshIfNoDocument());
    ASSERT_TRUE (file.replaceWithText ("{ not json"));
    MacroSet record;
    record.Name = "Kept";
    store->SetMacros ({record});
    ASSERT_TRUE (store->Save());
    EXPECT_TRUE (GetBadJsonFileCopy (file).existsAsFile()) << "the unreadable file is kept aside";

    MouseJson again (file, lockName, &defaults);
    ASSERT_EQ (again.GetMacros().size(), 1u);
    EXPECT_EQ (again.GetMacros()[0].Name, "Kept");
    EXPECT_EQ (again.GetFunctions().size(), defaults.GetFunctions().size());
    EXPECT_EQ (again.GetAllEffects().size(), defaults.GetAllEffects().size());
    EXPECT_TRUE (again.HasEffect (0));
}

// Every reset of the lighting (the settings page's factory restore, the mouse's reset notice, the
// lighting page's defaults) ends with the same file, whatever shape the user's file had.
TEST_F (MouseJsonTest, LightingBackToTheDefaultsFillsWhatTheFileLacks)
{
    const struct
    {
        const char* name;
        juce::String text;
    } cases[] = {
        {"changed values", R"({"Language": 3, "Macros": [{"Name": "Kept"}], "Mouse": {"TurnOn": false,
            "RingLightingTurnOn": false, "CurrentEffect": 5, "FavoriteColors": ["FF123456"], "SupportEffects": [
            {"Effect": 0, "Speed": 1, "Brightness": 10, "Colours": ["FF111111", "FF222222"]},
            {"Effect": 7, "Speed": 5, "Brightness": 20, "Colours": ["FF333333"]}]}})"},
        {"no effect objects", R"({"Language": 3, "Macros": [{"Name": "Kept"}], "Mouse": {"CurrentEffect": 5}})"},
        {"effects not a list", R"({"Language": 3, "Macros": [{"Name": "Kept"}], "Mouse": {"SupportEffects": 7}})"},
        {"no mouse object", R"({"Language": 3, "Macros": [{"Name": "Kept"}]})"},
        {"mouse a list", R"({"Language": 3, "Macros": [{"Name": "Kept"}], "Mouse": [1, 2]})"},
        {"a list", "[1,2,3]"},
        {"unreadable", "{ not json"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto store = Open (c.text);
        store->ResetLightingToDefaults();
        ASSERT_TRUE (store->Save());

        MouseJson reread (file, lockName, &defaults);
        EXPECT_EQ (reread.GetCurrentEffect(), defaults.GetCurrentEffect());
        EXPECT_EQ (reread.GetTurnOn(), defaults.GetTurnOn());
        EXPECT_EQ (reread.GetRingLightingTurnOn(), defaults.GetRingLightingTurnOn());
        EXPECT_EQ (reread.GetFavoriteColors(), defaults.GetFavoriteColors());
        for (auto effect : MouseJson::kAllEffects)
        {
            ASSERT_TRUE (reread.HasEffect (effect)) << "effect " << (int) effect;
            const auto got = reread.GetEffect (effect), want = defaults.GetEffect (effect);
            EXPECT_EQ (got.effect, want.effect);
            EXPECT_EQ (got.brightness, want.brightness) << "effect " << (int) effect;
            EXPECT_EQ (got.speed, want.speed) << "effect " << (int) effect;
            EXPECT_EQ ((uint32_t) got.colourA, (uint32_t) want.colourA) << "effect " << (int) effect;
            EXPECT_EQ ((uint32_t) got.colourB, (uint32_t) want.colourB) << "effect " << (int) effect;
            EXPECT_EQ (reread.GetEffectDefaultColours (effect), defaults.GetEffectDefaultColours (effect));
        }

        // Only the lighting goes back: the language and the macro library stay the user's.
        if (c.text.startsWith ("{\"Language\""))
        {
            EXPECT_EQ (reread.GetLanguage(), 3);
            ASSERT_EQ (reread.GetMacros().size(), 1u);
            EXPECT_EQ (reread.GetMacros()[0].Name, "Kept");
        }
    }
}

TEST (MouseJsonFree, LanguageIdsSpeedValuesAndColourTexts)
{
    const std::pair<const char*, int> locales[] = {{"ru-RU", 3}, {"zh-cn", 2}, {"EN-us", 1}, {"de-DE", 0}, {"", 0}};
    for (const auto& [name, id] : locales)
        EXPECT_EQ (LocaleNameToLanguageId (name), id) << name;

    EXPECT_EQ (ColoursToStrings ({0xFF00FF00, 0x0000000A}), (std::vector<juce::String>{"FF00FF00", "0000000A"}));
    EXPECT_EQ (ColoursFromStrings ({"#FF00ff00", "x"}), (std::vector<uint32_t>{0xFF00FF00, 0}));

    zov::platform::SetProgramFolderForTesting (
        mousecoretest::SourceDir().getChildFile ("data").getFullPathName().toStdString());
    EXPECT_GT (GetEffectSpeedValue (1, 1), 0);
    EXPECT_EQ (GetEffectSpeedValue (1, 6), 0);
    EXPECT_EQ (GetEffectSpeedValue (0, 1), 0);
    EXPECT_EQ (GetEffectSpeedValue (6, 3), 0);
}

// Two processes: one saves in a loop, the other re-reads in a loop. With the save taking the lock
// and replacing the file atomically, the reader never sees a missing, void or torn document.
TEST_F (MouseJsonTest, ConcurrentSaveAndReloadAcrossProcessesNeverSeeAVoidDocument)
{
    OpenShipped();
    const pid_t child = fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        MouseJson writer (file, lockName, &defaults);
        writer.Reload();
        MacroSet macro;
        macro.MacroType = MacroTypeSequence;
        for (int i = 0; i < 150; ++i)
        {
            // Documents of changing size, so that a torn read would show.
            macro.Macro.assign ((size_t) (i % 40) * 10, MacroEvent{1, 0x41});
            writer.SetMacros ({macro});
            if (!writer.Save())
                _exit (2);
        }
        _exit (0);
    }

    int voidReads = 0, reads = 0;
    int status = 0;
    while (waitpid (child, &status, WNOHANG) == 0)
    {
        MouseJson reader (file, lockName, &defaults);
        reader.Reload();
        ++reads;
        if (!reader.GetRoot().isObject() || reader.GetEffectBrightness (0) != 100)
            ++voidReads;
    }
    EXPECT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0);
    EXPECT_GT (reads, 0);
    EXPECT_EQ (voidReads, 0) << "of " << reads << " reads";
}

// A lock that cannot be had (its runtime folder taken by someone else, a full file system): the
// store still follows the file. A document kept from before would show settings the file no
// longer holds and be saved over it; with no good read yet, a save would write a lone key.
TEST_F (MouseJsonTest, WithoutItsLockTheStoreStillFollowsTheFile)
{
    const juce::String noLock (juce::String::repeatedString ("x", 300)); // a name no lock file can take
    file.replaceWithText (mousecoretest::ShippedDefaultMouseJson().loadFileAsString());
    MouseJson store (file, noLock, &defaults);
    EXPECT_EQ (store.GetEffectBrightness (0), 100) << "read at first use";

    store.SetLanguage (3);
    ASSERT_TRUE (store.Save());
    file.replaceWithText (mousecoretest::ShippedDefaultMouseJson().loadFileAsString()); // another writer
    store.Reload();
    EXPECT_EQ (store.GetLanguage(), 0) << "the file's value, not the one kept in memory";

    store.SetLanguage (2);
    ASSERT_TRUE (store.Save());
    MouseJson reread (file, lockName, &defaults);
    EXPECT_EQ (reread.GetLanguage(), 2);
    EXPECT_EQ (reread.GetEffectBrightness (0), 100) << "the rest of the document is kept";
}
