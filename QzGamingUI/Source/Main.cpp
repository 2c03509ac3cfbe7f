// WvGamingUI: the settings program.
#include "App/QzGamingUIApplication.h"

#include "Common/X11/WindowManagerAtoms.h"

namespace
{
zov::platform::TerminationSignals* terminationSignals = nullptr;

} // namespace

int main (int argc, char* argv[])
{
    // Before any thread exists, so SIGTERM and SIGHUP reach only the descriptor.
    zov::platform::TerminationSignals signals;
    terminationSignals = &signals;
    // A bare X server lacks what a window manager would make; the connection outlives JUCE's.
    void* atoms = zov::x11::OpenDisplayWithWindowManagerAtoms();
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase*
    { return new QzGamingUIApplication (*terminationSignals); };
    const int result = juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
    zov::x11::CloseDisplay (atoms);
    return result;
}
