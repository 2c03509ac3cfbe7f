// A window's frame timer (patched, cmake/juce-patches/02-frame-timer-sleeps.patch) sleeps while
// nothing is pending; every way a window comes to need paint wakes it: a repaint request, an
// exposure (unmapped and mapped again, or uncovered by another client's window), a resize, and a
// VBlankAttachment gets its callbacks. What reaches the screen is read back from the X server.
// A window's shared-memory image (07-shm-image-marked-for-removal.patch) is marked for removal
// once the server holds it, so it never outlives the program, and only its user can attach it
// (10-shm-image-private.patch). The check of which top-level window is active stops once it has
// settled and follows the next focus change (03-focus-check-stops.patch).
// The completion of a blit keeps no frames ticking (13-frames-stop-while-a-blit-completes.patch).
// A window's minimised state is asked of the server once and follows the changes of its WM_STATE
// (14-minimised-state-kept.patch). A region painted at once (performAnyPendingRepaintsNow) reaches
// the screen and wakes no frame (15-paint-at-once-needs-no-frame.patch). An expose read into
// Xlib's queue while a reply is awaited (the pointer's place asked, the sync that grows a window or
// destroys one of the program's own over another) is found by the loop before it sleeps
// (20-queued-x-events-wake-the-loop.patch). A pointer a component picks while nothing else happens
// is shown at once (22-pointer-shown-at-once.patch).
// Before the X headers, whose macros (None) it would not compile with.
#include <gtest/gtest.h>

// The toolkit's own X connection (the requests it sends, the blits it waits for), declared by its
// header when asked for before its first inclusion.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "MessagePump.h"
#include "ProcFigures.h"
#include "UiDriver.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/shm.h>
#include <unistd.h>

namespace
{
class Canvas : public juce::Component
{
public:
    explicit Canvas (juce::Colour c)
        : colour (c)
    {
        setOpaque (true);
    }
    void paint (juce::Graphics& g) override
    {
        g.fillAll (colour);
        ++paints;
        painted = painted.getUnion (g.getClipBounds());
    }
    juce::Colour colour;
    int paints = 0;
    juce::Rectangle<int> painted; // what the paints since the last reset covered
};

juce::uint32 Rgb (juce::Colour c)
{
    return c.getARGB() & 0xFFFFFFu;
}

// The colour the X server shows at a point of the screen (its own connection).
class Screen
{
public:
    Screen()
        : display (XOpenDisplay (nullptr))
    {
    }
    ~Screen()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
    juce::uint32 RgbAt (juce::Point<int> p) const
    {
        auto* image = XGetImage (display, DefaultRootWindow (display), p.x, p.y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr)
            return 0xFFFFFFFFu;
        const auto pixel = (juce::uint32) XGetPixel (image, 0, 0) & 0xFFFFFFu;
        XDestroyImage (image);
        return pixel;
    }
    // A window of this connection (another client) in one colour over an area of the screen,
    // mapped on top; Uncover destroys it, so the windows under it are exposed.
    Window Cover (juce::Rectangle<int> area, juce::Colour colour) const
    {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = Rgb (colour);
        const auto window = XCreateWindow (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                           (unsigned) area.getWidth(), (unsigned) area.getHeight(), 0, CopyFromParent,
                                           InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised (display, window);
        XSync (display, False);
        return window;
    }
    void Uncover (Window window) const
    {
        XDestroyWindow (display, window);
        XSync (display, False);
    }
    Display* const display;
};

// The picture of the pointer the X server shows now (its serial tells one pointer from another).
unsigned long ShownPointerSerial (Display* display)
{
    XFixesCursorImage* image = XFixesGetCursorImage (display);
    if (image == nullptr)
        return 0;
    const unsigned long serial = image->cursor_serial;
    XFree (image);
    return serial;
}

// Pumps until the condition holds or the time is up; the milliseconds it took, -1 on time-out.
double PumpUntil (const std::function<bool()>& condition, int limitMs = 2000)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    for (;;)
    {
        if (condition())
            return juce::Time::getMillisecondCounterHiRes() - start;
        if (juce::Time::getMillisecondCounterHiRes() - start > limitMs)
            return -1;
        qztest::DispatchMessagesFor (1);
    }
}

// The shared-memory segments this process made (/proc/sysvipc/shm), by id.
std::vector<int> OwnSharedMemorySegments()
{
    std::vector<int> ids;
    std::ifstream table ("/proc/sysvipc/shm");
    std::string line;
    std::getline (table, line); // the header
    while (std::getline (table, line))
    {
        std::istringstream fields (line);
        long long key = 0, perms = 0, size = 0, lastPid = 0, attached = 0, uid = 0, gid = 0, creatorUid = 0;
        int id = -1, creator = 0;
        // The creator's uid too: a segment another user's program left behind can carry a
        // process id this test now has.
        if (fields >> key >> id >> perms >> size >> creator >> lastPid >> attached >> uid >> gid >> creatorUid
            && creator == ::getpid() && creatorUid == (long long) ::geteuid())
            ids.push_back (id);
    }
    return ids;
}

long long TimerThreadRuns()
{
    for (const auto& thread : qztest::Threads (::getpid()))
        if (thread.name == "JUCE Timer")
            return thread.runs;
    return 0;
}

// Waits (within limitMs) until the timer thread has not run for a whole quietMs.
bool TimerThreadFallsQuiet (int quietMs, int limitMs)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    while (juce::Time::getMillisecondCounterHiRes() - start < limitMs)
    {
        const auto before = TimerThreadRuns();
        qztest::DispatchMessagesFor (quietMs);
        if (TimerThreadRuns() == before)
            return true;
    }
    return false;
}

