// The two macro recorders on the fake key source: what a key sequence records, what the hook
// consumes, and what happens when the capture cannot start.
#include "LogCapture.h"
#include "MessagePump.h"
#include "UiDriver.h"
#include <Macro/MacroEditComponent_Mouse.h>
#include <Macro/NewMacroKeystroke_Mouse.h>
#include <Macro/NewMacroMultipleKeys_Mouse.h>

#include <Common/Interface/KeyCodes.h>
#include <Common/Mouse/MouseMacroCommon.h>
#include <Common/Platform/KeyboardHook.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

using namespace zov;
using sarvik::MacroEvent;
using zov::platform::FakeKeySource;
using zov::platform::KeyHookChain;
using zov::platform::RawKeyEvent;

namespace
{
// D marks a delay event whose Data is the wait in clock units; Down and Up carry a virtual key in
// Data.
constexpr uint8_t D = 0, Down = 1, Up = 2;

struct FakeCapture : ::testing::Test
{
    void SetUp() override
    {
        source = std::make_shared<FakeKeySource>();
        KeyHookChain::Get().SetSource (source);
    }
    // Only the source is detached; links are left for the recorders under test to remove
    // themselves.
    void TearDown() override { KeyHookChain::Get().SetSource (nullptr); }

    // Returns whether the hook chain consumed the event, which tells whether a recorder was
    // capturing at that moment.
    bool Press (int vk, bool down)
    {
        RawKeyEvent e;
        e.vkCode = vk;
        e.isKeyDown = down;
        return source->Inject (e);
    }
    // A press and its release, with both consumed results ignored.
    void Tap (int vk)
    {
        Press (vk, true);
        Press (vk, false);
    }

    std::shared_ptr<FakeKeySource> source;
};

std::vector<juce::String> Rows (KeystrokeListBoxComponent_Mouse& list)
{
    std::vector<juce::String> rows;
    auto& box = list.GetListBox();
    for (int i = 0; i < box.getModel()->getNumRows(); ++i)
    {
        // Passing nullptr asks the model to build a new row component, which the unique_ptr then
        // owns and deletes after its text is read.
        std::unique_ptr<juce::Component> row (box.getModel()->refreshComponentForRow (i, false, nullptr));
        // The cast assumes every row the model builds is a KeystrokeListBoxItem_Mouse.
        rows.push_back (static_cast<KeystrokeListBoxItem_Mouse*> (row.get())->GetText());
    }
    return rows;
}
} // namespace

TEST_F (FakeCapture, KeystrokeCombinations)
{
    struct Step
    {
        int vk;
        bool down;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> keys;
        std::vector<uint32_t> downs;
        std::vector<juce::String> rows;
    };
    // downs lists the Down events' keys in recorded order, rows the list text. A held key repeats
    // once, a released key pressed again drops out, a new non-modifier replaces the old one,
    // pressing the left Ctrl again after both Ctrls keeps only the right, blocked keys add
    // nothing, and a stray release is ignored.
    const Case cases[] = {
        {"ctrl shift a", {{0xA2, true}, {0xA0, true}, {0x41, true}}, {0xA2, 0xA0, 0x41}, {"CTRL", "SHIFT", "A"}},
        {"held key once", {{0x41, true}, {0x41, true}, {0x41, true}}, {0x41}, {"A"}},
        {"pressed again leaves", {{0x41, true}, {0x41, false}, {0x41, true}}, {}, {}},
        {"b replaces a", {{0x41, true}, {0x42, true}}, {0x42}, {"B"}},
        {"both ctrls toggle the row", {{0xA2, true}, {0xA3, true}}, {0xA2, 0xA3}, {}},
        {"one ctrl again", {{0xA2, true}, {0xA3, true}, {0xA2, false}, {0xA2, true}}, {0xA3}, {"CTRL"}},
        {"blocked keys", {{0x09, true}, {0x14, true}, {0x5B, true}, {0x2C, true}, {0xAD, true}}, {}, {}},
        {"release without press", {{0x41, false}, {0x42, true}}, {0x42}, {"B"}},
    };
    for (const auto& c : cases)
    {
        NewMacroKeystroke_Mouse recorder ({});
        recorder.ToggleRecording();
        ASSERT_TRUE (recorder.IsRecording()) << c.name;
        for (const auto& k : c.keys)
            EXPECT_TRUE (Press (k.vk, k.down)) << c.name; // consumed while recording
        std::vector<uint32_t> downs;
        for (const auto& e : recorder.GetMacroEvents())
            if (e.Type == Down)
                downs.push_back (e.Data);
        EXPECT_EQ (downs, c.downs) << c.name;
        EXPECT_EQ (Rows (recorder.GetKeystrokeList()), c.rows) << c.name;
        // Stopping resets the button text and unlinks the hook, so the A pressed next passes
        // through.
        recorder.ToggleRecording();
        EXPECT_EQ (recorder.GetRecordButton().GetText(), "Record") << c.name;
        EXPECT_FALSE (Press (0x41, true)) << c.name; // no longer consumed
    }
}

