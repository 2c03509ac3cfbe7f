/*
 * Runs the launcher with its output on a pipe, waits up to the timeout for that output to end and
 * the process to exit, then parses what it printed. The tray is started detached, and debug text
 * goes to standard error.
 */
#include "PeerPrograms.h"

#include <Common/Platform/Spawn.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zov
{
int QueryDpiFromLauncher (const std::string& programFolder, int timeoutMs)
{
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of the child, except the write end that dup2 puts on its
    // standard output.
    if (pipe2 (fds, O_CLOEXEC) != 0)
        return 0;
    std::string program = programFolder + "/Tevvo";
    std::string option = "--dpi";
    char* argv[] = {program.data(), option.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int error = posix_spawn (&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy (&actions);
    // The parent's write end is closed so the read end reports end of file once the launcher
    // exits.
    close (fds[1]);
    if (error != 0)
    {
        close (fds[0]);
        return 0;
    }

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);
    std::string output;
    bool ended = false;
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
        if (left <= 0)
            break;
        pollfd p{fds[0], POLLIN, 0};
        // A timeout or an interrupted poll loops back to the deadline check.
        if (poll (&p, 1, static_cast<int> (left)) <= 0)
            continue;
        char buffer[64];
        const ssize_t n = read (fds[0], buffer, sizeof buffer);
        if (n <= 0)
        {
            ended = true;
            break;
        }
        // Output past about 256 bytes is read but dropped, so a chatty launcher cannot grow the
        // buffer without bound.
        if (output.size() < 256)
            output.append (buffer, static_cast<std::size_t> (n));
    }
    close (fds[0]);

    int status = 0;
    pid_t reaped = 0;
    // Only a launcher whose output has ended is waited for, in 2 ms steps until the deadline.
    // Otherwise reaped stays 0 and the launcher is killed below.
    while (ended && (reaped = waitpid (pid, &status, WNOHANG)) == 0 && Clock::now() < deadline)
        usleep (2000);
    if (reaped != pid)
    {
        // A launcher that hangs is stopped rather than left behind.
        kill (pid, SIGKILL);
        waitpid (pid, &status, 0);
        return 0;
    }
    return WIFEXITED (status) ? ParseLauncherDpi (output) : 0;
}

bool StartTrayProgram (const std::string& trayPath)
{
    return platform::SpawnDetached ({trayPath}).started;
}

void DebugOutput (const std::string& text)
{
    std::fputs (text.c_str(), stderr);
    std::fflush (stderr);
}
} // namespace zov
