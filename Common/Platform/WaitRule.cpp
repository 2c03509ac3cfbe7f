/*
 * Keeps the process-wide no-wait rule. SetWaitRule stores a thread test and a report function in
 * atomics. ExpectMayWait uses them to report a wait on a forbidden thread once per name, or to
 * abort on every break when the environment asks for it.
 */
#include "WaitRule.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#if defined(__GLIBC__)
#include <execinfo.h>
#include <unistd.h>
#endif

namespace zov::platform
{
namespace
{
std::atomic<ThreadTest> noWaitThread{nullptr};
std::atomic<RuleReport> reporter{nullptr};

bool FirstBreakAt (const char* what)
{
    static std::mutex lock;
    static std::set<std::string> seen;
    std::lock_guard<std::mutex> guard (lock);
    // True only the first time a given name is seen, which keeps logging to one line per place.
    return seen.insert (what).second;
}
} // namespace

void SetWaitRule (ThreadTest isNoWaitThread, RuleReport report)
{
    noWaitThread = isNoWaitThread;
    reporter = report;
}

bool WaitRuleAborts()
{
    static const bool aborts = []
    {
        const char* value = std::getenv ("QZ_THREAD_RULE");
        return value != nullptr && std::strcmp (value, "abort") == 0;
    }();
    return aborts;
}

bool IsNoWaitThread()
{
    const auto test = noWaitThread.load();
    return test != nullptr && test();
}

void ExpectMayWait (const char* what)
{
    if (!IsNoWaitThread())
        return;
    const std::string line = std::string ("Thread rule broken: ") + what + " called on a message thread";
    const bool aborts = WaitRuleAborts();
    if (!aborts && !FirstBreakAt (what))
        return;
    if (const auto report = reporter.load())
        report (line.c_str());
    if (aborts)
    {
        std::fprintf (stderr, "%s\n", line.c_str());
        std::fflush (stderr);
#if defined(__GLIBC__)
        // Where it was called from, for the suite's output.
        void* frames[48];
        ::backtrace_symbols_fd (frames, ::backtrace (frames, 48), STDERR_FILENO);
#endif
        std::abort();
    }
    // Without a reporter the line goes to stderr; with one, the reporter has already written it.
    if (reporter.load() == nullptr)
        std::fprintf (stderr, "%s\n", line.c_str());
}
} // namespace zov::platform