const juce::Colour kGreen (0xFF20C040);
const juce::Colour kBlue (0xFF2040E0);
const juce::Colour kRed (0xFFE02020);

class WindowFramesTest : public testing::Test
{
public: // the table of ways to expose the window reaches in
    void SetUp() override
    {
        ASSERT_NE (screen.display, nullptr);
        driver = std::make_unique<qztest::UiDriver> (canvas, 300, 200);
        ASSERT_GE (PumpUntil ([this] { return ShowsOnScreen (canvas, kGreen); }), 0) << "never painted";
        LetFramesEnd();
    }
    void TearDown() override { driver.reset(); }

    // Lets the window finish its frames, so its frame timer sleeps: the timer thread, which ran
    // at every frame, stays still for five frames.
    static void LetFramesEnd() { EXPECT_TRUE (TimerThreadFallsQuiet (50, 3000)) << "the frames never ended"; }

    juce::Point<int> CentreOnScreen (const juce::Component& c) const { return c.getScreenBounds().getCentre(); }
    bool ShowsOnScreen (const juce::Component& c, juce::Colour colour) const
    {
        return screen.RgbAt (CentreOnScreen (c)) == Rgb (colour);
    }
    // Another client's window over the canvas until it shows, then destroyed: the canvas is exposed.
    void CoverThenUncover()
    {
        const auto cover = screen.Cover (canvas.getScreenBounds().expanded (20), kRed);
        ASSERT_GE (PumpUntil ([&] { return ShowsOnScreen (canvas, kRed); }), 0) << "the cover never showed";
        LetFramesEnd();
        screen.Uncover (cover);
    }

    Screen screen;
    Canvas canvas{kGreen};
    std::unique_ptr<qztest::UiDriver> driver;
};

TEST_F (WindowFramesTest, AnIdleWindowWakesNothing)
{
    const auto before = TimerThreadRuns();
    qztest::DispatchMessagesFor (1000); // a period: the wake-ups within it are counted
    // The frame timer ran 100 times a second; now at most one late tick drops the back buffer.
    EXPECT_LE (TimerThreadRuns() - before, 3);
}

TEST_F (WindowFramesTest, ARepaintRequestPaintsOnTheNextFrame)
{
    const int paints = canvas.paints;
    canvas.colour = kBlue;
    canvas.repaint();
    const auto tookMs = PumpUntil ([&] { return canvas.paints > paints; });
    ASSERT_GE (tookMs, 0) << "the sleeping frame timer did not wake";
    std::printf ("repaint request to paint: %.1f ms\n", tookMs);
    // One frame is 10 to 17 ms; the bound only leaves room for a loaded machine.
    EXPECT_LE (tookMs, 150.0);
    EXPECT_GE (PumpUntil ([&] { return ShowsOnScreen (canvas, kBlue); }), 0);
}

