#pragma once

namespace zov
{
// Called first by every function that waits on the mouse (Common/Mouse's device calls): on
// the toolkit's message thread it breaks the rule of Common/Platform/WaitRule.h (an error line
// in the log; with QZ_THREAD_RULE=abort, as in the suites, an abort). Also makes the platform's
// downloads check the same thread.
void ExpectOffMessageThread (const char* what);

// Points the platform's rule at the toolkit's message thread (done before any check runs; safe
// to call again).
void InstallMessageThreadRule();
} // namespace zov
