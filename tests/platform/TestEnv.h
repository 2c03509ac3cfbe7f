#pragma once
// A private HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR for one test, restored afterwards, and
// small helpers for tests that start processes.

#include "TempDir.h"
#include <Common/Platform/Sessions.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qztest
{
class ScopedEnv
{
public:
    ~ScopedEnv();
    void Set (const std::string& name, const std::optional<std::string>& value);

private:
    std::map<std::string, std::optional<std::string>> saved;
};

class PlatformTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    TempDir temp;
    ScopedEnv env;
    std::string home, config, runtime;
};

// Sessions by user: each uid is one session, the caller's at the console (tests set others).
class UidSessions : public zov::platform::Sessions
{
public:
    zov::platform::SessionId console = 0;
    std::map<zov::platform::SessionId, zov::platform::UserAccount> users;

    zov::platform::SessionId ActiveConsoleSession() const override { return console; }
    zov::platform::SessionId SessionOfProcess (zov::platform::ProcessId pid) const override;
    std::optional<zov::platform::UserAccount> UserOfSession (zov::platform::SessionId s) const override;
    std::vector<zov::platform::SessionId> List() const override { return {console}; }
};

// Makes this process the reaper of the orphans it starts (detached programs), so tests can wait
// for them and leave no zombies.
void BecomeSubreaper();
// Waits for a process of ours (or an orphan we reap) to end; its exit status, -1 on error.
int WaitForExit (pid_t pid);
// Reaps every ended orphan without blocking.
void ReapOrphans();
// Waits (bounded, default 20 s) until the file exists and is not empty; its content.
std::string WaitForFile (const std::string& path, int limitMs = 20000);
// Writes an executable shell script.
void WriteScript (const std::string& path, const std::string& body);
// Forks a child that runs `body` and _exits with its result (no gtest in the child).
pid_t ForkChild (const std::function<int()>& body);
} // namespace qztest