TEST_F (FakeCapture, KeystrokeEventsAndTheRoundTripThroughTheMouse)
{
    NewMacroKeystroke_Mouse recorder ({});
    recorder.ToggleRecording();
    Press (0xA2, true);
    Press (0xA0, true);
    Press (0x41, true);
    recorder.ToggleRecording();
    // Downs appear in press order, followed by Ups in the reverse order, so the last key pressed
    // is released first.
    const std::vector<MacroEvent> expected = {{Down, 0xA2}, {Down, 0xA0}, {Down, 0x41},
                                              {Up, 0x41},   {Up, 0xA0},   {Up, 0xA2}};
    EXPECT_EQ (recorder.GetMacroEvents(), expected);

    // Read back from a button, the combination carries releases and zero delays; reopened
    // unchanged it must give the same events, or the button looks unsaved.
    const auto readBack = sarvik::KeyDataToMacroEvents (sarvik::MacroEventsToKeyData (expected), true);
    // Building from events must rebuild both the event list and the list rows.
    NewMacroKeystroke_Mouse reopened (readBack);
    EXPECT_EQ (reopened.GetMacroEvents(), expected);
    EXPECT_EQ (Rows (reopened.GetKeystrokeList()), (std::vector<juce::String>{"CTRL", "SHIFT", "A"}));
}

TEST_F (FakeCapture, HidingTheKeystrokeRecorderStopsIt)
{
    NewMacroKeystroke_Mouse recorder ({});
    recorder.setVisible (true);
    recorder.ToggleRecording();
    // Becoming hidden stops the recording and unlinks it, with no explicit ToggleRecording.
    recorder.setVisible (false);
    EXPECT_FALSE (recorder.IsRecording());
    EXPECT_FALSE (KeyHookChain::Get().IsCapturing());
}

TEST_F (FakeCapture, RefusedCaptureStaysIdleAndKeepsTheRecording)
{
    qztest::LogCapture log;
    const std::vector<MacroEvent> stored = {{Down, 0x41}};
    NewMacroKeystroke_Mouse keystroke (stored);
    NewMacroMultipleKeys_Mouse sequence ({{Down, 0x42}, {Up, 0x42}});
    source->refuseStart = true;
    source->refuseReason = "another program holds the keyboard";
    keystroke.ToggleRecording();
    sequence.ToggleRecording();
    EXPECT_FALSE (keystroke.IsRecording());
    EXPECT_FALSE (sequence.IsRecording());
    EXPECT_EQ (keystroke.GetRecordButton().GetText(), "Record");
    EXPECT_EQ (sequence.GetRecordButton().GetText(), "Record");
    // The stored single Down comes back with its matching Up, showing GetMacroEvents adds releases
    // for the held keys.
    EXPECT_EQ (keystroke.GetMacroEvents(), (std::vector<MacroEvent>{{Down, 0x41}, {Up, 0x41}}));
    EXPECT_EQ (sequence.GetEvents().size(), 2u);
    // The refusal reason is logged once per recorder, hence two matches.
    EXPECT_EQ (log.Count ("another program holds the keyboard"), 2);
    EXPECT_FALSE (KeyHookChain::Get().IsCapturing());
}

TEST_F (FakeCapture, NoLogLineNamesAKey)
{
    qztest::LogCapture log;
    // Trace level makes every log call write, so any key name would appear in the captured text.
    zov::GetLogger().set_level (spdlog::level::trace);
    NewMacroMultipleKeys_Mouse recorder ({});
    recorder.ToggleRecording();
    for (int vk : {0x51, 0x5A, 0x4A})
        Tap (vk);
    recorder.ToggleRecording();
    for (const char* name : {"Q", "Z", "J", "0x51", "81"})
        EXPECT_FALSE (log.All().find (std::string ("| ") + name) != std::string::npos) << log.All();
    EXPECT_TRUE (log.Contains ("Key sequence recording started"));
}

