#pragma once

#include "Types.h"

#include <functional>
#include <string>
#include <vector>

// Starting programs detached, from an argument vector, never through a shell.
namespace zov::platform
{
struct SpawnOptions
{
    std::string workingFolder; // empty: the caller's
    bool asSessionUser = true; // Linux, when running as root: run as the console session's user
                               // (uid, gid, groups, HOME, USER, XDG_RUNTIME_DIR)
    bool hideWindow = false;   // Windows: no console window
    // Linux, when running as root: the session whose user runs the program (kNoSession: the
    // console session).
    SessionId targetSession = kNoSession;
    // Linux: "NAME=value" entries that the program gets in place of (or beside) ours.
    std::vector<std::string> setEnvironment;
    // Linux: runs with the program's id after it is made and before it runs its file, so the
    // caller can place it (e.g. in a cgroup of its own) before anything of it starts.
    std::function<void (ProcessId)> beforeExec;
    // Linux: >= 0 waits that long for the program's end and reports its exit code.
    int waitForExitMs = -1;
};

struct SpawnResult
{
    bool started = false;
    ProcessId pid = 0;
    int error = 0; // errno / GetLastError of the failure
    // With waitForExitMs: the program's exit code (-1 when killed by a signal or still running).
    int exitCode = -1;
    bool timedOut = false;
};

// argv[0] is the program: an absolute path, or a bare name looked up in PATH. The child does
// not inherit our descriptors, its standard input, output and error are /dev/null, it runs in
// its own session and is not our child to reap (Linux). Fails when the program cannot be
// executed.
SpawnResult SpawnDetached (const std::vector<std::string>& argv, const SpawnOptions& options = {});

// Linux: the display variables (DISPLAY, XAUTHORITY, WAYLAND_DISPLAY) among "NAME=value"
// entries (our own environment when none are given), in that order; empty when neither DISPLAY
// nor WAYLAND_DISPLAY has a value.
std::vector<std::string> DisplayVariables (const std::vector<std::string>& environment);
std::vector<std::string> DisplayVariables();

// The Windows command line of an argument vector: arguments joined by single spaces; an argument
// holding white space or a double quote goes in double quotes, with inner quotes as \" and the
// backslashes before a quote doubled, so the child reads back exactly that argument; empty
// arguments add nothing.
std::string JoinCommandLine (const std::vector<std::string>& argv);
} // namespace zov::platform
