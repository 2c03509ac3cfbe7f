// WvGamingUI: the settings program.
#include <App/QzGamingUIApplication.h>

#include <Common/X11/DisplayCheck.h>
#include <Common/X11/WindowManagerAtoms.h>

#include <cstdio>
#include <cstring>

namespace
{
zov::platform::TerminationSignals* terminationSignals = nullptr;

bool HasCloseOption (int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp (argv[i], "--close") == 0)
            return true;
    return false;
}
} // namespace

int main (int argc, char* argv[])
{
    // Before any thread exists, so SIGTERM and SIGHUP reach only the descriptor.
    zov::platform::TerminationSignals signals;
    terminationSignals = &signals;
    // A bare X server lacks what a window manager would make; the connection outlives JUCE's.
    void* atoms = zov::x11::OpenDisplayWithWindowManagerAtoms();
    // Without a display the window cannot be made: say so before anything (the service, the
    // background program) is started. "--close" only ends the running instance and needs none.
    if (atoms == nullptr && !HasCloseOption (argc, argv))
    {
        std::fprintf (stderr, "%s\n", zov::x11::DescribeUnopenedDisplay ("WvGamingUI").c_str());
        return 1;
    }
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase*
    { return new zov::QzGamingUIApplication (*terminationSignals); };
    const int result = juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
    zov::x11::CloseDisplay (atoms);
    return result;
}
