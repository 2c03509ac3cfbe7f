// Kept apart from the test main: Xlib's macros (None, Bool, Status) clash with GoogleTest.
#include <X11/Xlib.h>

namespace qztest
{
// A bare X server (Xvfb) has no window manager, so the atoms JUCE expects to exist are
// interned here on a connection that stays open for the whole run.
void* InternWindowManagerAtoms()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return nullptr;

    const char* names[] = { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                            "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                            "_NET_WM_STATE_HIDDEN" };
    for (auto* name : names)
        XInternAtom (display, name, False);
    XSync (display, False);
    return display;
}

void CloseDisplay (void* display)
{
    if (display != nullptr)
        XCloseDisplay (static_cast<Display*> (display));
}
} // namespace qztest
