// Marks a native window as an X11 notification before it is shown, so the window manager neither
// focuses nor activates it; the define exposes the toolkit's X11 headers, and on other platforms
// the function does nothing. The caller must run it after the peer exists but before showing.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "NoticeWindow.h"

namespace zov::tray
{
void MarkAsNotice (juce::ComponentPeer& peer)
{
#if JUCE_LINUX
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    const auto window = (::Window) peer.getNativeHandle();
    // No display or no native window yet leaves the window as it is.
    if (display == nullptr || window == 0)
        return;
    // The lock is held across every X call below.
    juce::XWindowSystemUtilities::ScopedXLock lock;
    if (auto* hints = XAllocWMHints())
    {
        hints->flags = InputHint | StateHint;
        // Input False tells the window manager not to give the window keyboard focus.
        hints->input = False;
        hints->initial_state = NormalState;
        XSetWMHints (display, window, hints);
        XFree (hints);
    }
    const Atom notification = XInternAtom (display, "_NET_WM_WINDOW_TYPE_NOTIFICATION", False);
    XChangeProperty (display, window, XInternAtom (display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                     PropModeReplace, reinterpret_cast<const unsigned char*> (&notification), 1);
    // Above other windows, and in no task bar or pager (set before the window is shown, when the
    // window manager reads it).
    const Atom states[] = {XInternAtom (display, "_NET_WM_STATE_ABOVE", False),
                           XInternAtom (display, "_NET_WM_STATE_SKIP_TASKBAR", False),
                           XInternAtom (display, "_NET_WM_STATE_SKIP_PAGER", False)};
    XChangeProperty (display, window, XInternAtom (display, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                     reinterpret_cast<const unsigned char*> (states), 3);
    // Shown without taking the focus from the active window.
    const long userTime = 0;
    XChangeProperty (display, window, XInternAtom (display, "_NET_WM_USER_TIME", False), XA_CARDINAL, 32,
                     PropModeReplace, reinterpret_cast<const unsigned char*> (&userTime), 1);
    // Flushed so the hints reach the server before the window is mapped.
    XFlush (display);
#else
    juce::ignoreUnused (peer);
#endif
}
} // namespace zov::tray
