#include "TrayApplication.h"

#include "Common/Platform/TerminationSignals.h"

int main (int argc, char* argv[])
{
    // Before any thread starts, so every thread leaves SIGTERM and SIGHUP to the event loop.
    zov::platform::TerminationSignals signals;
    QzGamingTrayApplication::terminationSignals = &signals;
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase*
    { return new QzGamingTrayApplication(); };
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
