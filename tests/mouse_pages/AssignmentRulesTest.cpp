/*
 * Drives ButtonAssignmentRules against a simulated mouse and checks what it refuses, what it tells
 * or asks the user, which bytes it writes, and what ends up in the macro cache and the library
 * file. A PromptLog attached to the rules' Prompter records each message in log.texts and answers
 * questions from log.answers. The rules report through a Done callback that Result waits for by
 * pumping the message loop. Table tests run TearDown and SetUp between cases so each starts from a
 * fresh mouse and cache.
 */
#include "MousePagesFixture.h"

#include <Common/Mouse/MouseMacroCommon.h>
#include <MouseSettings/ButtonAssignmentRules.h>

#include <optional>

using namespace mousepagestest;
using zov::ButtonAssignmentRules;
using zov::MouseDataCache;

namespace
{

// Makes a button (1-based type, stored at index type - 1) do a mouse click; the case names read
// click 1 as left and 2 as right. The key and the other redefined bytes are zeroed so nothing of
// the factory setup remains.
void ClickOn (SimState& s, int buttonType, uint8_t click)
{
    auto& b = s.buttons[(size_t) (buttonType - 1)];
    b.function = 0x40; // mouse function
    b.key = 0;
    b.redefined[0] = 0;
    b.redefined[1] = click;
    b.redefined[2] = 0;
}

// Stores a two-event macro with the given name in the button's own macro slot and points the
// button at it, so the rules see the button as already assigned.
void RunsNamedMacro (SimState& s, int buttonType, const std::u16string& name)
{
    const int slot = zov::sarvik::ToMacroIndex (buttonType);
    PutMacro (s, slot, name, {{1, 0, 4, 0, 0, 0}, {1, 0, 0, 0, 0, 0}});
    ButtonRunsMacro (s, buttonType, slot, 0);
}

// Makes the simulated mouse answer every write with this command code with an error reply, so each
// step's reaction to a refused write can be checked.
void Refuse (SimMouse& mouse, uint8_t code)
{
    mouse.SetHandler (kWrite, code,
                      [] (SimMouse& m, const uint8_t* c, SimState&, qzmou::sim::SimReplies& out)
                      { out.push_back (m.Error (c, 5)); });
}

class AssignmentRulesTest : public MousePagesTest
{
protected:
    void SetUp() override
    {
        MousePagesTest::SetUp();
        log.Attach (prompter);
    }

    juce::Component owner;
    zov::Prompter prompter{owner};
    PromptLog log;
    // Declared after prompter so the reference it takes points to a member that is already
    // constructed.
    ButtonAssignmentRules rules{prompter};

    // The rules' results: the log answers every question inside it, and the mouse's part comes
    // back through the message loop.
    static bool Result (const std::function<void (ButtonAssignmentRules::Done)>& operation)
    {
        // The result lives in a shared_ptr so a Done arriving after this function returned still
        // writes into live storage; the expectation inside flags a second call.
        auto result = std::make_shared<std::optional<bool>>();
        operation (
            [result] (bool ok)
            {
                EXPECT_FALSE (result->has_value()) << "one result only";
                *result = ok;
            });
        // Pumps messages in 10 ms slices at most 1000 times, so a missing Done fails after about
        // ten seconds instead of hanging; value_or(false) then counts it as a refusal.
        for (int i = 0; i < 1000 && !result->has_value(); ++i)
            qztest::DispatchMessagesFor (10);
        EXPECT_TRUE (result->has_value()) << "a result";
        return result->value_or (false);
    }
    bool AssignResult (int button, const MacroSet& record)
    {
        return Result ([&] (ButtonAssignmentRules::Done done) { rules.AssignMacroToButton (button, record, done); });
    }
    bool RestoreResult (int button)
    {
        return Result ([&] (ButtonAssignmentRules::Done done) { rules.RestoreButtonDefault (button, done); });
    }
    bool SaveResult (int button)
    {
        return Result ([&] (ButtonAssignmentRules::Done done) { rules.SaveButtonMacroToLocal (button, done); });
    }
};

// Exact texts compared with log.texts; the two starting with a question mark are the confirmations
// that cases answer through log.answers.
const char* const kLeftOnly = "You cannot change the Left button if no other replacement.";
const char* const kRightOnly = "You cannot change the Right button if no other replacement.";
const char* const kNoOtherLeft = "If there is no other alternative left-clicking method, this macro cannot be deleted.";
const char* const kNoOtherRight =
    "If there is no other alternative right-clicking method, this macro cannot be deleted.";
const char* const kReplace = "? The macro assigned to this key will be replaced. Do you want to continue?";
const char* const kErase = "? The macro assigned to this key will be erased. Do you want to continue?";
const char* const kUnanswered =
    "The mouse did not answer. The picture shows what the mouse holds once it answers again.";
const char* const kEmpty = "Empty macro content is not supported.";
const char* const kDuplicate = "Duplicate macro name, please rename it.";
} // namespace

