#include "Spawn.h"

namespace zov::platform
{
std::string JoinCommandLine (const std::vector<std::string>& argv)
{
    std::string line;
    for (const auto& arg : argv)
    {
        if (arg.empty())
            continue;
        if (!line.empty())
            line += ' ';
        if (arg.find_first_of (" \"") == std::string::npos)
        {
            line += arg;
            continue;
        }
        line += '"';
        for (char c : arg)
        {
            if (c == '"')
                line += '\\';
            line += c;
        }
        line += '"';
    }
    return line;
}
} // namespace zov::platform
