/*
 * Covers conversion between MacroEvent lists and the mouse's six-byte key-data entries, and the
 * predefined tables that map ids to buttons, consumer usages and shortcuts. It also covers
 * transfers of macros, macro names, battery level and device info to and from a simulated mouse.
 * Fixture tests preset slots and button assignments through SimState, then call the write, read
 * and comparison functions and inspect stored bytes, recorded reports and the log. The comparison
 * tests also depend on MouseDataCache's copy of each button's macro and on the library saved in
 * mouse.json in a temporary user-data folder.
 */
#include "CoreDeviceFixture.h"

#include <Common/Mouse/MouseDeviceInfo.h>
#include <Common/Mouse/MouseMacroCommon.h>
#include <Common/Settings/MouseJson.h>

#include <random>

using namespace mousecoretest;
using namespace zov::sarvik;
using zov::MacroKeyData;
using zov::MouseDataCache;

namespace
{
MacroEvent Down (uint32_t vk)
{
    return {MacroEventKeyDown, vk};
}
MacroEvent Up (uint32_t vk)
{
    return {MacroEventKeyUp, vk};
}
MacroEvent Wait (uint32_t ms)
{
    return {MacroEventDelay, ms};
}

// MacroNumber defaults to 1, so only tests that need another number pass one.
MacroSet Predefined (PredefinedFunction id, uint8_t number = 1)
{
    MacroSet m;
    m.MacroType = MacroTypePredefined;
    m.PredefinedMacroID = (uint16_t) id;
    m.MacroNumber = number;
    return m;
}

// Every set built here is named "keys", so name comparisons stay equal unless a test renames it.
MacroSet Keys (std::vector<MacroEvent> events, uint8_t type = MacroTypeSequence, uint8_t number = 1)
{
    MacroSet m;
    m.Name = "keys";
    m.MacroType = type;
    m.Macro = std::move (events);
    m.MacroNumber = number;
    return m;
}

} // namespace

