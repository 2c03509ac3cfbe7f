#include "Logging.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zov
{
namespace
{
// The process's own arguments, as the kernel has them (already narrow on this system).
std::vector<std::string> ReadProcessArguments()
{
    std::ifstream input ("/proc/self/cmdline", std::ios::binary);
    const std::string all ((std::istreambuf_iterator<char> (input)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    size_t begin = 0;
    while (begin < all.size())
    {
        auto end = all.find ('\0', begin);
        if (end == std::string::npos)
            end = all.size();
        arguments.push_back (all.substr (begin, end - begin));
        begin = end + 1;
    }
    return arguments;
}

void RunWithArguments (const std::vector<std::string>& arguments, const CommandLineFunction& fn)
{
    // Separate copies and a null-ended pointer array; fn may reorder the pointers, the copies
    // stay owned here and are freed once.
    std::vector<std::vector<char>> copies;
    copies.reserve (arguments.size());
    for (const auto& argument : arguments)
        copies.emplace_back (argument.c_str(), argument.c_str() + argument.size() + 1);

    std::vector<char*> pointers;
    for (auto& copy : copies)
        pointers.push_back (copy.data());
    pointers.push_back (nullptr);

    int argc = static_cast<int> (copies.size());
    fn (argc, pointers.data());
}
} // namespace

void RunWithCommandLineArgs (const CommandLineFunction& fn)
{
    RunWithArguments (ReadProcessArguments(), fn);
}

void RunWithCommandLineArgs (int argc, const wchar_t* const* argv, const CommandLineFunction& fn)
{
    // UTF-8, so no argument is cut short or lost whatever the locale.
    std::vector<std::string> arguments;
    for (int i = 0; i < argc && argv != nullptr; ++i)
        arguments.push_back (argv[i] != nullptr ? juce::String (argv[i]).toStdString() : std::string());
    RunWithArguments (arguments, fn);
}
} // namespace zov
