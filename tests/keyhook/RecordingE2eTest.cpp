// Recording keys in the real settings program on the virtual mouse: the keystroke and the key
// sequence recorders take XTest keys through the program's keyboard grab, the saved macros go
// onto two buttons of the mouse, and a program killed while recording leaves the keyboard free.
#include "ProgramSession.h"
#include "SuiteFolders.h"
#include "XTestDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// Last: its macros clash with the test framework's names.
#include <X11/Xlib.h>

namespace
{
// The window's units are the design's 1920 x 1080; at 96 DPI a unit is 0.95 screen pixels.
constexpr double kScale = 0.95;

struct Point
{
    int x, y;
};

// Places in the window's units. The macro page sits at (148, 129), its library at (0, 553) of
// it, the mouse picture at (408, 27); the editor is centred on the page, at (703, 199).
constexpr Point kMacroPageButton{961, 838};
constexpr Point kNewMacroButton{330, 730};
constexpr Point kLibraryRow[] = {{326, 800}, {666, 800}};
constexpr Point kSequenceSwitch{900, 369};
constexpr Point kSingleKeySwitch{760, 369};
// The editor's tabs, 105 wide and 72 apart, centred on it.
constexpr Point kKeyTab{829, 302}, kSystemTab{1006, 302};
constexpr Point kRecordButton{840, 959};
constexpr Point kOkButton{1216, 975};
constexpr Point kForwardButton{656, 381};
constexpr Point kMiddleButton{1271, 381};
// The device's button index of each (its type minus one).
constexpr int kForwardIndex = 4, kMiddleIndex = 2;

// The virtual mouse's state file: each button's macro slot ("button <index> <function> <key>
// <r> <r> <r> <slot> <presses>") and each filled slot's events ("macro <slot> <count> <language>
// <events> <name>"), an event as 12 hex digits: type, modifiers, key usage, second key, wait LE16.
struct MouseState
{
    std::map<int, int> buttonSlot;
    std::map<int, std::vector<std::string>> macros;
};

MouseState ReadMouseState (const std::string& text)
{
    MouseState state;
    std::istringstream lines (text);
    for (std::string line; std::getline (lines, line);)
    {
        std::istringstream fields (line);
        std::string key;
        fields >> key;
        if (key == "button")
        {
            int index = 0, skip = 0, slot = 0;
            if (fields >> index >> skip >> skip >> skip >> skip >> skip >> slot)
                state.buttonSlot[index] = slot;
        }
        else if (key == "macro")
        {
            int slot = 0, count = 0, language = 0;
            std::string events;
            if (!(fields >> slot >> count >> language >> events) || count == 0)
                continue;
            for (size_t i = 0; i + 12 <= events.size(); i += 12)
                state.macros[slot].push_back (events.substr (i, 12));
        }
    }
    return state;
}

int WaitOf (const std::string& event)
{
    return std::stoi (event.substr (10, 2) + event.substr (8, 2), nullptr, 16);
}

// What a test client of its own gets when it asks for the keyboard (given back at once).
int GrabKeyboardFrom (const std::string& display)
{
    qztest::TolerateXErrors();
    Display* d = XOpenDisplay (display.c_str());
    if (d == nullptr)
        return -1;
    const int result = XGrabKeyboard (d, DefaultRootWindow (d), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (result == GrabSuccess)
        XUngrabKeyboard (d, CurrentTime);
    XCloseDisplay (d);
    return result;
}

class RecordingE2e : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QZ_REQUIRE_SESSION (session);
        ASSERT_FALSE (server.Display().empty());
        session.SetDisplay (server.Display());
        ASSERT_TRUE (session.StartVirtualMouse());
        ASSERT_TRUE (session.StartLoggedInUser());
        // At the most verbose level, so that a key named anywhere in the log would show.
        const auto shown = session.StartToWindow ("WvGamingUI", {"-v", "9"});
        program = shown.program;
        window = shown.window;
        ASSERT_TRUE (window.has_value()) << session.Log ("WvGamingUI") << session.ErrorOutput ("WvGamingUI");
        ASSERT_TRUE (driver.IsOpen());
        driver.SetWindow (window->id, kScale);
        ASSERT_TRUE (session.WaitForLog ("WvGamingUI", "MainWindow created"));
    }

    void TearDown() override { session.StopAll(); }

