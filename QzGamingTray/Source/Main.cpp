#include "QzGamingTrayApplication.h"

#include <Common/Platform/TerminationSignals.h>
#include <Common/X11/DisplayCheck.h>

#include <cstdio>
#include <cstring>

int main (int argc, char* argv[])
{
    // Without a display there is no tray to show: say so before anything starts. "--close"
    // only ends the running tray and needs none.
    bool closeAsked = false;
    for (int i = 1; i < argc; ++i)
        closeAsked = closeAsked || std::strcmp (argv[i], "--close") == 0;
    if (!closeAsked)
        if (const auto problem = zov::x11::DisplayProblem ("WvGamingTray"); !problem.empty())
        {
            std::fprintf (stderr, "%s\n", problem.c_str());
            return 1;
        }
    // Before any thread starts, so every thread leaves SIGTERM and SIGHUP to the event loop.
    zov::platform::TerminationSignals signals;
    zov::tray::QzGamingTrayApplication::terminationSignals = &signals;
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase*
    { return new zov::tray::QzGamingTrayApplication(); };
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
