#include "WindowActivation.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <string>

namespace zov::x11
{
namespace
{
// A window may go while it is brought back; its error ends nothing.
int IgnoreError (Display*, XErrorEvent*)
{
    return 0;
}

// The server's time now, read from the notification of a property change on a window of our
// own. A window manager weighs an activation by its time against the user's last action: one
// dated 0 or long ago may be refused as focus stealing.
Time ServerTime (Display* display)
{
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    const Window window = XCreateWindow (display, DefaultRootWindow (display), -1, -1, 1, 1, 0, CopyFromParent,
                                         InputOnly, CopyFromParent, CWEventMask, &attributes);
    XChangeProperty (display, window, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    XWindowEvent (display, window, PropertyChangeMask, &event);
    XDestroyWindow (display, window);
    return event.xproperty.time;
}

// A request to the window manager about `window`, sent as the desktop's window-manager hints
// standard has it: a client message to the root window.
void AskWindowManager (Display* display, Window window, const char* type, long l0, long l1, long l2, long l3)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, type, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    XSendEvent (display, DefaultRootWindow (display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}
} // namespace

bool WindowManagerRuns (Display* display)
{
    const auto selection = "WM_S" + std::to_string (DefaultScreen (display));
    return XGetSelectionOwner (display, XInternAtom (display, selection.c_str(), False)) != None;
}

bool BringBack (const std::vector<unsigned long>& windows)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    const auto previousHandler = XSetErrorHandler (IgnoreError);
    const bool managed = WindowManagerRuns (display);
    const Time now = ServerTime (display);
    // Source indication 2: the request comes from the user (who opened the program again).
    constexpr long kFromUser = 2;
    for (const auto window : windows)
    {
        if (managed)
        {
            // Mapping an iconic window asks for its normal state; the window manager restores
            // and raises it on the activation, which also gives it the focus.
            XMapWindow (display, window);
            AskWindowManager (display, window, "_NET_WM_STATE", 0 /* remove */,
                              (long) XInternAtom (display, "_NET_WM_STATE_HIDDEN", False), 0, kFromUser);
            AskWindowManager (display, window, "_NET_ACTIVE_WINDOW", kFromUser, (long) now, 0, 0);
        }
        else
        {
            // Nobody else stacks the windows: each is mapped and raised in turn, the last on top.
            XMapRaised (display, window);
        }
    }
    if (!managed && !windows.empty())
        XSetInputFocus (display, windows.back(), RevertToParent, now);
    XSync (display, False);
    XSetErrorHandler (previousHandler);
    XCloseDisplay (display);
    return true;
}
} // namespace zov::x11