// Which drops and restores the rules refuse, and what the user is told or asked, in order.
TEST_F (AssignmentRulesTest, GuardTable)
{
    enum Op
    {
        Assign,
        Restore
    };
    // keyA is the base record; the variants differ only in having no events or a macro type of 0
    // or 9, and each must be refused with kEmpty.
    const auto keyA = Keystroke ("A", {0x41});
    auto noEvents = keyA;
    noEvents.Macro.clear();
    MacroSet typeless = keyA;
    typeless.MacroType = 0;
    MacroSet unknownType = keyA;
    unknownType.MacroType = 9;
    // answers queues replies to questions in order; with none queued a question counts as
    // accepted, as 'assigned Forward, replaced' shows with kReplace and a true result.
    struct Case
    {
        const char* what;
        std::function<void (SimState&)> setup;
        bool readsFail;
        Op op;
        int button;
        MacroSet record;
        std::vector<bool> answers;
        std::vector<std::string> texts;
        bool result;
    };
    // Left and Right keep their click unless another button gives it: with Forward clicking left,
    // Left may take a macro, but when Backward holds the only left click, changing or restoring it
    // is refused. In 'assigned Left' the replace question comes before the Left check. With
    // failing reads the Left rule still applies, and a restore asks first, then reports
    // kUnanswered.
    const std::vector<Case> cases = {
        {"macro onto the factory Left button", nullptr, false, Assign, 1, keyA, {}, {kLeftOnly}, false},
        {"left click onto the Left button", nullptr, false, Assign, 1, Predefined (0), {}, {}, true},
        {"macro onto the factory Right button", nullptr, false, Assign, 2, keyA, {}, {kRightOnly}, false},
        {"right click onto the Right button", nullptr, false, Assign, 2, Predefined (1), {}, {}, true},
        {"macro onto Left while Forward clicks left",
         [] (SimState& s) { ClickOn (s, 5, 1); },
         false,
         Assign,
         1,
         keyA,
         {},
         {},
         true},
        {"Backward holds the only left click",
         [] (SimState& s) { RunsNamedMacro (s, 1, u"L"), ClickOn (s, 4, 1); },
         false,
         Assign,
         4,
         keyA,
         {},
         {kNoOtherLeft},
         false},
        {"restoring the only left click",
         [] (SimState& s) { RunsNamedMacro (s, 1, u"L"), ClickOn (s, 4, 1); },
         false,
         Restore,
         4,
         {},
         {},
         {kNoOtherLeft},
         false},
        {"Middle holds the only right click",
         [] (SimState& s) { RunsNamedMacro (s, 2, u"R"), ClickOn (s, 3, 2); },
         false,
         Assign,
         3,
         keyA,
         {},
         {kNoOtherRight},
         false},
        {"Backward clicks left, Left on its factory function",
         [] (SimState& s) { ClickOn (s, 4, 1); },
         false,
         Restore,
         4,
         {},
         {},
         {kErase},
         true},
        {"restore cancelled",
         [] (SimState& s) { RunsNamedMacro (s, 5, u"F"); },
         false,
         Restore,
         5,
         {},
         {false},
         {kErase},
         false},
        {"assigned Left: asked before the Left button check",
         [] (SimState& s) { RunsNamedMacro (s, 1, u"L"); },
         false,
         Assign,
         1,
         Predefined (5),
         {},
         {kReplace, kLeftOnly},
         false},
        {"assigned Forward, replaced",
         [] (SimState& s) { RunsNamedMacro (s, 5, u"F"); },
         false,
         Assign,
         5,
         keyA,
         {},
         {kReplace},
         true},
        {"assigned Forward, cancelled",
         [] (SimState& s) { RunsNamedMacro (s, 5, u"F"); },
         false,
         Assign,
         5,
         keyA,
         {false},
         {kReplace},
         false},
        {"keystroke without events", nullptr, false, Assign, 5, noEvents, {}, {kEmpty}, false},
        {"no predefined function", nullptr, false, Assign, 5, Predefined (31), {}, {kEmpty}, false},
        {"predefined id past the table", nullptr, false, Assign, 5, Predefined (40), {}, {kEmpty}, false},
        {"type 0", nullptr, false, Assign, 5, typeless, {}, {kEmpty}, false},
        {"type 9", nullptr, false, Assign, 5, unknownType, {}, {kEmpty}, false},
        {"another macro of that name on Forward",
         [] (SimState& s) { RunsNamedMacro (s, 5, u"A"); },
         false,
         Assign,
         4,
         Keystroke ("A", {0x42}),
         {},
         {kDuplicate},
         false},
        {"the same macro of that name on Forward",
         [] (SimState& s) { RunsNamedMacro (s, 5, u"A"); },
         false,
         Assign,
         4,
         keyA,
         {},
         {},
         true},
        {"reads fail: macro onto Left", nullptr, true, Assign, 1, keyA, {}, {kLeftOnly}, false},
        {"reads fail: restore Forward", nullptr, true, Restore, 5, {}, {}, {kErase, kUnanswered}, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto mouse = Connect (SimKind::Cable, c.setup);
        log.texts.clear();
        log.answers.assign (c.answers.begin(), c.answers.end());
        // The reads-fail cases make every attempt fail after connecting, so the rules decide
        // without the mouse's answers.
        if (c.readsFail)
            FailEveryAttempt (mouse);

        const bool result = c.op == Assign ? AssignResult (c.button, c.record) : RestoreResult (c.button);
        onSleep = nullptr;
        EXPECT_EQ (result, c.result);
        EXPECT_EQ (log.texts, c.texts);
        // A refusal for a rule reason must send neither the button write nor the store command;
        // the reads-fail cases are left out of this check.
        if (!c.result && !c.readsFail)
        {
            EXPECT_EQ (CountCommands (*mouse, kWrite, 0x1A), 0) << "no button written";
            EXPECT_EQ (CountCommands (*mouse, kWrite, 0x60), 0) << "nothing stored";
        }
        // Next case on a fresh mouse and cache.
        TearDown();
        SetUp();
    }
}

// What reaches the mouse for each kind of record: button bytes (function, key, option, value,
// extra), the name in the button's slot, and the store command (buttons, data slot, name slot).
TEST_F (AssignmentRulesTest, ByteSequenceTable)
{
    auto ctrlA = Keystroke ("CtrlA", {0xA2, 0x41}, 3);
    struct Case
    {
        const char* what;
        int button;
        MacroSet record;
        std::vector<int> buttonBytes;
        std::string slotName;
        std::vector<int> store; // buttons flag, macro-data slot, name slot
    };
    // For example, 'Copy on Backward' expects button bytes 4,0,0,0,0, the slot name <{25}> built
    // from the predefined id, and a store with buttons flag 1 and data and name slots both 4;
    // keystrokes keep their own name in the slot.
    const std::vector<Case> cases = {
        {"DPI increase on Forward", 5, Predefined (5), {0x42, 0, 0, 6, 0}, "<{5}>", {1, 0, 5}},
        {"Backward on Middle", 3, Predefined (2), {0x40, 0, 0, 4, 0}, "<{2}>", {1, 0, 2}},
        {"double click on Middle", 3, Predefined (4), {2, 2, 0, 0, 0}, "<{4}>", {1, 2, 2}},
        {"Copy on Backward", 4, Predefined (25), {4, 0, 0, 0, 0}, "<{25}>", {1, 4, 4}},
        {"Mute on DPI Up", 6, Predefined (15), {6, 0, 0, 0, 0}, "<{15}>", {1, 6, 6}},
        {"keystroke repeated twice on DPI Down", 7, ctrlA, {7, 3, 0, 0, 0}, "CtrlA", {1, 7, 7}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto mouse = Connect();
        log.texts.clear();
        ASSERT_TRUE (AssignResult (c.button, c.record));
        const auto s = mouse->State();
        EXPECT_EQ (ButtonBytes (s, c.button), c.buttonBytes);
        EXPECT_EQ (SlotName (s, zov::sarvik::ToMacroIndex (c.button)), c.slotName);
        ASSERT_EQ (s.lastStore.size(), 7u);
        EXPECT_EQ ((std::vector<int>{s.lastStore[4], s.lastStore[5], s.lastStore[6]}), c.store);
        EXPECT_EQ (s.lastStore[2] + s.lastStore[3], 0) << "neither profile nor lighting stored";
        EXPECT_EQ (MouseDataCache::GetInstance()->GetMacroNames().count (c.button), 1u) << "cache reloaded";
        EXPECT_TRUE (log.texts.empty());

        // And back to the factory function.
        ASSERT_TRUE (RestoreResult (c.button));
        // Restoring writes 0xFF as the function byte with the rest zeroed, stores with only the
        // buttons flag set, and drops the button's cached macro name.
        const auto restored = mouse->State();
        EXPECT_EQ (ButtonBytes (restored, c.button), (std::vector<int>{0xFF, 0, 0, 0, 0}));
        EXPECT_EQ ((std::vector<int>{restored.lastStore[4], restored.lastStore[5], restored.lastStore[6]}),
                   (std::vector<int>{1, 0, 0}));
        EXPECT_EQ (MouseDataCache::GetInstance()->GetMacroNames().count (c.button), 0u);
        TearDown();
        SetUp();
    }
}

// Each write refused in turn: what the drop or restore reports, what the cache keeps, what is logged.
TEST_F (AssignmentRulesTest, RefusedWrites)
{
    // refused lists write codes the mouse rejects; cached says whether button 5's macro name stays
    // cached; logged is a substring expected in the log, or nullptr when no line is checked.
    struct Case
    {
        const char* what;
        std::vector<uint8_t> refused;
        bool restore;
        bool result;
        bool cached;
        const char* logged;
    };
    // Refused macro data or button function makes a drop fail; a refused name or store still
    // reports success with nothing cached. On restore, a refused button write fails and keeps the
    // entry, while a refused store succeeds and clears it.
    const std::vector<Case> cases = {
        {"macro data", {0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26}, false, false, false, nullptr},
        {"macro name", {0x1D, 0x1F}, false, true, false, nullptr},
        {"button function", {0x1A}, false, false, false, nullptr},
        {"store",
         {0x60},
         false,
         true,
         false,
         "Store macro info and button info to external memory fail when macro dropped, device path = /dev/hidraw1, "
         "pid = "},
        {"restore: button function", {0x1A}, true, false, true, nullptr},
        {"restore: store",
         {0x60},
         true,
         true,
         false,
         "Store button info to external memory fail when delete assigned button, device path = /dev/hidraw1"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Only restore cases start with Forward already running macro F; assign cases pass an
        // empty setup.
        auto mouse = Connect (SimKind::Cable, c.restore ? [] (SimState& s) { RunsNamedMacro (s, 5, u"F"); }
                                                        : std::function<void (SimState&)>());
        for (auto code : c.refused)
            Refuse (*mouse, code);
        LogCapture logCapture;
        const bool result = c.restore ? RestoreResult (5) : AssignResult (5, Keystroke ("K", {0x4B}));
        EXPECT_EQ (result, c.result);
        EXPECT_EQ (MouseDataCache::GetInstance()->GetMacroNames().count (5), c.cached ? 1u : 0u);
        if (c.logged != nullptr)
        {
            EXPECT_TRUE (logCapture.Contains (c.logged)) << logCapture.All();
            if (!c.restore)
            {
                EXPECT_TRUE (logCapture.Contains (", connection type = 0, macro type = 1, macro number = 5"))
                    << logCapture.All();
            }
        }
        TearDown();
        SetUp();
    }
}

TEST_F (AssignmentRulesTest, SavingAButtonMacroIntoTheLibrary)
{
    std::vector<juce::String> saved, replaced;
    auto& hub = zov::SignalHub::GetInstance();
    // Listeners on text channels 10 and 11 collect the names reported when a macro is saved as new
    // or replaces one, as the checks below show.
    const auto k10 = hub.AddTextListener (10, [&] (const juce::String& n) { saved.push_back (n); });
    const auto k11 = hub.AddTextListener (11, [&] (const juce::String& n) { replaced.push_back (n); });

    // Builds n keystroke macros numbered 1 to n; the one numbered numberOfNamed takes the given
    // name and the rest are M1, M2 and so on, so 0 names none.
    auto library = [] (int n, const juce::String& name, int numberOfNamed)
    {
        std::vector<MacroSet> macros;
        for (int i = 1; i <= n; ++i)
        {
            auto m = Keystroke (i == numberOfNamed ? name : "M" + juce::String (i), {0x41});
            m.MacroNumber = (uint8_t) i;
            macros.push_back (m);
        }
        return macros;
    };

    // Full library: refused before the name is even looked at.
    Connect (SimKind::Cable, [] (SimState& s) { RunsNamedMacro (s, 5, u"F"); });
    SetLibrary (library (15, "F", 3));
    EXPECT_FALSE (SaveResult (5));
    EXPECT_EQ (log.texts, (std::vector<std::string>{"Reach maximum macro number, please delete a macro."}));

    // A new name is appended as n + 1.
    log.texts.clear();
    // Three macros M1 to M3 and none named F, so the button's macro F goes in as number 4 at index
    // 3.
    SetLibrary (library (3, "", 0));
    ASSERT_TRUE (SaveResult (5));
    auto macros = LibraryMacros();
    ASSERT_EQ (macros.size(), 4u);
    EXPECT_EQ (macros[3].Name, "F");
    EXPECT_EQ (macros[3].MacroNumber, 4);
    EXPECT_EQ (saved, (std::vector<juce::String>{"F"}));

    // A known name is replaced in place, keeping its number, after OK; Cancel changes nothing.
    SetLibrary (library (3, "F", 2));
    // F is macro 2 here; the file text is kept to show that answering Cancel to the duplicate
    // question writes nothing.
    const auto before = mouseJson.loadFileAsString();
    log.answers = {false};
    EXPECT_FALSE (SaveResult (5));
    EXPECT_EQ (mouseJson.loadFileAsString(), before);
    // No answer is queued this time, so the question is accepted: F keeps number 2 and takes the
    // events cached for button 5.
    ASSERT_TRUE (SaveResult (5));
    macros = LibraryMacros();
    ASSERT_EQ (macros.size(), 3u);
    EXPECT_EQ (macros[1].Name, "F");
    EXPECT_EQ (macros[1].MacroNumber, 2);
    EXPECT_EQ (macros[1].Macro, MouseDataCache::GetInstance()->GetMacro (5)->macro.Macro);
    EXPECT_EQ (replaced, (std::vector<juce::String>{"F"}));
    EXPECT_EQ (log.texts.back(), "? Duplicate macro name, replace it?");

    // Nothing cached for the button: nothing to save, nothing said.
    log.texts.clear();
    EXPECT_FALSE (SaveResult (4));
    EXPECT_TRUE (log.texts.empty());

    // The hub is one shared instance, so removing these listeners keeps later tests from calling
    // into this test's vectors.
    hub.RemoveListener (k10);
    hub.RemoveListener (k11);
}
