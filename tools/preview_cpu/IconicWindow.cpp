/*
 * Minimises or restores the window behind a JUCE peer over an X connection opened for this one
 * call. The peer's native handle is used as the X window id; its WM_STATE is replaced and the
 * window is unmapped or mapped; XSync flushes everything before the connection closes.
 */
#include "IconicWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace qztool
{
bool SetIconic (juce::ComponentPeer& peer, bool iconic)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    const auto window = (Window) (juce::pointer_sized_uint) peer.getNativeHandle();
    const Atom wmState = XInternAtom (display, "WM_STATE", False);
    const long state[2] = {iconic ? 3L /* IconicState */ : 1L /* NormalState */, 0L};
    XChangeProperty (display, window, wmState, wmState, 32, PropModeReplace, (const unsigned char*) state, 2);
    if (iconic)
        XUnmapWindow (display, window);
    else
        XMapWindow (display, window);
    XSync (display, False);
    XCloseDisplay (display);
    return true;
}
} // namespace qztool
