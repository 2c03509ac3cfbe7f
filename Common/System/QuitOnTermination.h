#pragma once

#include <Common/Platform/TerminationSignals.h>

namespace zov::sarvik
{
// Makes a request to end the program (SIGTERM, SIGHUP, the console's close) reach the running
// JUCE application as systemRequestedQuit on the message thread. Call on the message thread once
// the application exists; the signals object must outlive the loop (or call StopQuitting...).
void QuitOnTerminationSignals (platform::TerminationSignals& signals);
void StopQuittingOnTerminationSignals (platform::TerminationSignals& signals);
} // namespace zov::sarvik