// Frames in a row each reach the screen, the timer resting after each: a blit's completion comes
// back as an event and keeps no frames ticking (13-frames-stop-while-a-blit-completes.patch),
// while a region painted before it came waits for it.
TEST_F (WindowFramesTest, FramesInARowReachTheScreenAndTheTimerRestsAfterEach)
{
    for (const auto colour : {kBlue, kRed, kGreen, kBlue, kRed})
    {
        canvas.colour = colour;
        canvas.repaint();
        ASSERT_GE (PumpUntil ([&] { return ShowsOnScreen (canvas, colour); }), 0) << "a frame was lost";
        const auto before = TimerThreadRuns();
        qztest::DispatchMessagesFor (300); // a period: the wake-ups within it are counted
        EXPECT_LE (TimerThreadRuns() - before, 3);
    }
    // Two requests straight after each other: the second region waits for the first blit.
    canvas.colour = kBlue;
    canvas.repaint();
    const int paints = canvas.paints;
    ASSERT_GE (PumpUntil ([&] { return canvas.paints > paints; }), 0) << "the first region was never painted";
    canvas.colour = kGreen;
    canvas.repaint();
    EXPECT_GE (PumpUntil ([&] { return ShowsOnScreen (canvas, kGreen); }), 0) << "the region after a blit was lost";
}

// What paints at once in its own step (an animation's timer) costs no frame: the frame timer
// stays asleep, and what was painted reaches the screen. Unpatched, every repaint request woke
// the timer thread three times (the frame timer's start, its frame, the frame's end).
TEST_F (WindowFramesTest, ARegionPaintedAtOnceReachesTheScreenAndWakesNoFrame)
{
    auto* peer = canvas.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    auto blitsPending = [window] { return juce::XWindowSystem::getInstance()->getNumPaintsPendingForWindow (window); };
    const auto before = TimerThreadRuns();
    for (const auto colour : {kBlue, kRed, kGreen, kBlue, kRed, kGreen})
    {
        // A region is painted once the last blit has come back; an animation step comes later.
        ASSERT_GE (PumpUntil ([&] { return blitsPending() == 0; }), 0) << "a blit never completed";
        const int paints = canvas.paints;
        canvas.colour = colour;
        canvas.repaint();
        peer->performAnyPendingRepaintsNow();
        EXPECT_EQ (canvas.paints, paints + 1) << "not painted at once";
        ASSERT_GE (PumpUntil ([&] { return ShowsOnScreen (canvas, colour); }), 0) << "it never reached the screen";
        qztest::DispatchMessagesFor (30); // a period: an animation's next step comes later
    }
    // At most the late tick that drops the back buffer was scheduled (and a stray wake-up or
    // two); unpatched, each region cost three, eighteen in all.
    EXPECT_LE (TimerThreadRuns() - before, 6);

    // A region that was not painted at once still gets its frame.
    canvas.colour = kBlue;
    canvas.repaint();
    EXPECT_GE (PumpUntil ([&] { return ShowsOnScreen (canvas, kBlue); }), 0) << "the frame timer did not wake";
}

TEST_F (WindowFramesTest, ItsMinimisedStateIsAskedOnceAndFollowsItsWindowManagerState)
{
    auto* peer = canvas.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    EXPECT_FALSE (peer->isMinimised());
    // Asked again and again (an animation asks before each step), it sends the server nothing.
    const auto request = XNextRequest (display);
    for (int i = 0; i < 50; ++i)
        EXPECT_FALSE (peer->isMinimised());
    EXPECT_EQ (XNextRequest (display), request) << "each call asked the server";

    // Another client (a window manager) changes the window's WM_STATE: the answer follows.
    const Atom wmState = XInternAtom (screen.display, "WM_STATE", False);
    for (const bool iconic : {true, false, true})
    {
        const long state[2] = {iconic ? IconicState : NormalState, 0L};
        XChangeProperty (screen.display, window, wmState, wmState, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (state), 2);
        XSync (screen.display, False);
        EXPECT_GE (PumpUntil ([&] { return peer->isMinimised() == iconic; }), 0) << "iconic " << iconic;
    }
    XDeleteProperty (screen.display, window, wmState);
    XSync (screen.display, False);
    EXPECT_GE (PumpUntil ([&] { return !peer->isMinimised(); }), 0) << "the state was removed";
}