    std::vector<std::uint32_t> Pixels() const
    {
        int width = 0, height = 0;
        return qztest::GrabWindowPixels (server.Display(), window->id, width, height);
    }

    // Until two pictures in a row are the same (bounded): the program has painted what it had.
    bool WaitForStillPicture()
    {
        auto last = Pixels();
        return qztest::WaitUntil (
            [&]
            {
                auto now = Pixels();
                const bool same = now == last;
                last = std::move (now);
                return same;
            },
            3000, 80);
    }

    // Waits (bounded) until the picture differs from before, then until it stands still.
    void WaitForChange (const std::vector<std::uint32_t>& before)
    {
        qztest::WaitUntil ([&] { return Pixels() != before; }, 3000, 30);
        WaitForStillPicture();
    }

    // A click that changes the picture, with the pointer's hover effect out of the comparison.
    void Click (Point p)
    {
        driver.Move (p.x, p.y);
        driver.Pause (30);
        WaitForStillPicture();
        const auto before = Pixels();
        driver.Press (1);
        driver.Pause (30);
        driver.Release (1);
        WaitForChange (before);
    }

    // The home page's lighting preview moves all the time: its button is clicked until the
    // macro page, which stands still, shows.
    bool OpenMacroPage()
    {
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            driver.Click (kMacroPageButton.x, kMacroPageButton.y);
            if (WaitForStillPicture())
                return true;
        }
        return false;
    }

    void Shot (const std::string& name) { EXPECT_TRUE (session.Screenshot (*window, qztest::ScreenshotPath (name))); }

    // Presses Record and waits (bounded) until the program holds the keyboard.
    bool StartRecording()
    {
        Click (kRecordButton);
        return qztest::WaitUntil ([&] { return GrabKeyboardFrom (server.Display()) == AlreadyGrabbed; }, 3000, 20);
    }

    // Presses OK and waits (bounded) until the macro is in mouse.json.
    bool SaveAs (const std::string& name)
    {
        Click (kOkButton);
        return qztest::WaitUntil (
            [&] { return session.ReadDataFile ("mouse.json").find ("\"" + name + "\"") != std::string::npos; }, 3000,
            30);
    }

    MouseState State() const { return ReadMouseState (qztest::ReadTextFile (session.Root() + "/virtual-mouse.txt")); }

    // Drags a library row onto a button and waits (bounded) until the mouse holds its macro.
    bool DropOn (Point row, Point button, int buttonIndex)
    {
        driver.Drag (row.x, row.y, button.x, button.y);
        return qztest::WaitUntil (
            [&]
            {
                const auto state = State();
                const auto slot = state.buttonSlot.find (buttonIndex);
                return slot != state.buttonSlot.end() && state.macros.count (slot->second) == 1;
            },
            5000, 50);
    }

    qztest::PrivateXServer server{96};
    qztest::ProgramSession session;
    qztest::ChildProcess* program = nullptr;
    std::optional<qztest::WindowInfo> window;
    qztest::XTestDriver driver{server.Display()};
};
} // namespace