TEST (MacroConversion, EventsToKeyData)
{
    // Each entry reads as {1, modifier bits, key, second key, delay low byte, delay high byte}. A
    // pause after a press goes into the press entry, and a pause after a release goes into the
    // release entry. A leading delay is dropped, and a list of only delays gives no entries. Waits
    // of 10 and 5 around a modifier press add up to 15. A wait of 70000 keeps its low 16 bits,
    // 0x1170, as 0x70 and 0x11. Modifier keys become bits: 0xA0 gives 0x02, and 0xA2 with 0xA5
    // gives 0x41.
    const struct
    {
        const char* name;
        std::vector<MacroEvent> events;
        MacroKeyData keyData;
    } cases[] = {
        {"ctrl+C", {Down (0x11), Down (0x43), Up (0x43), Up (0x11)}, {{1, 0x01, 0x43, 0, 0, 0}, {1, 0, 0, 0, 0, 0}}},
        {"A, 50, A, 100",
         {Down (0x41), Wait (50), Up (0x41), Wait (100)},
         {{1, 0, 0x41, 0, 50, 0}, {1, 0, 0, 0, 100, 0}}},
        {"A, A, B, B",
         {Down (0x41), Up (0x41), Down (0x42), Up (0x42)},
         {{1, 0, 0x41, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, {1, 0, 0x42, 0, 0, 0}, {1, 0, 0, 0, 0, 0}}},
        {"leading delay", {Wait (300), Down (0x41), Up (0x41)}, {{1, 0, 0x41, 0, 0, 0}, {1, 0, 0, 0, 0, 0}}},
        {"modifier wait adds",
         {Down (0x41), Wait (10), Down (0xA0), Wait (5), Down (0x42), Up (0x42), Up (0xA0), Up (0x41)},
         // the shift release ends B's entry, A's release adds one more
         {{1, 0, 0x41, 0, 15, 0}, {1, 0x02, 0x42, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}}},
        {"long wait keeps 16 bits",
         {Down (0x41), Wait (70000), Up (0x41)},
         {{1, 0, 0x41, 0, 0x70, 0x11}, {1, 0, 0, 0, 0, 0}}},
        {"held modifiers only", {Down (0xA2), Down (0xA5)}, {{1, 0x41, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}}},
        {"only delays", {Wait (10), Wait (20)}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ (MacroEventsToKeyData (c.events), c.keyData) << c.name;
}

TEST (MacroConversion, KeyDataToEvents)
{
    const MacroKeyData ctrlAltA{{1, 0x05, 0x41, 0, 0, 0}, {1, 0, 0, 0, 0, 0}};
    const std::vector<MacroEvent> single{Down (0xA2), Up (0xA2), Wait (0),    Down (0xA4),
                                         Up (0xA4),   Wait (0),  Down (0x41), Up (0x41)};
    // With true, each modifier bit becomes its own press and release followed by Wait (0), before
    // the key. Bits 0x05 give 0xA2 and then 0xA4.
    EXPECT_EQ (KeyDataToMacroEvents (ctrlAltA, true), single);

    // Traced: only the first key byte of the first entry is emitted, and its 50 ms does not
    // appear. The release entry's 100 becomes a wait. The type-2 entry adds no events. Modifier
    // bit 0x80 becomes 0x5C.
    const MacroKeyData sequence{{1, 0, 0x41, 0x42, 50, 0},
                                {1, 0, 0, 0, 100, 0},
                                {2, 0xE2, 0, 0, 0, 0},
                                {1, 0x80, 0x43, 0, 0, 0},
                                {1, 0, 0, 0, 7, 0}};
    const std::vector<MacroEvent> events{Down (0x41), Up (0x41), Wait (100),  Down (0x5C),
                                         Up (0x5C),   Wait (0),  Down (0x43), Up (0x43)};
    EXPECT_EQ (KeyDataToMacroEvents (sequence, false), events) << "the trailing delay is dropped";
    EXPECT_TRUE (KeyDataToMacroEvents ({}, false).empty());
}

// Key data as the recorders produce it (a key entry, then its release with the pause after it)
// survives the way to events and back unchanged.
TEST (MacroConversion, RecorderShapedKeyDataRoundTrips)
{
    // A fixed seed makes every run generate the same 500 rounds.
    std::mt19937 random (20261214);
    const uint8_t keys[] = {0x41, 0x5A, 0x30, 0x39, 0x70, 0x7B, 0x20, 0x0D, 0x25, 0x2E, 0x60, 0x6B, 0xBA, 0xDE};
    for (int round = 0; round < 500; ++round)
    {
        MacroKeyData data;
        // One to twelve presses per round.
        const int presses = 1 + (int) (random() % 12);
        for (int p = 0; p < presses; ++p)
        {
            // Bit 7 (right Windows key) never comes from a recording: both Windows keys are usage 227.
            const auto modifiers = (uint8_t) ((random() % 3 == 0) ? random() % 128 : 0);
            data.push_back ({1, modifiers, keys[random() % std::size (keys)], 0, 0, 0});
            // The last pause stays 0 because a trailing delay is dropped on the way to events and
            // could not come back.
            const uint16_t wait = (p + 1 == presses) ? 0 : (uint16_t) (random() % 2000);
            data.push_back ({1, 0, 0, 0, (uint8_t) (wait & 0xFF), (uint8_t) (wait >> 8)});
        }
        ASSERT_EQ (MacroEventsToKeyData (KeyDataToMacroEvents (data, false)), data) << "round " << round;
    }
}

TEST (MacroConversion, PredefinedTables)
{
    // Buttons 2 and 3 swap slots, 7 keeps its own, and out-of-range 0 and 8 fall back to slot 1.
    EXPECT_EQ (ToMacroIndex (2), 3);
    EXPECT_EQ (ToMacroIndex (3), 2);
    EXPECT_EQ (ToMacroIndex (7), 7);
    EXPECT_EQ (ToMacroIndex (0), 1);
    EXPECT_EQ (ToMacroIndex (8), 1);
    EXPECT_EQ (GetButtonName (3), "Middle button");
    EXPECT_EQ (GetButtonName (8), "");

    // Id 30 maps to the middle button and 4 to the left button. Id 7 maps to no button. Ids 9 and
    // 15 have consumer usages; 16 has none.
    EXPECT_EQ (PredefinedFunctionToButton (30), MiddleButton);
    EXPECT_EQ (PredefinedFunctionToButton (4), LeftButton);
    EXPECT_EQ (PredefinedFunctionToButton (7), 0);
    EXPECT_EQ (PredefinedFunctionToConsumerUsage (9), 0xCD);
    EXPECT_EQ (PredefinedFunctionToConsumerUsage (15), 0xE2);
    EXPECT_EQ (PredefinedFunctionToConsumerUsage (16), 0);

    // Shortcut 17 is a modifier press with one key, a 50 ms pause, then a second key. Ids 16 to 29
    // all have shortcuts and 15 has none.
    const MacroKeyData maximize{
        {1, 0x04, 0x20, 0, 0, 0}, {1, 0, 0, 0, 50, 0}, {1, 0, 0x58, 0, 0, 0}, {1, 0, 0, 0, 0, 0}};
    EXPECT_EQ (GetPredefinedShortcutKeyData (17), maximize);
    EXPECT_EQ (GetPredefinedShortcutKeyData (21), (MacroKeyData{{1, 0x04, 0x10, 0x09, 0, 0}, {1, 0, 0, 0, 0, 0}}));
    EXPECT_EQ (GetPredefinedShortcutKeyData (19), (MacroKeyData{{1, 0x08, 0x44, 0, 0, 0}, {1, 0, 0, 0, 0, 0}}));
    EXPECT_TRUE (GetPredefinedShortcutKeyData (15).empty());
    for (int id = 16; id <= 29; ++id)
        EXPECT_FALSE (GetPredefinedShortcutKeyData (id).empty()) << id;
}

//==============================================================================
using MacroTransferTest = CoreDeviceTest;

// The bytes the mouse stores for each kind of record (keys as HID usages).
TEST_F (MacroTransferTest, ButtonWriteBytes)
{
    auto mouse = StartWith (SimKind::Cable);
    // stored is the first 12 bytes of the slot's data: two six-byte entries with keys as HID
    // usages. Key 0x41 is stored as 4, and Copy as modifier 0x01 with usage 6. Slot 5 is
    // macros[4].
    const struct
    {
        const char* name;
        MacroSet record;
        std::vector<uint8_t> stored;
    } cases[] = {
        {"double click", Predefined (PredefinedFunction::DoubleClick), {0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"Mute", Predefined (PredefinedFunction::Mute), {2, 0xE2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0}},
        {"Copy", Predefined (PredefinedFunction::Copy), {1, 0x01, 6, 0, 0, 0, 1, 0, 0, 0, 0, 0}},
        {"back button", Predefined (PredefinedFunction::Backward), {0, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"keys", Keys ({Down (0x41), Wait (20), Up (0x41)}), {1, 0, 4, 0, 20, 0, 1, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (WriteButtonMacro (device, 5, c.record)) << c.name;
        // A type-0 first entry reads back as an empty list, so compare what the mouse stored.
        const auto state = mouse->State().macros[4];
        const std::vector<uint8_t> stored (state.events.begin(), state.events.begin() + 12);
        EXPECT_EQ (stored, c.stored) << c.name;
    }

    mouse->ClearWritten();
    MacroSet nothing;
    // An empty set, predefined None and a delay-only list are all refused before any report is
    // sent.
    EXPECT_FALSE (WriteButtonMacro (device, 5, nothing));
    EXPECT_FALSE (WriteButtonMacro (device, 5, Predefined (PredefinedFunction::None)));
    EXPECT_FALSE (WriteButtonMacro (device, 5, Keys ({Wait (10)})));
    EXPECT_TRUE (mouse->WrittenReports().empty());

    // Slot 15 is outside the slots this mouse accepts.
    EXPECT_FALSE (WriteButtonMacro (device, 15, Predefined (PredefinedFunction::Mute))) << "slot out of range";
}

TEST_F (MacroTransferTest, ReadButtonMacro)
{
    auto mouse = StartWith (SimKind::Cable);
    // ButtonRunsMacro takes a button, a slot and a repeat byte. Slot 2 runs on the middle button
    // with no repeat, slot 3 on the right button with repeat 2, and slot 4 on button 4. Slot 4
    // pauses 30 ms after every entry, and slot 6 is left without a name.
    mouse->ModifyState (
        [] (SimState& s)
        {
            AllButtonsDefault (s);
            PutMacro (s, 1, u"<{25}>", {{1, 1, 6, 0, 0, 0}});
            PutMacro (s, 2, u"Two", {{1, 0x01, 6, 0, 0, 0}, {1, 0, 0, 0, 0, 0}}); // middle button's slot
            PutMacro (s, 3, u"Right", {{1, 0, 4, 0, 0, 0}, {1, 0, 0, 0, 0, 0}});  // right button's slot
            PutMacro (s, 4, u"Fixed",
                      {{1, 0, 4, 0, 30, 0},
                       {1, 0, 0, 0, 30, 0},
                       {1, 0, 5, 0, 0, 0},
                       {1, 0, 0, 0, 30, 0},
                       {1, 0, 4, 0, 0, 0},
                       {1, 0, 0, 0, 0, 0}});
            PutMacro (s, 5, u"<{4}>", {});
            ButtonRunsMacro (s, 2, 3, 2); // right: repeat once
            ButtonRunsMacro (s, 3, 2, 0); // middle: no repeat
            ButtonRunsMacro (s, 4, 4, 0);
        });

    MacroSet record;
    // Preset to 9 to show the read leaves MacroNumber alone.
    record.MacroNumber = 9;
    MacroKeyData keyData;

    // A predefined name reads no data.
    mouse->ClearWritten();
    // Slot 1's name "<{25}>" identifies predefined Copy, so no data read (0xC0/0x20) is sent.
    ASSERT_TRUE (ReadButtonMacro (device, 1, record, keyData));
    EXPECT_EQ (record.MacroType, MacroTypePredefined);
    EXPECT_EQ (record.PredefinedMacroID, 25);
    EXPECT_EQ (record.Name, "Copy");
    EXPECT_EQ (record.RepeatOption, 1);
    EXPECT_EQ (record.RepeatData, 0);
    EXPECT_EQ (record.MacroNumber, 9) << "kept";
    // A read generates an ID 36 characters long.
    EXPECT_EQ (record.ID.length(), 36);
    EXPECT_TRUE (keyData.empty());
    EXPECT_EQ (CountCommands (*mouse, 0xC0, 0x20), 0);

    record = {};
    // Slot 5's name "<{4}>" reads back with RepeatOption and RepeatData both 2.
    ASSERT_TRUE (ReadButtonMacro (device, 5, record, keyData));
    EXPECT_EQ (record.RepeatOption, 2) << "the double click repeats";
    EXPECT_EQ (record.RepeatData, 2);

    // Slot 2 belongs to the middle button (second byte 0), slot 3 to the right one (2).
    record = {};
    keyData.clear();
    ASSERT_TRUE (ReadButtonMacro (device, 2, record, keyData));
    EXPECT_EQ (record.Name, "Two");
    EXPECT_EQ (record.MacroType, MacroTypeKeystroke);
    EXPECT_EQ (record.RepeatOption, 1);
    EXPECT_EQ (record.RepeatData, 0);
    // Stored usage 6 with modifier 0x01 comes back as key 0xA2 pressed and released, Wait (0),
    // then 0x43.
    EXPECT_EQ (record.Macro, (std::vector<MacroEvent>{Down (0xA2), Up (0xA2), Wait (0), Down (0x43), Up (0x43)}));
    EXPECT_EQ (keyData, (MacroKeyData{{1, 0x01, 0x43, 0, 0, 0}, {1, 0, 0, 0, 0, 0}}));
    EXPECT_FALSE (record.DelayTimeState);

    record = {};
    keyData.clear();
    ASSERT_TRUE (ReadButtonMacro (device, 3, record, keyData));
    EXPECT_EQ (record.MacroType, MacroTypeSequence);
    EXPECT_EQ (record.RepeatOption, 2);
    EXPECT_EQ (record.RepeatData, 2);

    record = {};
    keyData.clear();
    // Every pause being 30 ms sets DelayTimeState and DelayTime 30.
    ASSERT_TRUE (ReadButtonMacro (device, 4, record, keyData));
    EXPECT_EQ (record.MacroType, MacroTypeSequence);
    EXPECT_TRUE (record.DelayTimeState);
    EXPECT_EQ (record.DelayTime, 30);

    record = {};
    keyData.clear();
    // A slot without a name is not a macro. The checked variant reports that as NoMacro, not as a
    // failure.
    EXPECT_FALSE (ReadButtonMacro (device, 6, record, keyData)) << "no name, no macro";
    EXPECT_EQ (ReadButtonMacroChecked (device, 6, record, keyData), MacroReadResult::NoMacro);
}

TEST_F (MacroTransferTest, WriteAllMacrosWithoutAMouseCallsNothing)
{
    // With no mouse started, the call fails without any retry sleeps.
    EXPECT_FALSE (WriteAllMacrosToMouse ({Predefined (PredefinedFunction::Mute, 8)}));
    EXPECT_EQ (sleeps.load(), 0);
}

TEST_F (MacroTransferTest, WriteAllMacrosReportsEveryFailure)
{
    auto mouse = StartWith (SimKind::Cable);
    // An empty list has nothing to write and succeeds.
    EXPECT_TRUE (WriteAllMacrosToMouse ({}));

    mouse->ClearWritten();
    ASSERT_TRUE (
        WriteAllMacrosToMouse ({Predefined (PredefinedFunction::Mute, 8), Predefined (PredefinedFunction::Copy, 9)}));
    // One store command per record.
    EXPECT_EQ (CountCommands (*mouse, 0x40, 0x60), 2);
    const auto store = LastCommand (*mouse, 0x40, 0x60);
    EXPECT_EQ (Bytes (store.begin() + 5, store.begin() + 12), (Bytes{0x01, 0x0A, 0, 0, 0, 9, 0}));

    // A record that cannot be written, one whose store fails: both reported, the rest still sent.
    LogCapture log;
    mouse->ClearWritten();
    // Number 20 cannot be written and is logged. Copy and Paste are still stored, which gives two
    // store commands; the result is false.
    const bool ok =
        WriteAllMacrosToMouse ({Predefined (PredefinedFunction::Mute, 20), Predefined (PredefinedFunction::Copy, 9),
                                Predefined (PredefinedFunction::Paste, 10)});
    EXPECT_FALSE (ok);
    EXPECT_EQ (CountCommands (*mouse, 0x40, 0x60), 2);
    EXPECT_TRUE (log.Contains ("Write macro 20 to mouse fail")) << log.All();

    mouse->ClearWritten();
    // Every store now receives an error reply, which produces the logged line checked below.
    mouse->SetHandler (0x40, 0x60,
                       [] (SimMouse& m, const uint8_t* c, SimState&, qzmou::sim::SimReplies& out)
                       { out.push_back (m.Error (c, 7)); });
    EXPECT_FALSE (WriteAllMacrosToMouse ({Predefined (PredefinedFunction::Copy, 9)}));
    EXPECT_TRUE (log.Contains ("error| Store macro info to external memory fail when write all macro to mouse, device "
                               "path = /dev/hidraw1, pid = 2561, connection type = 0"))
        << log.All();
}

TEST_F (MacroTransferTest, NamesAreComparedOnlyForTheLibrary)
{
    auto mouse = StartWith (SimKind::Cable);
    mouse->ModifyState (
        [] (SimState& s)
        {
            AllButtonsDefault (s);
            PutMacro (s, 4, u"OnMouse", {{1, 0, 4, 0, 0, 0}, {1, 0, 0, 0, 0, 0}});
            ButtonRunsMacro (s, 4, 4, 0);
        });
    // The cache already holds button 4's macro from the preset state.
    auto* cache = MouseDataCache::GetInstance();
    ASSERT_TRUE (cache->GetMacro (4).has_value());

    auto* store = GetMouseJson();
    ASSERT_TRUE (store->GetFile().isAChildOf (UseTemporaryUserDataFolder()));
    MacroSet library = Keys ({Down (0x41), Up (0x41)}, MacroTypeKeystroke);
    library.Name = "InLibrary";
    store->SetMacros ({library});
    ASSERT_TRUE (store->Save());

    // Content alone matches, so the mouse comparison is equal while the library comparison still
    // sees different names.
    EXPECT_FALSE (IsMacroDifferentFromMouse (library, 4));
    EXPECT_TRUE (IsButtonMacroUnsaved (4)) << "the names differ";

    library.Name = "OnMouse";
    // Fetched again after the save before setting new macros.
    store = GetMouseJson();
    store->SetMacros ({library});
    ASSERT_TRUE (store->Save());
    EXPECT_FALSE (IsButtonMacroUnsaved (4));

    // Different keys, a repeat that the mouse lacks, or a predefined set instead of keys each
    // count as different.
    EXPECT_TRUE (IsMacroDifferentFromMouse (Keys ({Down (0x42), Up (0x42)}, MacroTypeKeystroke), 4));
    library.RepeatOption = 2;
    library.RepeatData = 2;
    EXPECT_TRUE (IsMacroDifferentFromMouse (library, 4));
    EXPECT_TRUE (IsMacroDifferentFromMouse (Predefined (PredefinedFunction::Copy), 4));
    // Button 5 has no macro, so neither check reports a difference.
    EXPECT_FALSE (IsMacroDifferentFromMouse (library, 5)) << "no macro on that button";
    EXPECT_FALSE (IsButtonMacroUnsaved (5));
}

// A library macro put on a button, as the drop writes it, matches what is read back from that
// button whatever kind the read-back calls it (a repeat makes any macro a "sequence", a short
// sequence reads as a "keystroke"); what the mouse plays decides: keys, delays and repeat.
TEST_F (MacroTransferTest, LibraryMacroMatchesWhatItsButtonPlays)
{
    auto mouse = StartWith (SimKind::Cable);
    mouse->ModifyState ([] (SimState& s) { AllButtonsDefault (s); });
    auto* cache = MouseDataCache::GetInstance();
    UseTemporaryUserDataFolder();

    // Both lambdas take the set by value and return a modified copy, so the table entries stay
    // independent.
    const auto repeated = [] (MacroSet m, int32_t option, int32_t data)
    {
        m.RepeatOption = option;
        m.RepeatData = data;
        return m;
    };
    const auto typed = [] (MacroSet m, uint8_t type)
    {
        m.MacroType = type;
        return m;
    };
    const auto ctrlShiftA = Keys ({Down (0xA2), Down (0xA0), Down (0x41), Up (0x41), Up (0xA0), Up (0xA2)},
                                  MacroTypeKeystroke);
    struct Variant
    {
        MacroSet record;
        bool plays;
    };
    const struct
    {
        const char* name;
        MacroSet library;
        std::vector<Variant> variants;
    } cases[] = {
        {"keystroke, repeat twice",
         repeated (Keys ({Down (0x41), Up (0x41)}, MacroTypeKeystroke), 3, 3),
         {{Keys ({Down (0x41), Up (0x41)}, MacroTypeKeystroke), false},
          {repeated (Keys ({Down (0x41), Up (0x41)}, MacroTypeSequence), 3, 3), true},
          {repeated (Keys ({Down (0x41), Up (0x41)}, MacroTypeKeystroke), 2, 2), false}}},
        {"recorded C, 50 ms, C",
         Keys ({Down (0x43), Wait (50), Up (0x43)}),
         {{Keys ({Down (0x43), Wait (60), Up (0x43)}), false},
          {Keys ({Down (0x43), Up (0x43)}, MacroTypeKeystroke), false},
          {repeated (Keys ({Down (0x43), Wait (50), Up (0x43)}), 1, 1), true}}},
        {"two keys, repeat once",
         repeated (Keys ({Down (0x41), Up (0x41), Wait (100), Down (0x42), Up (0x42)}), 2, 2),
         {{repeated (Keys ({Down (0x41), Up (0x41), Wait (100), Down (0x43), Up (0x43)}), 2, 2), false},
          {Keys ({Down (0x41), Up (0x41), Wait (100), Down (0x42), Up (0x42)}), false}}},
        {"ctrl+shift+A", ctrlShiftA, {{typed (ctrlShiftA, MacroTypeSequence), true}}},
        {"Copy",
         Predefined (PredefinedFunction::Copy),
         {{Predefined (PredefinedFunction::Paste), false},
          {Keys ({Down (0xA2), Down (0x43), Up (0x43), Up (0xA2)}, MacroTypeKeystroke), false}}},
    };

    for (const auto& c : cases)
    {
        auto library = c.library;
        // A predefined macro needs its "<{id}>" name so the read-back recognises it. Other macros
        // get a fixed name so names never decide.
        library.Name = c.library.MacroType == MacroTypePredefined ? MakePredefinedMacroName (library.PredefinedMacroID)
                                                                  : juce::String ("Lib");
        for (int button : {BackwardButton, ForwardButton})
        {
            const int slot = ToMacroIndex (button);
            ASSERT_TRUE (WriteButtonMacro (device, slot, library)) << c.name;
            ASSERT_TRUE (WriteMacroName (device, slot, library)) << c.name;
            // The button's repeat byte is the library's RepeatData. The cache reload then picks up
            // the new slot contents.
            mouse->ModifyState ([&] (SimState& s) { ButtonRunsMacro (s, button, slot, (uint8_t) library.RepeatData); });
            cache->ReloadMacro (button);
            ASSERT_TRUE (cache->GetMacro (button).has_value()) << c.name;
        }

        auto* store = GetMouseJson();
        store->SetMacros ({library});
        ASSERT_TRUE (store->Save());
        for (int button : {BackwardButton, ForwardButton})
        {
            EXPECT_FALSE (IsMacroDifferentFromMouse (library, button)) << c.name << " on " << button;
            EXPECT_FALSE (IsButtonMacroUnsaved (button)) << c.name << " on " << button;
        }
        for (const auto& v : c.variants)
        {
            auto other = v.record;
            // The name is copied so only keys, delays and repeat can differ.
            other.Name = library.Name;
            EXPECT_EQ (IsMacroDifferentFromMouse (other, ForwardButton), !v.plays) << c.name;
            store = GetMouseJson();
            store->SetMacros ({other});
            ASSERT_TRUE (store->Save());
            EXPECT_EQ (IsButtonMacroUnsaved (ForwardButton), !v.plays) << c.name;
        }
    }
}

TEST_F (MacroTransferTest, MacroNamesBatteryAndDeviceInfo)
{
    // Uses a Bluetooth mouse, which reports connection type 2.
    auto mouse = StartWith (SimKind::Bluetooth);
    MacroSet record;
    record.Name = juce::String::fromUTF8 ("Überlange Makrobezeichnung mit Umlauten ÄÖÜ");
    ASSERT_TRUE (WriteMacroName (device, 3, record));
    bool hasName = false;
    juce::String name;
    ASSERT_TRUE (ReadAMacroName (device, 3, hasName, name));
    EXPECT_TRUE (hasName);
    // Names are cut to their first 28 characters.
    EXPECT_EQ (name, record.Name.substring (0, 28));
    ASSERT_TRUE (ReadAMacroName (device, 4, hasName, name));
    EXPECT_FALSE (hasName);

    EXPECT_EQ (ReadBatteryLevel (device.devicePath), std::optional<uint8_t> (80));
    const auto info = ReadDeviceInfo (device.devicePath);
    ASSERT_TRUE (info.has_value());
    EXPECT_EQ (info->connectionType, 2);
    EXPECT_GT (info->version3, 0u);
    // An unknown path gives no level instead of failing inside.
    EXPECT_FALSE (ReadBatteryLevel ("/dev/none").has_value());

    // A reply whose payload stops before the level byte is a failed read, not 0 %.
    for (const size_t payloadBytes : {0u, 1u, 6u})
    {
        mouse->SetHandler (0xC0, 0x0A,
                           [payloadBytes] (SimMouse& m, const uint8_t* c, SimState&, qzmou::sim::SimReplies& out)
                           {
                               // Even six payload bytes stop short, so the level byte lies beyond
                               // the sixth.
                               const uint8_t p[7] = {1, 2, 3, 4, 5, 6, 7};
                               out.push_back (m.ReadReply (c, p, payloadBytes));
                           });
        EXPECT_FALSE (ReadBatteryLevel (device.devicePath).has_value()) << payloadBytes << " payload bytes";
    }
}
