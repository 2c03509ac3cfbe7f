// First to include the toolkit: it gives its X headers only to the file that asks before.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "WindowSystem.h"

#include <Common/X11/WindowActivation.h>

namespace zov::WindowSystem
{
#if JUCE_LINUX
namespace
{
::Window WindowOf (juce::Component& component)
{
    // A component that is not on the desktop has no peer, and 0 then stands for no window, which
    // each caller checks.
    auto* peer = component.getPeer();
    return peer != nullptr ? (::Window) peer->getNativeHandle() : 0;
}
} // namespace

bool HasWindowManager()
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr)
        return false;
    // X calls are made under the toolkit's display lock, which guards the display it shares.
    juce::XWindowSystemUtilities::ScopedXLock lock;
    return x11::WindowManagerRuns (display);
}

void Raise (juce::Component& component)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    const auto window = WindowOf (component);
    if (display == nullptr || window == 0)
        return;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    XRaiseWindow (display, window);
    // Flushing sends the request at once rather than leaving it in the output buffer.
    XFlush (display);
}

bool Grab (juce::Component& component)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    const auto window = WindowOf (component);
    if (display == nullptr || window == 0)
        return false;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    // Our own windows still get their clicks (owner events); the rest come to this one.
    const unsigned int mask =
        ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask;
    // No confining window and no cursor are passed, so the pointer moves freely and keeps its
    // shape.
    if (XGrabPointer (display, window, True, mask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime) !=
        GrabSuccess)
        return false;
    // The pointer is grabbed first; when the keyboard grab then fails, the pointer is released so
    // that no half grab remains.
    if (XGrabKeyboard (display, window, True, GrabModeAsync, GrabModeAsync, CurrentTime) != GrabSuccess)
    {
        XUngrabPointer (display, CurrentTime);
        return false;
    }
    XFlush (display);
    return true;
}

void Release()
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr)
        return;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    // Both ungrabs are sent whichever grabs are held; ungrabbing what is not held has no effect in
    // X.
    XUngrabPointer (display, CurrentTime);
    XUngrabKeyboard (display, CurrentTime);
    XFlush (display);
}
#else
// Off Linux no server is asked: a window manager is taken to exist, raising does nothing and Grab
// reports failure.
bool HasWindowManager()
{
    return true;
}
void Raise (juce::Component&) {}
bool Grab (juce::Component&)
{
    return false;
}
void Release() {}
#endif
} // namespace zov::WindowSystem