// A component under a resting pointer picks another pointer while the window has nothing else to
// do (the wait sign of a page whose mouse is slow to answer): the server shows it at once. Before,
// the request sat in Xlib's buffer until something else was sent (the next paint, a move).
TEST_F (WindowFramesTest, APointerPickedWhileTheWindowIsIdleIsShownAtOnce)
{
    int event = 0, error = 0;
    ASSERT_TRUE (XFixesQueryExtension (screen.display, &event, &error));
    const auto centre = CentreOnScreen (canvas);
    XWarpPointer (screen.display, None, DefaultRootWindow (screen.display), 0, 0, 0, 0, centre.x, centre.y);
    XSync (screen.display, False);
    const auto pointer = juce::Desktop::getInstance().getMainMouseSource();
    ASSERT_GE (PumpUntil ([&] { return pointer.getComponentUnderMouse() == &canvas; }), 0);
    LetFramesEnd();
    const auto plain = ShownPointerSerial (screen.display);

    canvas.setMouseCursor (juce::MouseCursor::WaitCursor);
    EXPECT_GE (PumpUntil ([&] { return ShownPointerSerial (screen.display) != plain; }, 1000), 0)
        << "the picked pointer never reached the server";
    const auto busy = ShownPointerSerial (screen.display);
    canvas.setMouseCursor (juce::MouseCursor::NormalCursor);
    EXPECT_GE (PumpUntil ([&] { return ShownPointerSerial (screen.display) != busy; }, 1000), 0)
        << "the plain pointer never came back";
}

TEST_F (WindowFramesTest, AnExposedWindowRepaints)
{
    struct Way
    {
        const char* name;
        std::function<void (WindowFramesTest&)> expose;
    };
    const Way ways[] = {
        {"unmapped and mapped again",
         [] (WindowFramesTest& t)
         {
             t.canvas.setVisible (false);
             qztest::DispatchMessagesFor (100); // a period: the window stays unmapped a while
             t.canvas.setVisible (true);
         }},
        {"uncovered by a second window", [] (WindowFramesTest& t) { t.CoverThenUncover(); }},
        {"uncovered while the pointer's place is asked",
         [] (WindowFramesTest& t)
         {
             t.CoverThenUncover();
             // Before the loop sees the expose, a reply is awaited (as the desktop's pointer watch
             // does): Xlib reads the expose into its queue, and the descriptor shows nothing more.
             (void) juce::Desktop::getMousePosition();
         }},
        {"uncovered by a window of its own that is destroyed",
         [] (WindowFramesTest& t)
         {
             auto cover = std::make_unique<Canvas> (kRed);
             cover->setBounds (t.canvas.getScreenBounds().expanded (20));
             cover->addToDesktop (juce::ComponentPeer::windowIsTemporary);
             cover->setVisible (true);
             ASSERT_GE (PumpUntil ([&] { return t.ShowsOnScreen (t.canvas, kRed); }), 0) << "the cover never showed";
             LetFramesEnd();
             cover.reset(); // its window is destroyed with a sync: nothing else comes to wake the loop
         }},
    };
    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.name);
        const int paints = canvas.paints;
        way.expose (*this);
        // At once: a lost expose waits for the next frame, the late tick up to 3 s later.
        EXPECT_GE (PumpUntil ([&] { return canvas.paints > paints && ShowsOnScreen (canvas, kGreen); }, 1000), 0)
            << "shows " << std::hex << screen.RgbAt (CentreOnScreen (canvas));
        LetFramesEnd();
    }
}

