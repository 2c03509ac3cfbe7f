#include "ProcFigures.h"

#include <fstream>
#include <iterator>
#include <sstream>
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
    if (close == std::string::npos || close + 2 >= stat.size())
        return -1;
    std::istringstream fields (stat.substr (close + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15) // utime, stime
            ticks += std::atol (field.c_str());
    return ticks;
}

double TicksToMs (long ticks)
{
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
} // namespace qztest
