#pragma once

#include <string>

namespace zov::tray
{
// A program file that can be started: a regular file (symlinks followed), executable on POSIX.
bool IsRunnableProgramFile (const std::string& path);
} // namespace zov::tray