TEST_F (RecordingE2e, RecordedMacrosReachTwoButtonsOfTheMouse)
{
    ASSERT_TRUE (OpenMacroPage());

    // A keystroke (the new macro's first recorder): Ctrl_L + Shift_L + A.
    Click (kNewMacroButton);
    ASSERT_TRUE (StartRecording()) << session.Log ("WvGamingUI");
    auto before = Pixels();
    for (const char* key : {"Control_L", "Shift_L", "a"})
        driver.KeyDown (key);
    for (const char* key : {"a", "Shift_L", "Control_L"})
        driver.KeyUp (key);
    WaitForChange (before);
    Click (kRecordButton);
    EXPECT_EQ (GrabKeyboardFrom (server.Display()), GrabSuccess) << "stopping gives the keyboard back";
    Shot ("keyhook_keystroke_recorder.png");
    ASSERT_TRUE (SaveAs ("Macro 1"));

    // A key sequence: A, 300 ms, B.
    Click (kNewMacroButton);
    Click (kSequenceSwitch);
    ASSERT_TRUE (StartRecording()) << session.Log ("WvGamingUI");
    before = Pixels();
    driver.KeyDown ("a");
    driver.KeyUp ("a");
    driver.Pause (300);
    driver.KeyDown ("b");
    driver.KeyUp ("b");
    WaitForChange (before);
    Click (kRecordButton);
    Shot ("keyhook_sequence_recorder.png");
    ASSERT_TRUE (SaveAs ("Macro 2"));

    // Each library row dropped on a button of the mouse picture.
    ASSERT_TRUE (DropOn (kLibraryRow[0], kForwardButton, kForwardIndex))
        << qztest::ReadTextFile (session.Root() + "/virtual-mouse.txt");
    ASSERT_TRUE (DropOn (kLibraryRow[1], kMiddleButton, kMiddleIndex))
        << qztest::ReadTextFile (session.Root() + "/virtual-mouse.txt");
    WaitForStillPicture();
    Shot ("keyhook_assigned.png");

    auto state = State();
    // Ctrl and Shift as modifier bits with the A key's usage, then the release.
    const auto keystroke = state.macros[state.buttonSlot[kForwardIndex]];
    ASSERT_EQ (keystroke.size(), 2u);
    EXPECT_EQ (keystroke[0], "010304000000");
    EXPECT_EQ (keystroke[1].substr (0, 8), "01000000");
    // A, its release waiting about 300 ms, B, its release.
    const auto sequence = state.macros[state.buttonSlot[kMiddleIndex]];
    ASSERT_EQ (sequence.size(), 4u);
    EXPECT_EQ (sequence[0].substr (0, 8), "01000400");
    EXPECT_EQ (sequence[1].substr (0, 8), "01000000");
    EXPECT_NEAR (WaitOf (sequence[1]), 300, 100) << sequence[1];
    EXPECT_EQ (sequence[2].substr (0, 8), "01000500");
    EXPECT_EQ (sequence[3].substr (0, 8), "01000000");

    // The library keeps both.
    const auto mouseJson = session.ReadDataFile ("mouse.json");
    EXPECT_NE (mouseJson.find ("\"MacroType\": 1"), std::string::npos) << mouseJson;
    EXPECT_NE (mouseJson.find ("\"MacroType\": 2"), std::string::npos) << mouseJson;

    // The log says that recording started and stopped, and names no key.
    EXPECT_TRUE (session.WaitForLog ("WvGamingUI", "Keystroke recording stopped")) << session.Log ("WvGamingUI");
    EXPECT_TRUE (session.WaitForLog ("WvGamingUI", "Key sequence recording stopped")) << session.Log ("WvGamingUI");
    const auto log = session.Log ("WvGamingUI");
    for (const char* key : {"| A", "| B", "0x41", "0x42", "CTRL", "Ctrl", "SHIFT", "Shift", "Control"})
        EXPECT_EQ (log.find (key), std::string::npos) << key << "\n" << log;
}

TEST_F (RecordingE2e, KilledWhileRecordingLeavesTheKeyboardFree)
{
    ASSERT_TRUE (OpenMacroPage());
    Click (kNewMacroButton);
    ASSERT_TRUE (StartRecording()) << session.Log ("WvGamingUI");
    program->Signal (SIGKILL);
    ASSERT_TRUE (program->WaitForExit (5000).has_value());
    // The server drops the grab with the connection; the short poll only covers its reading
    // the close.
    EXPECT_TRUE (qztest::WaitUntil ([&] { return GrabKeyboardFrom (server.Display()) == GrabSuccess; }, 1000, 10));
}

