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
        if (arg.find_first_of (" \t\n\v\"") == std::string::npos)
        {
            line += arg;
            continue;
        }
        // The child's argument parser reads backslashes literally except before a quote, where
        // each pair stands for one backslash: double the backslashes that precede a quote (inner
        // or the closing one), so an argument can never end the quoting early.
        line += '"';
        size_t backslashes = 0;
        for (char c : arg)
        {
            if (c == '\\')
            {
                ++backslashes;
                continue;
            }
            if (c == '"')
                line.append (backslashes * 2 + 1, '\\');
            else
                line.append (backslashes, '\\');
            backslashes = 0;
            line += c;
        }
        line.append (backslashes * 2, '\\');
        line += '"';
    }
    return line;
}
} // namespace zov::platform
