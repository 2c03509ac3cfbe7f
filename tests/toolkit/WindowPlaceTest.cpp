// A window comes up where the program put it, though a window manager frames it slowly
// (cmake/juce-patches/18-first-paint-keeps-requested-bounds.patch): while the window sits in a
// frame not placed yet, its first paint sends the program's latest request again, not the place
// read back then (the screen's corner); a place the window manager chose is kept.
//
// The window manager is the test's own, on a connection of its own in a thread: it frames a window
// at 0,0 as soon as it is made and grants the place and size it asks for only once it has been
// shown for a while, so the window is read at a place and size not yet granted, as it was now and
// then under openbox.
#include <gtest/gtest.h>

#include "MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <poll.h>
#include <thread>

namespace
{
std::atomic<bool> redirectRefused{false};

int NoteRedirectRefused (::Display*, XErrorEvent* e)
{
    if (e->error_code == BadAccess)
        redirectRefused = true;
    return 0;
}

XRectangle Area (int x, int y, int width, int height)
{
    return {static_cast<short> (x), static_cast<short> (y), static_cast<unsigned short> (width),
            static_cast<unsigned short> (height)};
}

class SlowWindowManager
{
public:
    // placeAt: where the window manager puts a framed window (empty: where it last asked).
    SlowWindowManager (int placeAfterMs, std::optional<juce::Point<int>> placeAt)
        : pause (placeAfterMs)
        , ownPlace (placeAt)
        , display (XOpenDisplay (nullptr))
    {
        if (display == nullptr)
            return;
        redirectRefused = false;
        auto* previous = XSetErrorHandler (&NoteRedirectRefused);
        XSelectInput (display, DefaultRootWindow (display), SubstructureRedirectMask | SubstructureNotifyMask);
        XSync (display, False);
        XSetErrorHandler (previous);
        if (redirectRefused)
            return;
        running = true;
        thread = std::thread ([this] { Run(); });
    }

    ~SlowWindowManager()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
        if (display != nullptr)
            XCloseDisplay (display); // its frames go with it; the windows in them go back to the root
    }

    bool IsRunning() const { return running; }

    // How many windows it has placed so far.
    int Placed() const { return placements; }

private:
    struct Client
    {
        ::Window frame = 0;
        XRectangle wanted{}; // the place and size it last asked for
        std::chrono::steady_clock::time_point shownAt;
        bool shown = false, placed = false;
    };

    void Run()
    {
        pollfd fd{ConnectionNumber (display), POLLIN, 0};
        while (!stop)
        {
            while (XPending (display) > 0)
            {
                XEvent e;
                XNextEvent (display, &e);
                Handle (e);
            }
            const auto now = std::chrono::steady_clock::now();
            for (auto& [window, client] : clients)
                if (client.shown && !client.placed && now - client.shownAt >= pause)
                    Place (window, client);
            XFlush (display);
            poll (&fd, 1, 10);
        }
    }

    bool IsFrame (::Window w) const
    {
        for (const auto& entry : clients)
            if (entry.second.frame == w)
                return true;
        return false;
    }

    void Handle (const XEvent& e)
    {
        if (e.type == CreateNotify && e.xcreatewindow.parent == DefaultRootWindow (display)
            && !e.xcreatewindow.override_redirect && !IsFrame (e.xcreatewindow.window))
        {
            // Framed at once, at 0,0 in its size; nothing it asks for is granted until it has
            // been shown for a while.
            const auto& c = e.xcreatewindow;
            XWindowAttributes attributes{};
            if (!XGetWindowAttributes (display, c.window, &attributes) || attributes.c_class != InputOutput)
                return;
            auto& client = clients[c.window];
            client.wanted = Area (c.x, c.y, c.width, c.height);
            client.frame = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0,
                                                static_cast<unsigned> (c.width), static_cast<unsigned> (c.height), 0, 0, 0);
            XSelectInput (display, client.frame, SubstructureRedirectMask | SubstructureNotifyMask);
            XAddToSaveSet (display, c.window);
            XReparentWindow (display, c.window, client.frame, 0, 0);
        }
        else if (e.type == ConfigureRequest)
        {
            const auto& r = e.xconfigurerequest;
            const auto it = clients.find (r.window);
            if (it == clients.end())
            {
                XWindowChanges changes{r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail};
                XConfigureWindow (display, r.window, static_cast<unsigned> (r.value_mask), &changes);
                return;
            }
            it->second.wanted = Area (r.x, r.y, r.width, r.height);
            if (it->second.placed)
                Place (r.window, it->second);
        }
        else if (e.type == MapRequest)
        {
            const auto it = clients.find (e.xmaprequest.window);
            if (it == clients.end())
            {
                XMapWindow (display, e.xmaprequest.window);
                return;
            }
            XMapWindow (display, it->first);
            XMapWindow (display, it->second.frame);
            if (!it->second.shown)
            {
                it->second.shown = true;
                it->second.shownAt = std::chrono::steady_clock::now();
            }
        }
        else if (e.type == DestroyNotify)
        {
            const auto it = clients.find (e.xdestroywindow.window);
            if (it != clients.end())
            {
                XDestroyWindow (display, it->second.frame);
                clients.erase (it);
            }
        }
    }

    // The frame to the window's place and the window to its size; then, as a window manager
    // must, a synthetic configure notification tells the window where it is on the screen.
    void Place (::Window window, Client& client)
    {
        if (!client.placed)
            ++placements;
        client.placed = true;
        const int x = ownPlace ? ownPlace->x : client.wanted.x;
        const int y = ownPlace ? ownPlace->y : client.wanted.y;
        XMoveResizeWindow (display, client.frame, x, y, client.wanted.width, client.wanted.height);
        XResizeWindow (display, window, client.wanted.width, client.wanted.height);
        XEvent notice{};
        notice.xconfigure.type = ConfigureNotify;
        notice.xconfigure.event = window;
        notice.xconfigure.window = window;
        notice.xconfigure.x = x;
        notice.xconfigure.y = y;
        notice.xconfigure.width = client.wanted.width;
        notice.xconfigure.height = client.wanted.height;
        XSendEvent (display, window, False, StructureNotifyMask, &notice);
    }

    const std::chrono::milliseconds pause;
    const std::optional<juce::Point<int>> ownPlace;
    ::Display* display;
    std::map<::Window, Client> clients; // the thread's own
    std::atomic<bool> stop{false};
    std::atomic<int> placements{0};
    bool running = false;
    std::thread thread;
};