// The keyboard is held only while a recorder records on screen: the System tab and the switch to
// "Single key" give it back, the Key tab takes it again for a running key sequence. A key the
// mouse cannot play is refused at once with a box.
TEST_F (RecordingE2e, TheKeyboardIsHeldOnlyWhileTheRecorderIsOnScreen)
{
    const auto held = [&] (int expected)
    { return qztest::WaitUntil ([&] { return GrabKeyboardFrom (server.Display()) == expected; }, 3000, 20); };
    ASSERT_TRUE (OpenMacroPage());
    Click (kNewMacroButton);
    Click (kSequenceSwitch);
    ASSERT_TRUE (StartRecording()) << session.Log ("WvGamingUI");
    Click (kSystemTab);
    EXPECT_TRUE (held (GrabSuccess)) << "the System tab gives the keyboard back";
    Click (kKeyTab);
    EXPECT_TRUE (held (AlreadyGrabbed)) << "the Key tab takes it again for the running recording";
    Click (kSingleKeySwitch);
    EXPECT_TRUE (held (GrabSuccess)) << "so does the switch to Single key";

    ASSERT_TRUE (StartRecording()) << session.Log ("WvGamingUI");
    driver.KeyDown ("XF86Back");
    driver.KeyUp ("XF86Back");
    const bool told = qztest::WaitUntil (
        [&] { return qztest::WindowsOfProcess (server.Display(), program->Pid()).size() > 1; }, 3000, 20);
    EXPECT_TRUE (told) << "the browser's Back key is refused with a box";
    for (const auto& w : qztest::WindowsOfProcess (server.Display(), program->Pid()))
    {
        if (w.id == window->id)
            continue;
        // Shot once the box has painted its text (bounded).
        qztest::WaitUntil (
            [&]
            {
                int width = 0, height = 0;
                const auto pixels = qztest::GrabWindowPixels (server.Display(), w.id, width, height);
                return std::any_of (pixels.begin(), pixels.end(),
                                    [] (std::uint32_t p) { return (p & 0xFFFFFFu) == 0xFFFFFFu; });
            },
            3000, 50);
        EXPECT_TRUE (session.Screenshot (w, qztest::ScreenshotPath ("keyhook_refused_key_box.png")));
    }
}

// A key the mouse cannot play is refused with a box while recording, in both recorders. The box
// has the keyboard: Return answers it and is not recorded; the recording then goes on with the
// keyboard held again.
TEST_F (RecordingE2e, TheRefusalsBoxIsAnsweredByReturnWhichIsNotRecorded)
{
    const auto held = [&] (int expected)
    { return qztest::WaitUntil ([&] { return GrabKeyboardFrom (server.Display()) == expected; }, 3000, 20); };
    const auto boxes = [&]
    {
        std::vector<qztest::WindowInfo> found;
        for (const auto& w : qztest::WindowsOfProcess (server.Display(), program->Pid()))
            if (w.id != window->id && w.title == "Mouse Macro")
                found.push_back (w);
        return found;
    };
    ASSERT_TRUE (OpenMacroPage());
    for (const bool sequence : {false, true})
    {
        SCOPED_TRACE (sequence ? "key sequence" : "keystroke");
        Click (kNewMacroButton);
        if (sequence)
            Click (kSequenceSwitch);
        ASSERT_TRUE (StartRecording()) << session.Log ("WvGamingUI");
        auto before = Pixels();
        driver.KeyDown ("a");
        driver.KeyUp ("a");
        WaitForChange (before);
        driver.KeyDown ("XF86Back");
        driver.KeyUp ("XF86Back");
        ASSERT_TRUE (qztest::WaitUntil ([&] { return boxes().size() == 1; }, 5000, 20))
            << "the browser's Back key is refused with a box";
        EXPECT_TRUE (held (GrabSuccess)) << "the box has the keyboard, not the recorder";
        const auto box = boxes().front();
        qztest::WaitUntil (
            [&]
            {
                int width = 0, height = 0;
                const auto pixels = qztest::GrabWindowPixels (server.Display(), box.id, width, height);
                return std::any_of (pixels.begin(), pixels.end(),
                                    [] (std::uint32_t p) { return (p & 0xFFFFFFu) == 0xFFFFFFu; });
            },
            3000, 50);
        EXPECT_TRUE (
            session.Screenshot (*window, qztest::ScreenshotPath (sequence ? "keyhook_refusal_box_sequence.png"
                                                                          : "keyhook_refusal_box_keystroke.png")));
        driver.Key ("Return");
        EXPECT_TRUE (qztest::WaitUntil ([&] { return boxes().empty(); }, 5000, 20)) << "Return answers the box";
        EXPECT_TRUE (held (AlreadyGrabbed)) << "the recording goes on";
        before = Pixels();
        if (sequence)
        {
            driver.KeyDown ("b");
            driver.KeyUp ("b");
        }
        else
        {
            driver.KeyDown ("Shift_L");
            driver.KeyUp ("Shift_L");
        }
        WaitForChange (before);
        Click (kRecordButton);
        EXPECT_TRUE (held (GrabSuccess));
        Shot (sequence ? "keyhook_after_refusal_sequence.png" : "keyhook_after_refusal_keystroke.png");
        ASSERT_TRUE (SaveAs (sequence ? "Macro 2" : "Macro 1"));
    }

    ASSERT_TRUE (DropOn (kLibraryRow[0], kForwardButton, kForwardIndex))
        << qztest::ReadTextFile (session.Root() + "/virtual-mouse.txt");
    ASSERT_TRUE (DropOn (kLibraryRow[1], kMiddleButton, kMiddleIndex))
        << qztest::ReadTextFile (session.Root() + "/virtual-mouse.txt");
    auto state = State();
    // An event's key usage: A is 04, B 05, Return 28.
    const auto usages = [] (const std::vector<std::string>& events)
    {
        std::vector<std::string> found;
        for (const auto& e : events)
            found.push_back (e.substr (4, 2));
        return found;
    };
    // The keystroke plays A (a recorded Return would have taken the main key's place).
    const auto keystroke = state.macros[state.buttonSlot[kForwardIndex]];
    ASSERT_FALSE (keystroke.empty());
    EXPECT_EQ (keystroke[0].substr (0, 6), "010004") << keystroke[0];
    const auto played = usages (keystroke);
    EXPECT_EQ (std::count (played.begin(), played.end(), "28"), 0);
    // A, its release, B, its release: no Return between them.
    const auto keys = state.macros[state.buttonSlot[kMiddleIndex]];
    ASSERT_EQ (keys.size(), 4u);
    EXPECT_EQ (keys[0].substr (0, 8), "01000400");
    EXPECT_EQ (keys[2].substr (0, 8), "01000500");
}

