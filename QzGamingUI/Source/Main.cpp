// WvGamingUI: the settings program.
#include "App/QzGamingUIApplication.h"

#include <X11/Xlib.h>

namespace
{
zov::platform::TerminationSignals* terminationSignals = nullptr;

// A bare X server has no window manager, and the toolkit looks up atoms that only a window
// manager makes: make them here, and keep this connection so they outlive a server reset.
Display* InternWindowManagerAtoms()
{
    Display* display = XOpenDisplay (nullptr);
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
} // namespace

int main (int argc, char* argv[])
{
    // Before any thread exists, so SIGTERM and SIGHUP reach only the descriptor.
    zov::platform::TerminationSignals signals;
    terminationSignals = &signals;
    Display* atoms = InternWindowManagerAtoms();
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase*
    { return new QzGamingUIApplication (*terminationSignals); };
    const int result = juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
    if (atoms != nullptr)
        XCloseDisplay (atoms);
    return result;
}
