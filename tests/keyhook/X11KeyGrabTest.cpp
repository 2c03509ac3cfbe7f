// The X11 keyboard capture on a real display (Xvfb): keys typed by a second client through
// XTest reach the hooks on the message thread, left/right-precise, and no window gets them.
#include "MessagePump.h"
#include "UiDriver.h"
#include <Common/Interface/KeyCodes.h>
#include <Common/Platform/KeyboardHook.h>

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// Xlib's macros (None, Bool, ...) clash with the test framework: include it last.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace zov::platform;

namespace
{
// One hook call: the virtual-key code, press or release, and whether it ran on the toolkit's
// message thread, which the capture must deliver on.
struct Seen
{
    int vk;
    bool down;
    bool onMessageThread;
};

// Routes the hook chain's descriptor watching through JUCE's Linux event loop, so a readable X
// connection calls the chain back on the message thread; SetUp does this before any Start.
void UseToolkitEventLoop()
{
    DescriptorPump pump;
    pump.Watch = [] (int fd, std::function<void()> onReadable)
    { juce::LinuxEventLoop::registerFdCallback (fd, [onReadable] (int) { onReadable(); }); };
    pump.Unwatch = [] (int fd) { juce::LinuxEventLoop::unregisterFdCallback (fd); };
    KeyHookChain::Get().SetDescriptorPump (pump);
}

// The second client: types like a person at the keyboard would.
struct Typist
{
    // XOpenDisplay(nullptr) takes the display from DISPLAY and may return null; SetUp asserts it
    // is open.
    Typist()
        : display (XOpenDisplay (nullptr))
    {
    }
    ~Typist()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
    void Key (int keycode, bool down)
    {
        // XSync waits until the server has the fake event, so keys reach the server in the order
        // they are called.
        XTestFakeKeyEvent (display, static_cast<unsigned> (keycode), down ? True : False, CurrentTime);
        XSync (display, False);
    }
    void Tap (int keycode)
    {
        Key (keycode, true);
        Key (keycode, false);
    }
    Display* display;
};

// How long a wait for the message loop to get somewhere may take: generous, for a loaded machine.
constexpr int kWaitMs = 5000;

struct X11Capture : ::testing::Test
{
    void SetUp() override
    {
        UseToolkitEventLoop();
        ASSERT_NE (typist.display, nullptr);
    }
    void TearDown() override
    {
        // A link still set here means the test did not reach Stop; removing it keeps the next test
        // from starting with the keyboard captured.
        if (link != 0)
            KeyHookChain::Get().Remove (link);
    }
    bool Start()
    {
        std::string reason;
        link = KeyHookChain::Get().Add (
            [this] (const RawKeyEvent* e)
            {
                if (e != nullptr)
                    seen.push_back (
                        {e->vkCode, e->isKeyDown, juce::MessageManager::getInstance()->isThisTheMessageThread()});
                // Every event is taken by this hook.
                return true;
            },
            &reason);
        // The reason is kept even on success, so a failed Start can be printed.
        failure = reason;
        return link != 0;
    }
    void Stop()
    {
        KeyHookChain::Get().Remove (link);
        // Zeroing the link keeps TearDown from removing it a second time.
        link = 0;
    }

    Typist typist;
    KeyHookChain::LinkId link = 0;
    std::vector<Seen> seen;
    std::string failure;
};
} // namespace

TEST_F (X11Capture, LeftAndRightKeysArriveOnTheMessageThread)
{
    ASSERT_TRUE (Start()) << failure;
    // Keycodes follow the comments: 37 Control_L, 38 a, 62 Shift_R, 108 Alt_R; Shift_R and Alt_R
    // must come back as the right-hand codes 0xA1 and 0xA5.
    typist.Key (37, true); // Control_L
    typist.Tap (38);       // a
    typist.Key (37, false);
    typist.Tap (62);  // Shift_R
    typist.Tap (108); // Alt_R
    ASSERT_TRUE (qztest::DispatchMessagesUntil ([&] { return seen.size() >= 8; }, kWaitMs));
    const std::vector<std::pair<int, bool>> expected = {{0xA2, true}, {0x41, true},  {0x41, false}, {0xA2, false},
                                                        {0xA1, true}, {0xA1, false}, {0xA5, true},  {0xA5, false}};
    ASSERT_EQ (seen.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (seen[i].vk, expected[i].first) << i;
        EXPECT_EQ (seen[i].down, expected[i].second) << i;
        EXPECT_TRUE (seen[i].onMessageThread) << i;
    }
}

