// sarvik-test-tray-area: the smallest XEmbed tray area, for end-to-end tests. It owns
// _NET_SYSTEM_TRAY_S<screen>, docks every icon that asks into its own 200 x 32 window at the
// top-left corner (left to right), and prints "ready" and then "docked <window> <w>x<h>" for
// each icon on standard output. SIGTERM ends it.
//
// As strict as the common real areas: an icon gets the size its WM_NORMAL_HINTS ask for (the
// minimum size, else the base size, else 1 x 1), and the icon's window goes into the area's
// save-set, so when the area ends the X server hands it back to the root window, mapped.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace
{
// An icon can vanish between asking to dock and being docked; the area carries on.
int IgnoreXError (Display*, XErrorEvent*)
{
    return 0;
}

// A 32-bit client message of `type` to `window` (time first, then the data), flushed.
void SendClientMessage (Display* display, Window window, Atom type, long mask, long l1, long l2, long l3)
{
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = window;
    message.xclient.message_type = type;
    message.xclient.format = 32;
    message.xclient.data.l[0] = CurrentTime;
    message.xclient.data.l[1] = l1;
    message.xclient.data.l[2] = l2;
    message.xclient.data.l[3] = l3;
    XSendEvent (display, window, False, mask, &message);
    XSync (display, False);
}
} // namespace

int main()
{
    XSetErrorHandler (&IgnoreXError);
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "sarvik-test-tray-area: no display\n");
        return 1;
    }
    const int screen = DefaultScreen (display);
    const Window root = RootWindow (display, screen);
    const Window area = XCreateSimpleWindow (display, root, 0, 0, 200, 32, 0, 0, 0x303030);
    XSelectInput (display, area, SubstructureNotifyMask);
    // A panel, as a desktop's tray area is: a window manager keeps it above the programs' windows,
    // at the screen's corner where it was put.
    XSizeHints place{};
    place.flags = USPosition | PPosition;
    XSetWMNormalHints (display, area, &place);
    const Atom dock = XInternAtom (display, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty (display, area, XInternAtom (display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                     reinterpret_cast<const unsigned char*> (&dock), 1);
    XMapWindow (display, area);

    const Atom selection = XInternAtom (display, ("_NET_SYSTEM_TRAY_S" + std::to_string (screen)).c_str(), False);
    const Atom opcode = XInternAtom (display, "_NET_SYSTEM_TRAY_OPCODE", False);
    const Atom manager = XInternAtom (display, "MANAGER", False);
    const Atom xembed = XInternAtom (display, "_XEMBED", False);
    XSetSelectionOwner (display, selection, area, CurrentTime);
    if (XGetSelectionOwner (display, selection) != area)
    {
        std::fprintf (stderr, "sarvik-test-tray-area: the tray selection is taken\n");
        return 1;
    }

    SendClientMessage (display, root, manager, StructureNotifyMask, (long) selection, (long) area, 0);
    std::printf ("ready\n");
    std::fflush (stdout);

    int docked = 0;
    for (;;)
    {
        XEvent event;
        XNextEvent (display, &event);
        if (event.type != ClientMessage || event.xclient.message_type != opcode || event.xclient.data.l[1] != 0)
            continue;
        const Window icon = (Window) event.xclient.data.l[2];
        XSizeHints hints{};
        long supplied = 0;
        unsigned width = 1, height = 1;
        if (XGetWMNormalHints (display, icon, &hints, &supplied) != 0)
        {
            if ((hints.flags & PMinSize) != 0)
                width = (unsigned) std::max (hints.min_width, 1), height = (unsigned) std::max (hints.min_height, 1);
            else if ((hints.flags & PBaseSize) != 0)
                width = (unsigned) std::max (hints.base_width, 1), height = (unsigned) std::max (hints.base_height, 1);
        }
        XAddToSaveSet (display, icon);
        XReparentWindow (display, icon, area, 4 + 28 * docked, 4);
        XResizeWindow (display, icon, width, height);
        XMapRaised (display, icon);

        SendClientMessage (display, icon, xembed, NoEventMask, 0 /* XEMBED_EMBEDDED_NOTIFY */, 0, (long) area);
        ++docked;
        std::printf ("docked %lu %ux%u\n", (unsigned long) icon, width, height);
        std::fflush (stdout);
    }
}