class Canvas : public juce::Component
{
public:
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::teal);
        ++paints;
    }
    int paints = 0;
};

// Where the server shows a window on the screen (a connection of the test's own).
juce::Rectangle<int> OnScreen (::Window window)
{
    auto* d = XOpenDisplay (nullptr);
    if (d == nullptr)
        return {};
    int x = 0, y = 0;
    ::Window child = 0;
    XWindowAttributes attributes{};
    XGetWindowAttributes (d, window, &attributes);
    XTranslateCoordinates (d, window, DefaultRootWindow (d), 0, 0, &x, &y, &child);
    XCloseDisplay (d);
    return {x, y, attributes.width, attributes.height};
}

struct PlaceCase
{
    const char* name;
    std::optional<juce::Point<int>> windowManagersPlace;
    juce::Rectangle<int> expected;
};

class WindowPlaceTest : public ::testing::TestWithParam<PlaceCase>
{
};

const PlaceCase kPlaceCases[] = {
    {"WhereTheProgramAsked", std::nullopt, {148, 127, 600, 400}},
    {"WhereTheWindowManagerChose", juce::Point<int> (300, 200), {300, 200, 600, 400}},
};
} // namespace

// The window is made at the corner in a small size and moved before it shows, as the settings
// program's main window is; it is read in its frame (at 0,0, in a size it asked for earlier) before
// its first paint, and paints while its frame still waits there.
TEST_P (WindowPlaceTest, AWindowFramedSlowlyComesUpWhereItWasPlaced)
{
    const auto& row = GetParam();
    SlowWindowManager manager (600, row.windowManagersPlace);
    if (!manager.IsRunning())
        GTEST_SKIP() << "another window manager runs on the display";

    Canvas window;
    window.setOpaque (true);
    window.setBounds (0, 0, 122, 122);
    window.addToDesktop (0);
    window.setBounds (148, 127, 600, 400);
    ASSERT_NE (window.getPeer(), nullptr);
    const auto handle = reinterpret_cast<::Window> (window.getPeer()->getNativeHandle());
    ASSERT_TRUE (qztest::DispatchMessagesUntil (
        [&] { return window.getScreenBounds().getPosition() == juce::Point<int>(); }, 5000))
        << "read in its frame: " << window.getScreenBounds().toString();

    window.setVisible (true);
    ASSERT_TRUE (qztest::DispatchMessagesUntil ([&] { return window.paints > 0; }, 5000)) << "no first paint";
    EXPECT_EQ (OnScreen (handle).getPosition(), juce::Point<int>()) << "painted once its frame was placed";
    // Placed 600 ms after it was shown; the window takes in the place it was told.
    ASSERT_TRUE (qztest::DispatchMessagesUntil ([&] { return manager.Placed() > 0; }, 5000)) << "never placed";
    EXPECT_TRUE (qztest::DispatchMessagesUntil (
        [&] { return window.getScreenBounds() == row.expected && OnScreen (handle) == row.expected; }, 5000));
    qztest::DispatchMessagesFor (300); // a period: nothing may move it from there

    EXPECT_EQ (OnScreen (handle), row.expected) << OnScreen (handle).toString();
    EXPECT_EQ (window.getScreenBounds(), row.expected) << window.getScreenBounds().toString();
    window.removeFromDesktop();
}

INSTANTIATE_TEST_SUITE_P (UnderASlowWindowManager, WindowPlaceTest, ::testing::ValuesIn (kPlaceCases),
                          [] (const auto& info) { return std::string (info.param.name); });
