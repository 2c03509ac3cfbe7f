#pragma once

#include <string>
#include <vector>

// Starting a program file with arguments, detached. True only once the program itself runs
// (Linux: the exec succeeded; Windows: the shell handed back a process). Never through a shell
// command line: Linux runs the file itself with the argument vector, Windows asks the shell to
// "open" the file (so an installer's elevation prompt still appears) with the arguments joined
// by the quoting rule of JoinCommandLine.
namespace zov::platform
{
bool StartProgram (const std::string& path, const std::vector<std::string>& arguments, bool hidden);
} // namespace zov::platform
