#pragma once

#include <string>

namespace peer
{
// Blocks SIGTERM, SIGHUP, SIGINT and SIGUSR1 for the process (call first in main).
void BlockSignals();
// Waits for one of them, at most timeoutMs (-1: for ever); the signal, or 0 on time-out.
int WaitSignal (int timeoutMs);
// Starts a program of our own folder unless one of that name runs already.
void StartIfMissing (const std::string& name);
} // namespace peer
