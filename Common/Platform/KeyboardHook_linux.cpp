#include "KeyboardHook.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <cstdlib>

namespace zov::platform
{
namespace
{
const char* grabFailure (int status)
{
    switch (status)
    {
        case AlreadyGrabbed:
            return "another program holds the keyboard (AlreadyGrabbed)";
        case GrabFrozen:
            return "the keyboard is frozen by another program's grab (GrabFrozen)";
        case GrabInvalidTime:
            return "the X server refused the grab time (GrabInvalidTime)";
        case GrabNotViewable:
            return "the root window is not viewable (GrabNotViewable)";
        default:
            return "the X server refused the keyboard grab";
    }
}

// An active grab of the whole keyboard on a connection of our own: the keys reach only us, on
// whichever thread pumps the connection's descriptor. Detectable auto-repeat makes a held key
// arrive as repeated presses and one release, as on Windows.
class X11KeySource : public KeySource
{
public:
    explicit X11KeySource (KeyHookChain& c)
        : chain (c)
    {
    }
    ~X11KeySource() override { Stop(); }

    bool Start (Sink newSink, std::string& reason) override
    {
        const auto pump = chain.GetDescriptorPump();
        if (!pump)
        {
            reason = "no event loop pumps the keyboard capture";
            return false;
        }
        const char* displayName = std::getenv ("DISPLAY");
        if (displayName == nullptr || *displayName == '\0')
        {
            reason = "no X display (DISPLAY is not set); recording needs X11 or XWayland";
            return false;
        }
        Display* display = XOpenDisplay (nullptr);
        if (display == nullptr)
        {
            reason = std::string ("cannot open the X display ") + displayName;
            return false;
        }
        Bool supported = False;
        XkbSetDetectableAutoRepeat (display, True, &supported);
        const int status =
            XGrabKeyboard (display, DefaultRootWindow (display), False, GrabModeAsync, GrabModeAsync, CurrentTime);
        if (status != GrabSuccess)
        {
            reason = grabFailure (status);
            XCloseDisplay (display);
            return false;
        }
        XFlush (display);

        state = std::make_shared<State>();
        state->display = display;
        state->sink = std::move (newSink);
        state->pump = pump;
        state->fd = ConnectionNumber (display);
        std::weak_ptr<State> weak = state;
        pump.Watch (state->fd,
                    [weak]
                    {
                        if (auto s = weak.lock())
                            Drain (s);
                    });
        // Events that arrived with the grab's reply are already queued and would wait for
        // the next one to make the descriptor readable.
        Drain (state);
        return true;
    }

    void Stop() override
    {
        auto s = std::move (state);
        if (s == nullptr || s->display == nullptr || s->stopped)
            return;
        s->stopped = true;
        XUngrabKeyboard (s->display, CurrentTime);
        XFlush (s->display);
        s->pump.Unwatch (s->fd);
        // A hook may stop the capture from inside the drain: the connection is closed when the
        // drain has finished with it.
        if (s->draining == 0)
            Close (*s);
    }

private:
    struct State
    {
        Display* display = nullptr;
        Sink sink;
        DescriptorPump pump;
        int fd = -1;
        int draining = 0;
        bool stopped = false;
    };

    static void Close (State& s)
    {
        if (s.display != nullptr)
            XCloseDisplay (s.display);
        s.display = nullptr;
    }

    static void Drain (const std::shared_ptr<State>& s)
    {
        ++s->draining;
        while (!s->stopped && s->display != nullptr && XPending (s->display) > 0)
        {
            XEvent event;
            XNextEvent (s->display, &event);
            if (event.type != KeyPress && event.type != KeyRelease)
                continue;
            const auto& key = event.xkey;
            const int evdev = static_cast<int> (key.keycode) - 8;
            RawKeyEvent e;
            e.vkCode = VirtualKeyForEvdevCode (evdev);
            if (e.vkCode == 0)
                continue; // grabbed, so swallowed, but nothing a recorder could play back
            e.scanCode = evdev;
            e.isKeyDown = event.type == KeyPress;
            const bool isAlt = e.vkCode == 0xA4 || e.vkCode == 0xA5;
            const bool isCtrl = e.vkCode == 0xA2 || e.vkCode == 0xA3;
            // The event's modifier state is the one before it; an Alt press already counts.
            const bool altHeld = (key.state & Mod1Mask) != 0 || (isAlt && e.isKeyDown);
            const bool ctrlHeld = (key.state & ControlMask) != 0 || (isCtrl && e.isKeyDown);
            e.isSystemKey = (altHeld && !ctrlHeld) || e.vkCode == 0x79;
            e.flags = (IsExtendedEvdevCode (evdev) ? RawKeyEvent::kFlagExtended : 0) |
                      (altHeld ? RawKeyEvent::kFlagAltDown : 0) | (e.isKeyDown ? 0 : RawKeyEvent::kFlagUp);
            e.time = static_cast<int> (key.time);
            auto sink = s->sink; // the capture may stop (and drop its sink) inside the call
            if (sink)
                sink (&e);
        }
        if (--s->draining == 0 && s->stopped)
            Close (*s);
    }

    KeyHookChain& chain;
    std::shared_ptr<State> state;
};
} // namespace

std::shared_ptr<KeySource> MakeSystemKeySource (KeyHookChain& chain)
{
    return std::make_shared<X11KeySource> (chain);
}
} // namespace zov::platform
