// sarvik-test-tray-area: the smallest XEmbed tray area, for end-to-end tests. It owns
// _NET_SYSTEM_TRAY_S<screen>, docks every icon that asks into its own 200 x 32 window at the
// top-left corner (24 x 24 each, left to right), and prints "ready" and then "docked <window>"
// for each icon on standard output. SIGTERM ends it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <string>

namespace
{
// An icon can vanish between asking to dock and being docked; the area carries on.
int IgnoreXError (Display*, XErrorEvent*)
{
    return 0;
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

    XEvent announce{};
    announce.xclient.type = ClientMessage;
    announce.xclient.window = root;
    announce.xclient.message_type = manager;
    announce.xclient.format = 32;
    announce.xclient.data.l[0] = CurrentTime;
    announce.xclient.data.l[1] = (long) selection;
    announce.xclient.data.l[2] = (long) area;
    XSendEvent (display, root, False, StructureNotifyMask, &announce);
    XSync (display, False);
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
        XReparentWindow (display, icon, area, 4 + 28 * docked, 4);
        XResizeWindow (display, icon, 24, 24);
        XMapRaised (display, icon);

        XEvent notify{};
        notify.xclient.type = ClientMessage;
        notify.xclient.window = icon;
        notify.xclient.message_type = xembed;
        notify.xclient.format = 32;
        notify.xclient.data.l[0] = CurrentTime;
        notify.xclient.data.l[1] = 0; // XEMBED_EMBEDDED_NOTIFY
        notify.xclient.data.l[3] = (long) area;
        XSendEvent (display, icon, False, NoEventMask, &notify);
        XSync (display, False);
        ++docked;
        std::printf ("docked %lu\n", (unsigned long) icon);
        std::fflush (stdout);
    }
}
