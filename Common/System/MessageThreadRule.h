#pragma once

namespace zov
{
// Called first by every function that can wait on the mouse, a child process or a thread
// (Common/Mouse's device calls, the manager's start and end, the interface font's wait): on the
// toolkit's message thread it breaks the rule of Common/Platform/WaitRule.h (an error line in the
// log; with QZ_THREAD_RULE=abort, as in the suites, an abort). Also makes the platform's
// downloads and child processes check the same thread.
void ExpectOffMessageThread (const char* what);

// Called first by a program's shutdown: its message loop has ended and its windows are gone, so
// from then on its main thread answers nothing and may wait, each wait bounded, for its threads
// and its device work to end.
void MessageLoopEnded();

// Points the platform's rule at the toolkit's message thread (done before any check runs; safe
// to call again).
void InstallMessageThreadRule();
} // namespace zov
