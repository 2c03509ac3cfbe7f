#pragma once

#include <string>
#include <vector>

namespace settingstest
{
struct ProgramResult
{
    int exitCode = -1;  // -1 when it could not run or did not exit normally
    std::string output; // standard output
};

// Runs argv (argv[0] a path) to its end, without a shell; extraEnvironment holds "NAME=value".
ProgramResult RunProgram (const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment = {});

// Polls until the file exists and is non-empty, for at most about ten seconds.
bool WaitForFile (const std::string& path);
} // namespace settingstest
