/*
 * Opens an X connection and interns a fixed set of window-manager atoms on it, which creates any
 * the server lacks. The connection stays open for the caller, so the atoms last until
 * CloseDisplay.
 */
#include "WindowManagerAtoms.h"

#include <X11/Xlib.h>

namespace zov::x11
{
void* OpenDisplayWithWindowManagerAtoms (const char* displayName)
{
    Display* display = XOpenDisplay (displayName);
    if (display == nullptr)
        return nullptr;
    const char* names[] = {"WM_PROTOCOLS",        "WM_TAKE_FOCUS",   "WM_DELETE_WINDOW",
                           "_NET_WM_PING",        "WM_CHANGE_STATE", "WM_STATE",
                           "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",   "_NET_WM_STATE_HIDDEN"};
    for (auto* name : names)
        XInternAtom (display, name, False);
    XSync (display, False);
    return display;
}

void CloseDisplay (void* display)
{
    // Null, as returned for a display that failed to open, is accepted and does nothing.
    if (display != nullptr)
        XCloseDisplay (static_cast<Display*> (display));
}
} // namespace zov::x11