TEST_F (FakeCapture, SequenceTimingOnAFakeClock)
{
    struct Step
    {
        int64_t at;
        int vk;
        bool down;
    };
    struct Case
    {
        const char* name;
        int fixed; // 0: measured
        std::vector<Step> steps;
        std::vector<MacroEvent> events;
    };
    const Case cases[] = {
        {"from the release",
         0,
         {{0, 0x41, true}, {80, 0x41, false}, {300, 0x42, true}, {350, 0x42, false}},
         {{Down, 0x41}, {Up, 0x41}, {D, 220}, {Down, 0x42}, {Up, 0x42}}},
        {"fixed delay",
         100,
         {{0, 0x41, true}, {80, 0x41, false}, {300, 0x42, true}},
         {{Down, 0x41}, {Up, 0x41}, {D, 100}, {Down, 0x42}, {Up, 0x42}}},
        {"b while a held",
         0,
         {{0, 0x41, true}, {150, 0x42, true}},
         {{Down, 0x41}, {Up, 0x41}, {D, 150}, {Down, 0x42}, {Up, 0x42}}},
        {"blocked release restarts",
         0,
         {{0, 0x41, true}, {50, 0x41, false}, {200, 0x09, true}, {260, 0x09, false}, {300, 0x42, true}},
         {{Down, 0x41}, {Up, 0x41}, {D, 40}, {Down, 0x42}, {Up, 0x42}}},
        {"long pause clamps",
         0,
         {{0, 0x41, true}, {10, 0x41, false}, {70010, 0x42, true}},
         {{Down, 0x41}, {Up, 0x41}, {D, 60000}, {Down, 0x42}, {Up, 0x42}}},
        {"held key once",
         0,
         {{0, 0x41, true}, {30, 0x41, true}, {60, 0x41, true}, {90, 0x41, false}},
         {{Down, 0x41}, {Up, 0x41}}},
    };
    for (const auto& c : cases)
    {
        // The clock lambda reads `now`, and each step sets now to 1000 + at, so every delay is a
        // difference of at values.
        int64_t now = 1000;
        NewMacroMultipleKeys_Mouse recorder ({});
        // The injected clock replaces the recorder's own time source.
        recorder.clock = [&now] { return now; };
        recorder.SetFixedDelayEnabled (c.fixed != 0);
        // With fixed delays off the value passed here is 0, so the measured gap is used instead.
        recorder.SetFixedDelay (static_cast<uint16_t> (c.fixed));
        recorder.ToggleRecording();
        for (const auto& s : c.steps)
        {
            now = 1000 + s.at;
            EXPECT_TRUE (Press (s.vk, s.down)) << c.name;
        }
        recorder.ToggleRecording();
        // Traces: "from the release" gives 300 - 80 = 220; "fixed delay" gives 100 and adds B's Up
        // at stop though B was never released; "b while a held" gives 150 from A's press; "blocked
        // release restarts" gives 300 - 260 = 40, since the blocked key's release restarts the
        // gap; "long pause clamps" turns 70000 into 60000.
        EXPECT_EQ (recorder.GetEvents(), c.events) << c.name;
    }
}

TEST_F (FakeCapture, SequenceRowsAndRowDelays)
{
    int64_t now = 0;
    NewMacroMultipleKeys_Mouse recorder ({});
    recorder.clock = [&now] { return now; };
    recorder.ToggleRecording();
    for (int vk : {0x41, 0x42, 0x43, 0x44})
    {
        // Each tap is 100 clock units after the last, so every row but the first shows 100.
        now += 100;
        Tap (vk);
    }
    recorder.ToggleRecording();
    const auto& rows = recorder.GetList().GetItems();
    ASSERT_EQ (rows.size(), 4u);
    EXPECT_EQ (rows[0].delay, 0);
    EXPECT_EQ (rows[3].delay, 100);

    recorder.SetRowDelay (3, 777); // the delay before the fourth key
    // Row 0 has no delay event before it, so this changes nothing, leaving 100, 100, 777.
    recorder.SetRowDelay (0, 555); // nothing precedes the first key
    std::vector<uint32_t> delays;
    for (const auto& e : recorder.GetEvents())
        if (e.Type == D)
            delays.push_back (e.Data);
    EXPECT_EQ (delays, (std::vector<uint32_t>{100, 100, 777}));

    // A loaded sequence whose second key has no delay of its own shows the one before.
    NewMacroMultipleKeys_Mouse loaded ({{Down, 0x41}, {Up, 0x41}, {D, 300}, {Down, 0x42}, {Down, 0x43}});
    const auto& loadedRows = loaded.GetList().GetItems();
    // Rows follow Down events (A, B, C); C has no delay before it, so it shows the nearest earlier
    // one, 300.
    ASSERT_EQ (loadedRows.size(), 3u);
    EXPECT_EQ (loadedRows[2].delay, 300);
}

