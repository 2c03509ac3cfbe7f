#include "QzBgServiceApplication.h"

#include <Common/Platform/TerminationSignals.h>

namespace
{
zov::platform::TerminationSignals* terminationSignals = nullptr;
}

int main (int argc, char* argv[])
{
    // Made before any thread starts, so SIGTERM (the session's end, the unit's stop) reaches
    // the program as an orderly quit.
    zov::platform::TerminationSignals signals;
    terminationSignals = &signals;
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase*
    { return new zov::bg::QzBgServiceApplication (terminationSignals); };
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
