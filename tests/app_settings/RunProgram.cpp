/*
 * Test helpers for POSIX. RunProgram starts argv[0] with posix_spawn, using the parent's
 * environment plus overrides, and captures its standard output through a pipe; it then waits for
 * the child and records its exit code if the child exited normally. WaitForFile polls for a file
 * that exists and is not empty.
 */
#include "RunProgram.h"

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace settingstest
{
ProgramResult RunProgram (const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment)
{
    ProgramResult result;
    int pipeFds[2];
    // O_CLOEXEC keeps both pipe ends out of the child; the dup2 action below gives the child only
    // a copy as its standard output, and that copy is not close-on-exec.
    if (pipe2 (pipeFds, O_CLOEXEC) != 0)
        return result;

    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e)
        environment.emplace_back (*e);
    for (const auto& extra : extraEnvironment)
    {
        // The name keeps its '=', so an override of "PATH=" does not clear "PATHEXT=..."; matching
        // entries are cleared rather than erased inside the loop, and the empty check below drops
        // them.
        const auto name = extra.substr (0, extra.find ('=') + 1);
        for (auto& e : environment)
            if (e.rfind (name, 0) == 0)
                e.clear();
        environment.push_back (extra);
    }

    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back (const_cast<char*> (a.c_str()));
    args.push_back (nullptr);
    std::vector<char*> env;
    for (auto& e : environment)
        if (!e.empty())
            env.push_back (e.data());
    env.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, pipeFds[1], STDOUT_FILENO);

    pid_t pid = 0;
    // posix_spawn, not posix_spawnp, so argv[0] is used as a path and is not searched for in PATH.
    const int error = posix_spawn (&pid, argv[0].c_str(), &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy (&actions);
    // The parent's write end must be closed here, or the read loop below would never see end of
    // file.
    close (pipeFds[1]);
    if (error != 0)
    {
        close (pipeFds[0]);
        return result;
    }

    char buffer[256];
    ssize_t n;
    // Output is read to the end before waitpid, so a child that fills the pipe cannot block
    // forever waiting for a reader.
    while ((n = read (pipeFds[0], buffer, sizeof buffer)) > 0)
        result.output.append (buffer, static_cast<size_t> (n));
    close (pipeFds[0]);

    int status = 0;
    while (waitpid (pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    // A child ended by a signal leaves exitCode at -1.
    if (WIFEXITED (status))
        result.exitCode = WEXITSTATUS (status);
    return result;
}

bool WaitForFile (const std::string& path)
{
    for (int i = 0; i < 1000; ++i)
    {
        struct stat info
        {
        };
        if (stat (path.c_str(), &info) == 0 && info.st_size > 0)
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return false;
}
} // namespace settingstest
