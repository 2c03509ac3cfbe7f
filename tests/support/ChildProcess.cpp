#include "ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qztest
{
namespace
{
using Clock = std::chrono::steady_clock;

int MsLeft (Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
    return left > 0 ? static_cast<int> (left) : 0;
}

std::vector<std::string> MergedEnvironment (const std::vector<std::string>& changes)
{
    std::vector<std::string> result;
    for (char** e = environ; *e != nullptr; ++e)
        result.emplace_back (*e);
    for (const auto& change : changes)
    {
        const auto eq = change.find ('=');
        const std::string prefix = change.substr (0, eq) + "=";
        for (auto it = result.begin(); it != result.end();)
            it = it->rfind (prefix, 0) == 0 ? result.erase (it) : it + 1;
        if (eq != std::string::npos)
            result.push_back (change);
    }
    return result;
}

std::vector<char*> Pointers (std::vector<std::string>& texts)
{
    std::vector<char*> result;
    for (auto& t : texts)
        result.push_back (t.data());
    result.push_back (nullptr);
    return result;
}
} // namespace

ChildProcess::~ChildProcess()
{
    if (pid > 0)
        Stop();
    if (outFd >= 0)
        close (outFd);
    CloseInput();
}

void ChildProcess::CloseInput()
{
    if (inFd >= 0)
        close (inFd);
    inFd = -1;
}

bool ChildProcess::Start (const std::vector<std::string>& argv, const ChildOptions& options)
{
    if (argv.empty() || pid > 0)
        return false;
    if (outFd >= 0)
        close (outFd);
    outFd = -1;
    CloseInput();
    int pipeFds[2] = {-1, -1};
    if (options.captureOutput && pipe2 (pipeFds, O_CLOEXEC) != 0)
        return false;
    int inputFds[2] = {-1, -1};
    if (options.holdInput && pipe2 (inputFds, O_CLOEXEC) != 0)
    {
        if (options.captureOutput)
            close (pipeFds[0]), close (pipeFds[1]);
        return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    if (options.captureOutput)
        posix_spawn_file_actions_adddup2 (&actions, pipeFds[1], STDOUT_FILENO);
    if (options.holdInput)
        posix_spawn_file_actions_adddup2 (&actions, inputFds[0], STDIN_FILENO);
    if (!options.errorFile.empty())
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, options.errorFile.c_str(),
                                          O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (!options.workingFolder.empty())
        posix_spawn_file_actions_addchdir_np (&actions, options.workingFolder.c_str());

    auto args = argv;
    auto env = MergedEnvironment (options.environment);
    auto argPointers = Pointers (args);
    auto envPointers = Pointers (env);
    // The namespace for children is this thread's alone: set for this one spawn, then put back.
    int ownNamespace = -1;
    int error = 0;
    if (options.pidNamespaceFd >= 0)
    {
        ownNamespace = open ("/proc/thread-self/ns/pid_for_children", O_RDONLY | O_CLOEXEC);
        if (ownNamespace < 0 || setns (options.pidNamespaceFd, CLONE_NEWPID) != 0)
            error = errno != 0 ? errno : EPERM;
    }
    if (error == 0)
        error = posix_spawn (&pid, args[0].c_str(), &actions, nullptr, argPointers.data(), envPointers.data());
    if (ownNamespace >= 0)
    {
        setns (ownNamespace, CLONE_NEWPID);
        close (ownNamespace);
    }
    posix_spawn_file_actions_destroy (&actions);
    if (options.captureOutput)
        close (pipeFds[1]);
    if (options.holdInput)
        close (inputFds[0]);
    if (error != 0)
    {
        pid = -1;
        if (options.captureOutput)
            close (pipeFds[0]);
        if (options.holdInput)
            close (inputFds[1]);
        return false;
    }
    outFd = options.captureOutput ? pipeFds[0] : -1;
    inFd = options.holdInput ? inputFds[1] : -1;
    exitCode.reset();
    bySignal = false;
    pending.clear();
    return true;
}

bool ChildProcess::IsRunning()
{
    return pid > 0 && !WaitForExit (0).has_value();
}

std::optional<int> ChildProcess::WaitForExit (int timeoutMs)
{
    if (exitCode || pid <= 0)
        return exitCode;
    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);
    for (;;)
    {
        int status = 0;
        const pid_t r = waitpid (pid, &status, WNOHANG);
        if (r == pid)
        {
            bySignal = !WIFEXITED (status);
            exitCode = bySignal ? 128 + WTERMSIG (status) : WEXITSTATUS (status);
            pid = -1;
            return exitCode;
        }
        if (r < 0 && errno != EINTR)
        {
            exitCode = -1;
            pid = -1;
            return exitCode;
        }
        if (Clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
}

int ChildProcess::Stop (int graceMs)
{
    if (pid > 0)
    {
        kill (pid, SIGTERM);
        if (!WaitForExit (graceMs))
        {
            kill (pid, SIGKILL);
            WaitForExit (10000);
        }
    }
    return exitCode.value_or (-1);
}

bool ChildProcess::Signal (int signalNumber)
{
    return pid > 0 && kill (pid, signalNumber) == 0;
}

bool ChildProcess::ReadSome (int timeoutMs)
{
    if (outFd < 0)
        return false;
    pollfd p{outFd, POLLIN, 0};
    if (poll (&p, 1, timeoutMs) <= 0)
        return false;
    char buffer[4096];
    const ssize_t n = read (outFd, buffer, sizeof buffer);
    if (n <= 0)
    {
        close (outFd);
        outFd = -1;
        return false;
    }
    pending.append (buffer, static_cast<size_t> (n));
    return true;
}

std::string ChildProcess::ReadOutput (int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);
    while (outFd >= 0 && MsLeft (deadline) > 0)
        ReadSome (MsLeft (deadline));
    std::string text;
    text.swap (pending);
    return text;
}

std::optional<std::string> ChildProcess::ReadLine (int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);
    for (;;)
    {
        const auto newline = pending.find ('\n');
        if (newline != std::string::npos)
        {
            auto line = pending.substr (0, newline);
            pending.erase (0, newline + 1);
            return line;
        }
        if (outFd < 0 || MsLeft (deadline) == 0)
            return std::nullopt;
        ReadSome (MsLeft (deadline));
    }
}

RunResult RunToEnd (const std::vector<std::string>& argv, const std::vector<std::string>& environment, int timeoutMs)
{
    ChildProcess child;
    ChildOptions options;
    options.environment = environment;
    options.captureOutput = true;
    if (!child.Start (argv, options))
        return {};
    return CollectRun (child, timeoutMs);
}

RunResult CollectRun (ChildProcess& child, int timeoutMs)
{
    RunResult result;
    result.output = child.ReadOutput (timeoutMs);
    const auto code = child.WaitForExit (timeoutMs);
    if (!code)
    {
        child.Stop (0);
        return result;
    }
    result.exitCode = child.EndedBySignal() ? -1 : *code;
    return result;
}

bool WaitUntil (const std::function<bool()>& condition, int timeoutMs, int stepMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);
    for (;;)
    {
        if (condition())
            return true;
        if (Clock::now() >= deadline)
            return condition();
        std::this_thread::sleep_for (std::chrono::milliseconds (stepMs));
    }
}

bool IsStopped (pid_t pid)
{
    std::ifstream stat ("/proc/" + std::to_string (pid) + "/stat");
    std::string line;
    std::getline (stat, line);
    // The state follows the name, which is in parentheses and may hold anything.
    const auto close = line.rfind (')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'T';
}
} // namespace qztest
