#pragma once

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qztest
{
struct ChildOptions
{
    // "NAME=value" replaces or adds a variable; "NAME" alone removes it.
    std::vector<std::string> environment;
    bool captureOutput = false; // standard output on a pipe, read with ReadOutput/ReadLine
    std::string errorFile;      // standard error appended there; empty: inherited
    std::string workingFolder;  // empty: ours
    // Standard input on a pipe this object holds open until CloseInput or its end, so the child
    // learns (end of input) when its starter is gone, however it went.
    bool holdInput = false;
    // A PID namespace (an open /proc/<pid>/ns/pid) the child is made in; -1: ours.
    int pidNamespaceFd = -1;
};

// A program started from an argument vector (never through a shell), with deadlines on every
// wait. The destructor stops it (SIGTERM, then SIGKILL after two seconds) and reaps it.
class ChildProcess
{
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess (const ChildProcess&) = delete;
    ChildProcess& operator= (const ChildProcess&) = delete;

    // argv[0] is a path. False (and nothing running) when it could not be started.
    bool Start (const std::vector<std::string>& argv, const ChildOptions& options = {});

    pid_t Pid() const { return pid; }
    bool IsRunning();

    // Its exit code (128 + signal when a signal ended it), or nothing when it still runs at the
    // deadline.
    std::optional<int> WaitForExit (int timeoutMs);
    // SIGTERM, then SIGKILL when it has not ended within graceMs; its exit code.
    int Stop (int graceMs = 2000);
    bool Signal (int signalNumber);
    // After it ended: whether a signal ended it.
    bool EndedBySignal() const { return bySignal; }

    void CloseInput();

    // What it printed until it closed its output or the deadline passed.
    std::string ReadOutput (int timeoutMs);
    // One line without its newline; nothing at the deadline or the end of its output.
    std::optional<std::string> ReadLine (int timeoutMs);

private:
    bool ReadSome (int timeoutMs);

    pid_t pid = -1;
    int outFd = -1;
    int inFd = -1;
    std::optional<int> exitCode;
    bool bySignal = false;
    std::string pending;
};

struct RunResult
{
    int exitCode = -1; // -1: it could not be started or outlived the deadline (then killed)
    std::string output;
};

// Runs a program to its end with its output captured; killed at the deadline.
RunResult RunToEnd (const std::vector<std::string>& argv, const std::vector<std::string>& environment = {},
                    int timeoutMs = 30000);
// The same for a child already started with its output captured.
RunResult CollectRun (ChildProcess& child, int timeoutMs);

// Polls the condition every stepMs until it holds or the deadline passes; its last answer.
bool WaitUntil (const std::function<bool()>& condition, int timeoutMs, int stepMs = 10);

// Whether the process is stopped (by SIGSTOP, say), as /proc shows it: a stop signal takes
// effect a moment after kill returns.
bool IsStopped (pid_t pid);
} // namespace qztest
