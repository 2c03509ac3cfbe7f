#pragma once
// Recording fakes of the service's seams: every call lands in one shared, ordered log.

#include <Portable/GamingMouseService.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace servicetest
{
using namespace zov;
using platform::SessionId;

// Guarded by a mutex, because the service's worker thread adds entries while the test thread reads
// Size or Take.
struct CallLog
{
    void Add (const std::string& entry)
    {
        std::lock_guard<std::mutex> lock (mutex);
        entries.push_back (entry);
    }
    std::size_t Size()
    {
        std::lock_guard<std::mutex> lock (mutex);
        return entries.size();
    }
    // Copies and clears the entries under a single lock, so an entry added at the same moment
    // lands in either this result or the next one, never both or neither.
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock (mutex);
        auto out = entries;
        entries.clear();
        return out;
    }
    std::mutex mutex;
    std::vector<std::string> entries;
};

struct RecordingSink final : service::StatusSink
{
    explicit RecordingSink (CallLog& l)
        : log (l)
    {
    }
    void Report (service::State state, std::uint32_t checkpoint) override
    {
        // The state is cast to int, which is what the tests' k-constants compare against.
        log.Add ("report " + std::to_string ((int) state) + " " + std::to_string (checkpoint));
    }
    CallLog& log;
};

struct FakeSessions final : platform::Sessions
{
    // Tests change this to move the console (ServiceHostTest sets it to uid 65534).
    SessionId console = 1;
    std::map<platform::ProcessId, SessionId> sessionOf;
    std::vector<SessionId> all{1};
    SessionId ActiveConsoleSession() const override { return console; }
    SessionId SessionOfProcess (platform::ProcessId pid) const override
    {
        auto it = sessionOf.find (pid);
        // A pid that was never mapped gets kNoSession.
        return it == sessionOf.end() ? platform::kNoSession : it->second;
    }
    std::optional<platform::UserAccount> UserOfSession (SessionId s) const override
    {
        // Every session has a user, whatever session is asked for.
        return platform::UserAccount{"user", s, "/home/user"};
    }
    std::vector<SessionId> List() const override { return all; }
};

struct FakeProcesses final : platform::ProcessTable
{
    std::vector<platform::ProcessEntry> entries;
    std::vector<platform::ProcessEntry> List() const override { return entries; }
};

struct FakeLauncher final : service::BgLauncher
{
    explicit FakeLauncher (CallLog& l)
        : log (l)
    {
    }
    // With hang set, logs "launch waits" and sleeps in 10 ms steps until the stop flag is raised,
    // then returns false; otherwise logs the arguments, the session the callback gives and the
    // limit, and returns result.
    bool Launch (const std::string& arguments, const std::function<SessionId()>& session, int waitLimitMs,
                 const service::StopFlag& stop) override
    {
        if (hang)
        {
            log.Add ("launch waits");
            while (!stop.SleepFor (10))
            {
            }
            return false;
        }
        log.Add ("launch '" + arguments + "' " + std::to_string (session()) + " within " +
                 std::to_string (waitLimitMs));
        return result;
    }
    CallLog& log;
    bool result = true;
    bool hang = false;
};

struct FakeEvent final : platform::NamedEvent
{
    FakeEvent (CallLog& l, std::string n)
        : log (l)
        , name (std::move (n))
    {
    }
    bool Set() override
    {
        log.Add ("set " + name);
        return true;
    }
    bool Reset() override { return true; }
    bool Pulse() override { return true; }
    // Waiting always fails, so nothing that waits on this event ever sees it signalled.
    platform::WaitResult Wait (int) override { return platform::WaitResult::Failed; }
    void Cancel() override {}
    CallLog& log;
    std::string name;
};

struct FakeSignaller final : service::CloseSignaller
{
    explicit FakeSignaller (CallLog& l)
        : log (l)
    {
    }
    std::unique_ptr<platform::NamedEvent> Open (const std::string& name) override
    {
        for (const auto& held : existing)
            if (held == name)
                return std::make_unique<FakeEvent> (log, name.substr (name.size() - 1));
        return nullptr;
    }
    CallLog& log;
    std::vector<std::string> existing;
};

struct FakeCleanup final : service::Cleanup
{
    explicit FakeCleanup (CallLog& l)
        : log (l)
    {
    }
    void RemoveGuidTempFolders() override { log.Add ("temp folders"); }
    void DeleteUserDataFolders() override { log.Add ("data folders"); }
    void UnpinTaskbarShortcuts() override { log.Add ("unpin"); }
    CallLog& log;
};

// Every fake, recording into one log, and the service's dependencies made of them.
struct FakeWorld
{
    CallLog log;
    RecordingSink sink{log};
    FakeSessions sessions;
    FakeProcesses processes;
    FakeLauncher launcher{log};
    FakeSignaller signaller{log};
    FakeCleanup cleanup{log};

    // Returns references to these members, so the service must not outlive this world.
    service::ServiceDependencies Dependencies() { return {sink, sessions, processes, launcher, signaller, cleanup}; }
};
} // namespace servicetest
