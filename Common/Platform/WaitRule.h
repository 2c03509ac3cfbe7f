#pragma once

// The rule every program keeps: no message thread waits on the mouse, the network, a child
// process or a thread. Each function that can wait on one of them calls ExpectMayWait first. A
// program with a message loop tells this layer which thread that is
// (Common/System/MessageThreadRule does it for the toolkit's message thread); without a test
// nothing is checked.
//
// A broken rule logs one error line per place. With QZ_THREAD_RULE=abort in the environment
// (every test main sets it, and the end-to-end sessions pass it to the programs) it prints the
// line and aborts, so the suite fails where the rule was broken.
namespace zov::platform
{
using ThreadTest = bool (*)();
using RuleReport = void (*) (const char* line);

// isNoWaitThread says whether the calling thread must not wait; report writes a broken rule's
// line to the program's log (stderr when none).
void SetWaitRule (ThreadTest isNoWaitThread, RuleReport report);

// Called first by a function that can wait on the mouse, the network, a child process or a
// thread; what names it.
void ExpectMayWait (const char* what);

// Whether the calling thread must not wait (a message thread): there a lock is only tried.
bool IsNoWaitThread();

// Whether a broken rule aborts the process (QZ_THREAD_RULE=abort, read once).
bool WaitRuleAborts();
} // namespace zov::platform