TEST_F (FakeCapture, SequenceStopsAtTheLimitWithOneMessage)
{
    NewMacroMultipleKeys_Mouse recorder ({});
    int messages = 0;
    bool capturingDuringMessage = true;
    recorder.prompter.Acknowledge =
        [&] (const juce::String& title, const juce::String& text, std::function<void()> closed)
    {
        ++messages;
        capturingDuringMessage = KeyHookChain::Get().IsCapturing();
        EXPECT_EQ (title, "Mouse Macro");
        EXPECT_EQ (text, "The recorded events reach the limit.");
        closed();
    };
    recorder.ToggleRecording();
    for (int i = 0; i < 200; ++i) // a burst, far past the limit
        Tap (0x41 + (i % 26));
    EXPECT_EQ (messages, 1);
    // The capture is released before the box is shown, so the keyboard reaches the box.
    EXPECT_FALSE (capturingDuringMessage);
    EXPECT_FALSE (recorder.IsRecording());
    EXPECT_EQ (recorder.GetEvents().size(), 134u); // 45 presses: 90 key events, 44 delays
    EXPECT_EQ (recorder.GetRecordButton().GetText(), "Record");
}

TEST_F (FakeCapture, NewestRecorderConsumesAndDestroyReleasesTheCapture)
{
    // The page keeps the sequence recorder installed while it is hidden; the keystroke
    // recorder then hooks in front of it.
    auto sequence = std::make_unique<NewMacroMultipleKeys_Mouse> (std::vector<MacroEvent>{});
    auto keystroke = std::make_unique<NewMacroKeystroke_Mouse> (std::vector<MacroEvent>{});
    sequence->ToggleRecording();
    keystroke->ToggleRecording();
    // The keystroke recorder linked last, so its hook is walked first and consumes A; the sequence
    // recorder never sees it. The keystroke recorder then holds A's Down and the Up it adds.
    Press (0x41, true);
    EXPECT_EQ (keystroke->GetMacroEvents().size(), 2u);
    EXPECT_TRUE (sequence->GetEvents().empty());

    keystroke.reset();
    // Destroying the keystroke recorder removes only its own link; the sequence recorder's link
    // keeps the capture running and now receives B.
    EXPECT_TRUE (KeyHookChain::Get().IsCapturing());
    Press (0x42, true);
    EXPECT_EQ (sequence->GetEvents().size(), 2u);

    // Destroying a recording recorder stops the capture before its hook object goes.
    bool instanceSetAtStop = false;
    source->onStop = [&] { instanceSetAtStop = NewMacroMultipleKeys_Mouse::Hook::instance != nullptr; };
    sequence.reset();
    EXPECT_TRUE (instanceSetAtStop);
    EXPECT_FALSE (KeyHookChain::Get().IsCapturing());
    // After destruction the shared Hook::instance is cleared as well.
    EXPECT_EQ (NewMacroMultipleKeys_Mouse::Hook::instance, nullptr);
}