TEST_F (WindowFramesTest, AResizedWindowRepaintsItsNewArea)
{
    // Where the server places the grown window on a screen without a window manager varies, so
    // what was painted is read from the component's paints (the other tests read the screen).
    canvas.painted = {};
    canvas.setSize (500, 360);
    const juce::Point<int> newCorner (495, 355);
    EXPECT_GE (PumpUntil ([&] { return canvas.painted.contains (newCorner); }), 0)
        << "painted " << canvas.painted.toString();
}

TEST_F (WindowFramesTest, AVBlankAttachmentGetsCallbacksAndTheTimerSleepsAfterIt)
{
    int callbacks = 0;
    {
        juce::VBlankAttachment attachment (&canvas, [&] { ++callbacks; });
        qztest::DispatchMessagesFor (300); // a period: the callbacks within it are counted
        // At 60 to 100 frames a second, 18 to 30 are due.
        EXPECT_GE (callbacks, 10);
    }
    LetFramesEnd();
    const int after = callbacks;
    const auto before = TimerThreadRuns();
    qztest::DispatchMessagesFor (500); // a period: no callback may come within it
    EXPECT_EQ (callbacks, after);
    EXPECT_LE (TimerThreadRuns() - before, 2);
}
TEST_F (WindowFramesTest, ItsSharedMemoryImageIsPrivateAndMarkedForRemovalOnceMade)
{
    // A grown window makes its image anew; every segment of this process must already be marked
    // for removal (it then goes with the process, even a killed one, and cannot be removed under
    // the server before it attached it).
    canvas.setSize (420, 280);
    ASSERT_GE (PumpUntil ([&] { return canvas.painted.contains (juce::Point<int> (415, 275)); }), 0);
    int seen = 0;
    for (const int id : OwnSharedMemorySegments())
    {
        shmid_ds status{};
        if (shmctl (id, IPC_STAT, &status) != 0)
        {
            // The smaller image's segment, gone since the table was read (the server let it go).
            EXPECT_TRUE (errno == EINVAL || errno == EIDRM) << "segment " << id << ": " << std::strerror (errno);
            continue;
        }
        ++seen;
        EXPECT_NE (status.shm_perm.mode & SHM_DEST, 0) << "segment " << id << " is not marked for removal";
        // Another user could otherwise attach it and read the window's pixels.
        EXPECT_EQ (status.shm_perm.mode & 0777, 0600u) << "segment " << id;
    }
    EXPECT_GT (seen, 0) << "the window paints through the server's shared-memory extension";
}

// A plain top-level window of the toolkit, in one colour.
class TopWindow : public juce::TopLevelWindow
{
public:
    TopWindow (const juce::String& name, juce::Rectangle<int> area)
        : juce::TopLevelWindow (name, true)
    {
        setBounds (area);
        setVisible (true);
    }
    void paint (juce::Graphics& g) override { g.fillAll (kBlue); }
};

TEST (FocusCheck, StopsOnceSettledAndFollowsTheNextFocusChange)
{
    Screen screen;
    ASSERT_NE (screen.display, nullptr);
    TopWindow first ("first", {40, 40, 200, 150});
    TopWindow second ("second", {300, 40, 200, 150});
    ASSERT_GE (PumpUntil ([&] { return first.isShowing() && second.isShowing(); }), 0);

    // Another client (a window manager, a click) gives the focus to one window, then the other:
    // each change reaches the program as a focus event, and the check follows it.
    for (auto* window : {&first, &second})
    {
        SCOPED_TRACE (window->getName().toStdString());
        auto* other = window == &first ? &second : &first;
        XSetInputFocus (screen.display, (Window) window->getWindowHandle(), RevertToParent, CurrentTime);
        XSync (screen.display, False);
        EXPECT_GE (PumpUntil ([&] { return window->isActiveWindow() && !other->isActiveWindow(); }, 5000), 0)
            << "the active window never followed the focus";

        // The check runs at doubling intervals up to 1.7 s (4.3 s in all), then stops: the timer
        // thread falls quiet for longer than one interval. Unpatched it checked every 1.7 s for ever.
        EXPECT_TRUE (TimerThreadFallsQuiet (2500, 15000)) << "the focus check goes on";
    }
}
} // namespace
