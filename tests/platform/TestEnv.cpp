/*
 * Gives each platform test a private HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR inside its
 * temporary folder, and puts the caller's environment back afterwards. ScopedEnv records a
 * variable's value the first time it is set and restores every recorded one in its destructor.
 * PlatformTest::SetUp makes the folders, sets the variables through that ScopedEnv and resets the
 * session, process-table and service-control test hooks. TearDown resets the session and
 * service-control hooks again and reaps ended children. The free helpers fork children, wait for
 * them, poll for files and write scripts, for tests that start processes.
 */
#include "TestEnv.h"

#include <Common/Platform/ProcessTable.h>
#include <Common/Platform/ServiceControl.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qztest
{
ScopedEnv::~ScopedEnv()
{
    // Puts each recorded variable back as it was before its first Set: a saved value is set again,
    // and a saved absence unsets it again.
    for (auto& [name, value] : saved)
        if (value)
            ::setenv (name.c_str(), value->c_str(), 1);
        else
            ::unsetenv (name.c_str());
}

void ScopedEnv::Set (const std::string& name, const std::optional<std::string>& value)
{
    // Only the first Set of a name records the old value, so setting the same name twice still
    // restores the value from before the test, not the one in between.
    if (saved.count (name) == 0)
    {
        const char* old = std::getenv (name.c_str());
        // getenv gives null for an unset variable, and that is kept as nullopt so the destructor
        // unsets the variable instead of setting it.
        saved[name] = old ? std::optional<std::string> (old) : std::nullopt;
    }
    if (value)
        ::setenv (name.c_str(), value->c_str(), 1);
    else
        ::unsetenv (name.c_str());
}

void PlatformTest::SetUp()
{
    // The three folders live in the test's TempDir and are made owner-only (0700), the mode the
    // XDG base directory rules require of a runtime folder.
    home = temp.file ("home");
    config = temp.file ("config");
    runtime = temp.file ("run");
    ::mkdir (home.c_str(), 0700);
    ::mkdir (config.c_str(), 0700);
    ::mkdir (runtime.c_str(), 0700);
    // Set through env, so when the fixture is destroyed env restores the caller's values.
    env.Set ("HOME", home);
    env.Set ("XDG_CONFIG_HOME", config);
    env.Set ("XDG_RUNTIME_DIR", runtime);
    // Each hook is given nullptr at the start, so every test begins from the same hook setting
    // whatever an earlier test installed.
    zov::platform::SetSessionsForTesting (nullptr);
    zov::platform::SetProcessTableForTesting (nullptr);
    zov::platform::SetServiceControlForTesting (nullptr);
}

void PlatformTest::TearDown()
{
    zov::platform::SetSessionsForTesting (nullptr);
    zov::platform::SetServiceControlForTesting (nullptr);
    // Collects only children that have already ended, so zombies from one test do not carry into
    // the next; it never waits for ones still running.
    ReapOrphans();
}

zov::platform::SessionId UidSessions::SessionOfProcess (zov::platform::ProcessId pid) const
{
    struct stat st
    {
    };
    // A process's session here is the uid that owns its /proc/<pid> entry, so a process run by uid
    // 1000 is in session 1000. A pid with no entry gives kNoSession.
    if (::stat (("/proc/" + std::to_string (pid)).c_str(), &st) != 0)
        return zov::platform::kNoSession;
    return (zov::platform::SessionId) st.st_uid;
}

std::optional<zov::platform::UserAccount> UidSessions::UserOfSession (zov::platform::SessionId s) const
{
    // Only sessions a test has put into users have an account; any other session gives nullopt.
    auto it = users.find (s);
    if (it == users.end())
        return std::nullopt;
    return it->second;
}

// With PR_SET_CHILD_SUBREAPER, descendants orphaned by their parent are re-parented to this
// process, so waitpid here can collect them.
void BecomeSubreaper()
{
    ::prctl (PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
}

int WaitForExit (pid_t pid)
{
    int status = 0;
    // Loops because a signal can interrupt waitpid with EINTR; any other error ends the wait with
    // -1.
    for (;;)
    {
        pid_t r = ::waitpid (pid, &status, 0);
        if (r == pid)
            return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        if (r < 0 && errno != EINTR)
            return -1;
    }
}

void ReapOrphans()
{
    int status = 0;
    // With WNOHANG, waitpid returns 0 when children remain but none has ended and -1 when there
    // are none, so the loop stops in either case.
    while (::waitpid (-1, &status, WNOHANG) > 0)
    {
    }
}

std::string WaitForFile (const std::string& path, int limitMs)
{
    // Polls every 10 ms, so the default 20000 ms allows up to 2000 reads. A file only counts as
    // ready when it ends in a newline, so a half-written line is not taken.
    for (int waited = 0; waited < limitMs; waited += 10)
    {
        auto text = ReadTextFile (path);
        if (!text.empty() && text.back() == '\n')
            return text;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    // On timeout the last content is returned as it is, possibly empty or cut short, and the
    // caller's own check reports it.
    return ReadTextFile (path);
}

void WriteScript (const std::string& path, const std::string& body)
{
    // The shebang is prepended, so body holds only the commands; mode 0755 lets the script be
    // executed directly.
    WriteTextFile (path, "#!/bin/sh\n" + body);
    ::chmod (path.c_str(), 0755);
}

pid_t ForkChild (const std::function<int()>& body)
{
    pid_t pid = ::fork();
    if (pid == 0)
    {
        // Starts at 1, so a body that throws exits with 1.
        int code = 1;
        try
        {
            // Any exception is swallowed in the child. _exit skips atexit handlers and stdio
            // flushing, so the child does not run the parent's test teardown.
            code = body();
        }
        catch (...)
        {
        }
        ::_exit (code);
    }
    // In the parent this is the child's pid, or -1 if fork failed; the caller waits for it with
    // WaitForExit.
    return pid;
}
} // namespace qztest