TEST_F (FakeCapture, HookWalksListenersLastToFirstAndSurvivesRemoval)
{
    // Counts calls to OnKeyEvent and runs an optional action from inside the callback.
    struct Recording : KeyboardKeyHook<FakeCapture>::Listener
    {
        std::function<void()> action;
        int calls = 0;
        void OnKeyEvent (int, int, bool, bool, int, int) override
        {
            ++calls;
            if (action)
                action();
        }
    };
    using Hook = KeyboardKeyHook<FakeCapture>;
    auto hook = std::make_unique<Hook>();
    Recording first, second, third;
    hook->AddListener (&first);
    hook->AddListener (&second);
    // A listener added twice is called once per event, as second.calls shows.
    hook->AddListener (&second); // once only
    hook->AddListener (&third);
    // Called first as the last added, third removes itself and second mid-walk, so only first is
    // called after it.
    third.action = [&]
    {
        hook->RemoveListener (&third);
        hook->RemoveListener (&second);
    };
    ASSERT_TRUE (hook->Install());
    EXPECT_TRUE (Press (0x41, true));
    EXPECT_EQ (third.calls, 1);
    // Second was removed during the walk before its turn came, so it never runs.
    EXPECT_EQ (second.calls, 0);
    EXPECT_EQ (first.calls, 1);
    EXPECT_TRUE (source->InjectNull()); // consumed, nobody called
    EXPECT_EQ (first.calls, 1);
    hook->RemoveListener (&third); // absent: nothing happens
    hook->Uninstall();
    // After Uninstall the hook is no longer linked and the key passes through.
    EXPECT_FALSE (Press (0x41, true));
    Hook::Destroy (hook);
    // Destroy leaves the shared Hook::instance cleared.
    EXPECT_EQ (Hook::instance, nullptr);
}

// Keys the mouse cannot play are refused as they are pressed, by both recorders: one box naming
// the key, the keyboard free while it is open (the keys that answer it reach it, not the
// recording), the recording going on without it once it is answered.
TEST_F (FakeCapture, KeysTheMouseCannotPlayAreRefusedByName)
{
    std::vector<juce::String> told;
    std::function<void()> answer;
    // Each box is logged as "title: text", must find the capture already released, and keeps its
    // close callback until answerBox runs it.
    const auto tell = [&] (const juce::String& title, const juce::String& text, std::function<void()> closed)
    {
        told.push_back (title + ": " + text);
        EXPECT_FALSE (KeyHookChain::Get().IsCapturing()) << "the keyboard is free before the box opens";
        answer = std::move (closed);
    };
    const auto answerBox = [&]
    {
        ASSERT_TRUE (answer != nullptr);
        // std::exchange empties `answer` before calling it, so answering twice without a new box
        // fails the ASSERT.
        std::exchange (answer, nullptr)();
    };
    const juce::String refusal = "Mouse Macro: The mouse cannot play the key \"Browser Back\"; it is not recorded.";

    NewMacroKeystroke_Mouse keystroke ({});
    keystroke.prompter.Acknowledge = tell;
    keystroke.ToggleRecording();
    Press (0xA2, true);
    // The unplayable key is swallowed yet opens a box, and the capture is released before the box
    // is shown.
    EXPECT_TRUE (Press (0xA6, true)) << "consumed all the same";
    EXPECT_FALSE (Press (0x0D, true)) << "Return, while the box is open, is the box's";
    Press (0x0D, false);
    answerBox();
    // Answering the box links the recorder's hook again.
    EXPECT_TRUE (KeyHookChain::Get().IsCapturing()) << "taken again once the box is answered";
    Press (0xA6, true); // pressed again after the box: a new press, a new box
    answerBox();
    Press (0x41, true);
    keystroke.ToggleRecording();
    EXPECT_EQ (told, (std::vector<juce::String>{refusal, refusal}));
    EXPECT_EQ (keystroke.GetMacroEvents(),
               (std::vector<MacroEvent>{{Down, 0xA2}, {Down, 0x41}, {Up, 0x41}, {Up, 0xA2}}));
    // The refused key leaves no trace: only Ctrl and A are recorded.
    EXPECT_EQ (Rows (keystroke.GetKeystrokeList()), (std::vector<juce::String>{"CTRL", "A"}));

    // A recording stopped while its box is open stays stopped after it.
    keystroke.ToggleRecording();
    Press (0xA6, false);
    Press (0xA6, true);
    // The recording is switched off while the second box is still open, so answering that box must
    // not restart the capture.
    keystroke.ToggleRecording();
    answerBox();
    EXPECT_FALSE (KeyHookChain::Get().IsCapturing());
    EXPECT_FALSE (keystroke.IsRecording());

    told.clear();
    int64_t now = 0;
    NewMacroMultipleKeys_Mouse sequence ({});
    sequence.clock = [&now] { return now; };
    sequence.prompter.Acknowledge = tell;
    sequence.ToggleRecording();
    Tap (0x41);
    now = 100;
    Tap (0xA6);
    // Keys typed while the box is open are not recorded (and bring no second box).
    EXPECT_FALSE (Press (0xA7, true));
    EXPECT_FALSE (Press (0x0D, true));
    answerBox();
    EXPECT_TRUE (KeyHookChain::Get().IsCapturing());
    now = 250;
    Tap (0x43);
    sequence.ToggleRecording();
    EXPECT_EQ (told, (std::vector<juce::String>{refusal}));
    // The delay is 250 - 100 = 150, counted from the refused key at 100 rather than from A's
    // release at 0.
    EXPECT_EQ (sequence.GetEvents(),
               (std::vector<MacroEvent>{{Down, 0x41}, {Up, 0x41}, {D, 150}, {Down, 0x43}, {Up, 0x43}}));

    // A key without a name is told by its code.
    EXPECT_EQ (UnplayableKeyGuard::DescribeRefusal (0xFF),
               "The mouse cannot play the key \"0xFF\"; it is not recorded.");
}

