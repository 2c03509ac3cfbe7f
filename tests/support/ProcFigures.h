#pragma once

#include <string>
#include <sys/types.h>

// Figures of a running process or of one of its threads, from /proc, for the measuring tools.
// `proc` is a process's folder (ProcFolder) or a thread's ("/proc/<pid>/task/<tid>").
namespace qztest
{
std::string ProcFolder (pid_t pid);
// User plus system CPU time in clock ticks; -1 when it cannot be read.
long CpuTicks (const std::string& proc);
double TicksToMs (long ticks);
// A number from the status file ("VmRSS" in kB, "voluntary_ctxt_switches"); -1 when absent.
long StatusNumber (const std::string& proc, const std::string& key);
} // namespace qztest
