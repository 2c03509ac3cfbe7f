#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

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

// One thread of a process, from its schedstat (nanosecond CPU time; a "run" is each time the
// scheduler put it on a processor, so an idle thread's runs are its wake-ups).
struct ThreadFigures
{
    std::string id;   // the thread's id
    std::string name; // its comm (16 characters at most)
    long long cpuNs = 0;
    long long runs = 0;
};
// The system call a thread (a thread's folder) is in now, by its number (SYS_futex, SYS_poll,
// ...): where an idle thread waits. -1 while it runs, or when it cannot be read.
long ThreadSyscall (const std::string& proc);
// Whether the thread waits, with no time limit, for one descriptor alone (poll or ppoll on a
// single one): a blocking read's wait, as Xlib's for a reply, never an event loop's.
bool ThreadAwaitsOneDescriptor (const std::string& proc);
// How many System V shared-memory segments the process has attached (a window's image shared
// with the X server is one); -1 when its maps cannot be read.
int SharedMemorySegments (pid_t pid);

// Every thread of the process now; empty when the process is gone.
std::vector<ThreadFigures> Threads (pid_t pid);
// What each thread did between two samples of the same process (threads that began meanwhile
// count from zero; threads that ended meanwhile are not listed).
std::vector<ThreadFigures> ThreadsSince (const std::vector<ThreadFigures>& before,
                                         const std::vector<ThreadFigures>& after);
} // namespace qztest