// Every key the Linux capture delivers has a name, and a keyboard usage the mouse plays, unless
// the recorders drop it (blocked) or refuse it (browser and launch keys have no usage).
TEST (ShippedKeyTable, EveryRowIsNamedAndPlayableOrRefused)
{
    // Keys expected to be neither blocked nor playable; the test fails if the shipped table yields
    // any other such key or misses any of these.
    const std::set<int> refused = {0xA6, 0xA7, 0xA8, 0xAA, 0xAB, 0xAC, 0xB4};
    std::set<int> seenRefused;
    int rows = 0;
    // Walks every evdev code 0 to 255 and skips those VirtualKeyForEvdevCode leaves at 0.
    for (int evdev = 0; evdev < 256; ++evdev)
    {
        const int vk = zov::platform::VirtualKeyForEvdevCode (evdev);
        if (vk == 0)
            continue;
        ++rows;
        EXPECT_FALSE (sarvik::GetKeyDisplayName (vk).isEmpty()) << "evdev " << evdev << " vk " << vk;
        if (sarvik::IsBlockedMacroKey (vk) || sarvik::CanMousePlayKey (vk))
            continue;
        EXPECT_EQ (refused.count (vk), 1u) << "evdev " << evdev << " vk " << vk << " has no usage";
        seenRefused.insert (vk);
    }
    // Requires the table to map more than 100 codes, so an empty or broken table cannot pass by
    // having no rows to check.
    EXPECT_GT (rows, 100);
    EXPECT_EQ (seenRefused, refused);

    // F13 to F24 and the ISO key play as their keyboard usages, and come back as the same keys.
    for (int i = 0; i < 12; ++i)
    {
        // For i = 0: 0x7C maps to usage 104, back to 0x7C, and is shown as "F13".
        EXPECT_EQ (sarvik::VirtualKeyToHidUsage (0x7C + i), 104 + i);
        EXPECT_EQ (sarvik::HidUsageToVirtualKey (104 + i), 0x7C + i);
        EXPECT_EQ (sarvik::GetKeyDisplayName (0x7C + i), "F" + juce::String (13 + i));
    }
    EXPECT_EQ (sarvik::HidUsageToVirtualKey (sarvik::VirtualKeyToHidUsage (0xE2)), 0xE2);
}