// Without a window manager nothing but the program keeps a box above its window. The key sequence
// recorder's limit box stays in front through a click on the editor's Record button behind it;
// once answered, the editor takes clicks again.
TEST_F (RecordingE2e, TheLimitBoxStaysInFrontThroughAClickBehindIt)
{
    ASSERT_FALSE (qztest::HasWindowManager (server.Display()));
    const auto limitBox = [&]() -> std::optional<qztest::WindowInfo>
    {
        for (const auto& w : qztest::WindowsOfProcess (server.Display(), program->Pid()))
            if (w.id != window->id && w.title == "Mouse Macro")
                return w;
        return std::nullopt;
    };
    ASSERT_TRUE (OpenMacroPage());
    Click (kNewMacroButton);
    Click (kSequenceSwitch);
    ASSERT_TRUE (StartRecording()) << session.Log ("WvGamingUI");
    // 45 keys fill the recorder (a press and a release each); the next one reaches the limit.
    for (int i = 0; i < 60 && !limitBox(); ++i)
    {
        driver.KeyDown ("a");
        driver.Pause (5);
        driver.KeyUp ("a");
        driver.Pause (15);
    }
    ASSERT_TRUE (qztest::WaitUntil ([&] { return limitBox().has_value(); }, 5000, 20)) << "the limit box";
    ASSERT_TRUE (session.WaitForLog ("WvGamingUI", "Key sequence recording reached its limit"));
    ASSERT_TRUE (session.ExpectBoxOver (*window, program->Pid(), "Mouse Macro",
                                        qztest::ScreenshotPath ("keyhook_limit_box.png"), 5000));

    // A person clicks Record, behind the box: the box is still in front.
    driver.Click (kRecordButton.x, kRecordButton.y);
    const auto box = session.ExpectBoxOver (*window, program->Pid(), "Mouse Macro",
                                            qztest::ScreenshotPath ("keyhook_limit_box_after_click.png"), 5000);
    ASSERT_TRUE (box.has_value());

    // Its OK (alone, centred on the box's button row) answers it.
    driver.SetWindow (box->id, kScale);
    driver.Click (static_cast<int> (box->width / kScale / 2), static_cast<int> (box->height / kScale) - 52 + 18);
    driver.SetWindow (window->id, kScale);
    EXPECT_TRUE (qztest::WaitUntil ([&] { return !limitBox().has_value(); }, 5000, 20)) << "OK answered the box";

    // The editor answers clicks again: Record starts a recording, and stops it.
    EXPECT_TRUE (StartRecording()) << session.Log ("WvGamingUI");
    WaitForStillPicture();
    Shot ("keyhook_limit_recording_again.png");
    Click (kRecordButton);
    EXPECT_TRUE (qztest::WaitUntil ([&] { return GrabKeyboardFrom (server.Display()) == GrabSuccess; }, 3000, 20));
}