TEST_F (X11Capture, FocusedEditorGetsNothingWhileCapturingAndKeysAfter)
{
    juce::TextEditor editor;
    qztest::UiDriver window (editor, 300, 40);
    // The peer's native handle is the X window id held in a pointer.
    const auto handle = static_cast<::Window> (reinterpret_cast<uintptr_t> (window.peer().getNativeHandle()));
    // Both the X focus and JUCE's focus are set and waited for, so a key missing from the editor
    // later can only mean that the capture kept it.
    XSetInputFocus (typist.display, handle, RevertToParent, CurrentTime);
    XSync (typist.display, False);
    editor.grabKeyboardFocus();
    ASSERT_TRUE (qztest::DispatchMessagesUntil (
        [&] { return editor.hasKeyboardFocus (false) && window.peer().isFocused(); }, kWaitMs))
        << "the editor never had the focus";

    ASSERT_TRUE (Start()) << failure;
    typist.Tap (38); // a
    ASSERT_TRUE (qztest::DispatchMessagesUntil ([&] { return seen.size() >= 2; }, kWaitMs));
    // The extra 100 ms lets a key that is late to arrive reach the editor before the text is
    // checked.
    qztest::UiDriver::pump (100); // a period: the key must not reach the editor in it
    EXPECT_EQ (editor.getText(), "");

    Stop();
    // Keycode 56 is b; after Stop the grab is gone, so the focused editor types it.
    typist.Tap (56); // b
    EXPECT_TRUE (qztest::DispatchMessagesUntil ([&] { return editor.getText() == "b"; }, kWaitMs)) << editor.getText();
}

TEST_F (X11Capture, HeldKeyRepeatsDownsAndReleasesOnce)
{
    // A 60 ms delay and a 20 ms interval make a held key repeat quickly; the DispatchMessagesUntil
    // call after it only waits, and its result is not checked.
    XkbSetAutoRepeatRate (typist.display, XkbUseCoreKbd, 60, 20);
    XSync (typist.display, False);
    ASSERT_TRUE (Start()) << failure;
    typist.Key (38, true);
    qztest::DispatchMessagesUntil ([&] { return seen.size() >= 4; }, 3000);
    typist.Key (38, false);
    ASSERT_TRUE (qztest::DispatchMessagesUntil ([&] { return !seen.empty() && !seen.back().down; }, kWaitMs));
    int downs = 0, ups = 0;
    for (const auto& s : seen)
        (s.down ? downs : ups)++;
    // Repeats arrive as extra presses with no releases in between, so a single release must follow
    // at least two presses.
    EXPECT_GE (downs, 2);
    EXPECT_EQ (ups, 1);
    // The rate is set to 660 ms and 40 ms for the tests that follow.
    XkbSetAutoRepeatRate (typist.display, XkbUseCoreKbd, 660, 40);
    XSync (typist.display, False);
}

TEST_F (X11Capture, ForeignGrabRefusesTheCaptureAndOursIsReleasedAtStop)
{
    // While another client holds the keyboard, Start must fail, give AlreadyGrabbed as the reason
    // and leave the chain not capturing.
    ASSERT_EQ (XGrabKeyboard (typist.display, DefaultRootWindow (typist.display), False, GrabModeAsync, GrabModeAsync,
                              CurrentTime),
               GrabSuccess);
    XSync (typist.display, False);
    EXPECT_FALSE (Start());
    EXPECT_NE (failure.find ("AlreadyGrabbed"), std::string::npos) << failure;
    EXPECT_FALSE (KeyHookChain::Get().IsCapturing());
    XUngrabKeyboard (typist.display, CurrentTime);
    XSync (typist.display, False);

    ASSERT_TRUE (Start()) << failure;
    Stop();
    // This grab can only succeed if Stop gave back the keyboard that Start took.
    EXPECT_EQ (XGrabKeyboard (typist.display, DefaultRootWindow (typist.display), False, GrabModeAsync, GrabModeAsync,
                              CurrentTime),
               GrabSuccess);
    XUngrabKeyboard (typist.display, CurrentTime);
    XSync (typist.display, False);
}

TEST_F (X11Capture, NoDisplayRefusesWithAReason)
{
    const juce::String saved (std::getenv ("DISPLAY"));
    // With DISPLAY unset, Start has no display to open; DISPLAY is set again before the check, so
    // a failure here does not strip it from later tests.
    unsetenv ("DISPLAY");
    EXPECT_FALSE (Start());
    setenv ("DISPLAY", saved.toRawUTF8(), 1);
    EXPECT_NE (failure.find ("DISPLAY"), std::string::npos) << failure;
}

TEST (EvdevKeys, SamePhysicalKeyAsTheMouseUsage)
{
    struct Case
    {
        int evdev, vk, usage;
    };
    // Each case is evdev code, then Windows key, then HID usage: 30 (A) gives 0x41 and then usage
    // 0x04; 28 (Enter) gives 0x0D and then 0x28.
    const Case cases[] = {{30, 0x41, 0x04}, {39, 0xBA, 0x33}, {79, 0x61, 0x59}, {2, 0x31, 0x1E},
                          {28, 0x0D, 0x28}, {57, 0x20, 0x2C}, {59, 0x70, 0x3A}, {103, 0x26, 0x52}};
    for (const auto& c : cases)
    {
        EXPECT_EQ (VirtualKeyForEvdevCode (c.evdev), c.vk) << c.evdev;
        EXPECT_EQ (zov::sarvik::VirtualKeyToHidUsage (c.vk), c.usage) << c.evdev;
    }
}
