/*
 * Reads figures about a process or thread from its /proc text files, for measuring tools. Each
 * function opens its file afresh, parses only the fields it needs, and returns -1, false or an
 * empty list when the file is missing or malformed. Threads samples every task's comm and
 * schedstat. ThreadsSince subtracts two such samples, matching threads by id.
 */
#include "ProcFigures.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/syscall.h>
#include <unistd.h>

namespace qztest
{
std::string ProcFolder (pid_t pid)
{
    return "/proc/" + std::to_string (pid);
}

long CpuTicks (const std::string& proc)
{
    std::ifstream in (proc + "/stat");
    const std::string stat ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    // Fields count from the state, after the name's closing parenthesis (the name may hold any).
    const auto close = stat.rfind (')');
    // A gone process gives an empty text and so npos. There must be room for the space and the
    // state letter after ')', else -1.
    if (close == std::string::npos || close + 2 >= stat.size())
        return -1;
    std::istringstream fields (stat.substr (close + 2));
    std::string field;
    long ticks = 0;
    // i numbers the fields as proc's stat documents them: the state is field 3, so utime is 14 and
    // stime 15, and reading stops after 15. A file cut short sums only what was read.
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15) // utime, stime
            ticks += std::atol (field.c_str());
    return ticks;
}

double TicksToMs (long ticks)
{
    // Converts with the clock rate from sysconf: 250 ticks at 100 per second give 2500 ms.
    return double (ticks) * 1000.0 / double (::sysconf (_SC_CLK_TCK));
}

long StatusNumber (const std::string& proc, const std::string& key)
{
    std::ifstream in (proc + "/status");
    for (std::string line; std::getline (in, line);)
        if (line.rfind (key + ":", 0) == 0)
            return std::atol (line.c_str() + key.size() + 1);
    return -1;
}

long ThreadSyscall (const std::string& proc)
{
    std::ifstream in (proc + "/syscall");
    std::string first;
    // "running" while on a processor; else the call's number, then its arguments.
    if (!(in >> first) || first.empty() || !std::isdigit (static_cast<unsigned char> (first[0])))
        return -1;
    return std::atol (first.c_str());
}

bool ThreadAwaitsOneDescriptor (const std::string& proc)
{
    std::ifstream in (proc + "/syscall");
    long call = -1;
    std::string descriptors, count, timeout;
    // The call's number, then its arguments in hex: poll's (descriptors, count, milliseconds),
    // ppoll's (descriptors, count, time limit or null).
    if (!(in >> call >> descriptors >> count >> timeout))
        return false;
    // The arguments are printed with a 0x prefix, which strtoull accepts in base 16.
    const auto number = [] (const std::string& hex) { return std::strtoull (hex.c_str(), nullptr, 16); };
    if (number (count) != 1)
        return false;
#ifdef SYS_poll
    // poll's time limit is an int and negative means no limit. The file prints it as a 64-bit
    // value, so all bits set cast to int gives -1.
    if (call == SYS_poll)
        return static_cast<int> (number (timeout)) < 0;
#endif
    // For ppoll a null time-limit pointer, read as 0, means no limit. Where SYS_poll is not
    // defined, only ppoll is recognised.
    return call == SYS_ppoll && number (timeout) == 0;
}

int SharedMemorySegments (pid_t pid)
{
    std::ifstream in (ProcFolder (pid) + "/maps");
    if (!in)
        return -1;
    int segments = 0;
    for (std::string line; std::getline (in, line);)
        segments += line.find (" /SYSV") != std::string::npos ? 1 : 0;
    return segments;
}

std::vector<ThreadFigures> Threads (pid_t pid)
{
    std::vector<ThreadFigures> threads;
    std::error_code ec;
    // The error_code form makes a missing task folder end the loop at once, giving an empty list.
    for (const auto& task : std::filesystem::directory_iterator (ProcFolder (pid) + "/task", ec))
    {
        ThreadFigures thread;
        thread.id = task.path().filename().string();
        std::ifstream comm (task.path() / "comm");
        std::getline (comm, thread.name);
        std::ifstream schedstat (task.path() / "schedstat");
        long long waitNs = 0;
        // schedstat holds CPU nanoseconds, wait nanoseconds and runs. A thread whose file cannot
        // be read, for example because it ended after the listing, is left out.
        if (schedstat >> thread.cpuNs >> waitNs >> thread.runs)
            threads.push_back (thread);
    }
    return threads;
}

std::vector<ThreadFigures> ThreadsSince (const std::vector<ThreadFigures>& before,
                                         const std::vector<ThreadFigures>& after)
{
    std::vector<ThreadFigures> delta;
    // Each later thread is copied and matched by id. A thread with no earlier match keeps its
    // totals, which counts it from zero. Threads only in before never enter the loop.
    for (auto thread : after)
    {
        for (const auto& earlier : before)
            if (earlier.id == thread.id)
            {
                thread.cpuNs -= earlier.cpuNs;
                thread.runs -= earlier.runs;
            }
        delta.push_back (thread);
    }
    return delta;
}
} // namespace qztest
