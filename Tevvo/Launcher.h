#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace zov::tevvo
{
// What the launcher needs from the system, so that its decisions can be tested in-process.
struct LauncherServices
{
    std::function<void (int milliseconds)> sleep;
    std::function<int()> screenDpi;
    std::function<bool()> isPrecisionTouchpadEnabled;
    // Starts a program detached, without a shell; false when it could not be started.
    std::function<bool (const std::string& program, const std::vector<std::string>& arguments)> startDetached;
    std::function<void (const std::string& path)> openWithDefaultApp;
    // The process with this id still runs.
    std::function<bool (unsigned long pid)> processRunning;
    // A file or folder exists at the path (relative paths count from the current folder).
    std::function<bool (const std::string& path)> pathExists;
    // The settings program beside the launcher's own program file.
    std::string settingsProgramPath;
    // Exit codes are 8 bits on some systems: a larger DPI exits with this limit, and the DPI
    // is also written as a decimal line to dpiOutput when that is set.
    int exitCodeLimit = 255;
    std::ostream* dpiOutput = nullptr;
};

// The launcher's main: args are the process arguments (program path first), rawCommandLine
// the command line as one text. Returns the exit code.
int RunLauncher (const std::vector<std::string>& args, const std::string& rawCommandLine,
                 const LauncherServices& services);
} // namespace zov::tevvo