// The keyboard is held only while its recorder is on screen: a switch to the System tab or to
// "Single key" releases it; the sequence recorder takes it again when it comes back.
TEST_F (FakeCapture, RecordersReleaseTheKeyboardOffScreen)
{
    // A sequence macro opens on the sequence recorder, so the test can start from the Multiple
    // keys view.
    auto record = sarvik::MacroSet();
    record.MacroType = sarvik::MacroTypeSequence;
    record.Macro = {{Down, 0x41}, {Up, 0x41}};
    MacroEditComponent_Mouse editor ("Edit Macro", record, {});
    editor.setSize (606, 810);
    editor.addToDesktop (0);
    editor.setVisible (true);
    auto& page = editor.GetPage1();
    auto& sequence = page.GetSequenceRecorder();
    auto& keystroke = page.GetKeystrokeRecorder();
    const auto selectTab = [&] (MacroEditComponent_Mouse::Tab tab)
    { editor.GetTabButton (tab).setToggleState (true, juce::sendNotificationSync); };

    ASSERT_TRUE (sequence.isShowing());
    sequence.ToggleRecording();
    ASSERT_TRUE (KeyHookChain::Get().IsCapturing());
    selectTab (MacroEditComponent_Mouse::SystemTab);
    EXPECT_FALSE (page.isVisible());
    EXPECT_FALSE (KeyHookChain::Get().IsCapturing()) << "released on the System tab";
    // Leaving the screen releases only the keyboard; the sequence recording itself continues.
    EXPECT_TRUE (sequence.IsRecording());
    EXPECT_FALSE (Press (0x42, true)) << "other programs get the keys";
    selectTab (MacroEditComponent_Mouse::KeyTab);
    // The recorder takes the capture back by itself when it is shown again.
    EXPECT_TRUE (sequence.IsCapturing()) << "taken again on the Key tab";
    EXPECT_TRUE (Press (0x42, true));
    EXPECT_EQ (sequence.GetEvents().size(), 2u) << "recorded after the return";
    Press (0x42, false);

    // Multiple keys to Single key: the sequence recorder goes off screen.
    page.GetKeySwitch().GetSingleKeyButton().sendSynchronousChangeMessage();
    // The switch reaches the page through the message queue, so messages are pumped until the
    // keystroke recorder shows, with a limit of 5000.
    ASSERT_TRUE (qztest::DispatchMessagesUntil ([&] { return keystroke.isShowing(); }, 5000)) << "no switch";
    EXPECT_FALSE (KeyHookChain::Get().IsCapturing());

    // The keystroke recorder stops for good when it leaves the screen.
    keystroke.ToggleRecording();
    ASSERT_TRUE (KeyHookChain::Get().IsCapturing());
    selectTab (MacroEditComponent_Mouse::CommandTab);
    // Unlike the sequence recorder, the keystroke recorder stops recording when it goes off
    // screen.
    EXPECT_FALSE (keystroke.IsRecording());
    EXPECT_EQ (keystroke.GetRecordButton().GetText(), "Record");
    EXPECT_FALSE (KeyHookChain::Get().IsCapturing());

    // Back on screen with the capture refused: the sequence recorder shows it stopped.
    selectTab (MacroEditComponent_Mouse::KeyTab);
    page.GetKeySwitch().GetMultipleKeysButton().sendSynchronousChangeMessage();
    ASSERT_TRUE (qztest::DispatchMessagesUntil ([&] { return sequence.isShowing(); }, 5000)) << "no switch";
    EXPECT_TRUE (sequence.IsCapturing()) << "still recording from before";
    selectTab (MacroEditComponent_Mouse::SystemTab);
    // The refusal is set while the page is hidden, so the attempt to take the keyboard back on
    // return fails.
    source->refuseStart = true;
    selectTab (MacroEditComponent_Mouse::KeyTab);
    // When the capture is refused on return, the sequence recorder stops recording and resets its
    // button.
    EXPECT_FALSE (sequence.IsRecording());
    EXPECT_EQ (sequence.GetRecordButton().GetText(), "Record");
    EXPECT_FALSE (KeyHookChain::Get().IsCapturing());
}

// Saving ends the recording: a box the save opens (here: no keys) has the keyboard.
TEST_F (FakeCapture, SavingReleasesTheKeyboardBeforeItsBox)
{
    auto record = sarvik::MacroSet();
    record.MacroType = sarvik::MacroTypeKeystroke;
    MacroEditComponent_Mouse editor ("New Macro", record, {});
    editor.setSize (606, 810);
    editor.addToDesktop (0);
    editor.setVisible (true);
    auto& keystroke = editor.GetPage1().GetKeystrokeRecorder();
    ASSERT_TRUE (keystroke.isShowing());
    std::vector<bool> capturingAtTheBox;
    // Records, for each box the editor opens, whether the keyboard was captured at that moment.
    editor.prompter.Message = [&] (const juce::String&, const juce::String&)
    { capturingAtTheBox.push_back (KeyHookChain::Get().IsCapturing()); };
    keystroke.ToggleRecording();
    ASSERT_TRUE (KeyHookChain::Get().IsCapturing());
    // The keystroke macro has no keys, so saving opens a box, after ending the recording.
    editor.SaveMacro();
    EXPECT_EQ (capturingAtTheBox, std::vector<bool>{false}) << "one box, the keyboard free";
    EXPECT_FALSE (keystroke.IsRecording());
    // The hook is gone, so Return goes to the box and not to the recorder.
    EXPECT_FALSE (Press (0x0D, true)) << "Return reaches the box";
}
