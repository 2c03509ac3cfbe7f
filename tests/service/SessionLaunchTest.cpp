// Starting the background program in a session: the bounded wait for the desktop, the second
// test, the command line and its bound.
#include <Portable/SessionLaunch.h>

#include <Common/Platform/Folders.h>
#include <Common/Platform/QuotedCommand.h>

#include <gtest/gtest.h>

#include <atomic>

namespace
{
using namespace zov;
using platform::SessionId;

struct ScriptedDesktop final : service::SessionDesktop
{
    // For example, with 3 here, polls 0 to 2 answer false and poll 3 on answer true.
    int readyAfterPolls = 0; // IsReady true from this poll on (-1: never)
    int goneAfterPolls = -1; // IsReady false again from this poll on
    int polls = 0;
    std::vector<std::string> created;
    SessionId createdIn = platform::kNoSession;

    bool IsReady (SessionId) override
    {
        // Every call counts, including the second test after the desktop was first found ready.
        const int poll = polls++;
        if (goneAfterPolls >= 0 && poll >= goneAfterPolls)
            return false;
        return readyAfterPolls >= 0 && poll >= readyAfterPolls;
    }
    bool CreateProcessIn (const std::string&, const std::string&, const std::string& commandLine,
                          const std::string& folder, SessionId session, int waitForExitMs) override
    {
        // Records the command line and folder, plus " | waited" when a wait for exit was asked for
        // (waitForExitMs 0 or more).
        created.push_back (commandLine + " | " + folder + (waitForExitMs >= 0 ? " | waited" : ""));
        createdIn = session;
        return true;
    }
};

TEST (SessionLaunch, WaitsForTheDesktopTestsAgainAndStartsOnce)
{
    struct Case
    {
        const char* what;
        int readyAfter;
        int goneAfter;
        int limitMs;
        bool started;
    };
    // In the last case, poll 0 sees the desktop and poll 1 does not, so the launch tests readiness
    // again just before starting and then gives up.
    const Case cases[] = {
        {"ready at once", 0, -1, 1000, true},
        {"ready after three polls", 3, -1, 5000, true},
        {"never ready: the bound ends the wait", -1, -1, 450, false},
        {"the desktop goes before the second test", 0, 1, 1000, false},
    };
    for (const auto& c : cases)
    {
        ScriptedDesktop desktop;
        desktop.readyAfterPolls = c.readyAfter;
        desktop.goneAfterPolls = c.goneAfter;
        service::StopFlag stop;
        const bool started = service::launchInUserSession (
            desktop, "/opt/sarvik/WvBgService", "", [] { return SessionId (5); }, c.limitMs, stop);
        EXPECT_EQ (started, c.started) << c.what;
        EXPECT_EQ (desktop.created.size(), c.started ? 1u : 0u) << c.what;
        if (c.started)
        {
            // The folder is the program path's parent, and empty arguments add nothing after the
            // quoted path.
            EXPECT_EQ (desktop.created[0], "\"/opt/sarvik/WvBgService\" | /opt/sarvik") << c.what;
            EXPECT_EQ (desktop.createdIn, 5u);
        }
    }
}

TEST (SessionLaunch, FollowsTheConsoleAndGivesUpWithoutOne)
{
    ScriptedDesktop desktop;
    service::StopFlag stop;
    std::atomic<int> asked{0};
    // No console for two polls, then session 9.
    auto console = [&] { return asked++ < 2 ? platform::kNoSession : SessionId (9); };
    EXPECT_TRUE (service::launchInUserSession (desktop, "/p/WvBgService", "--close", console, 5000, stop));
    EXPECT_EQ (desktop.createdIn, 9u);
    // The arguments follow the quoted path after one space; this launch also waits for the process
    // to exit.
    EXPECT_EQ (desktop.created[0], "\"/p/WvBgService\" --close | /p | waited");

    ScriptedDesktop never;
    // With no console ever, the launch ends at the 250 ms bound and creates nothing.
    EXPECT_FALSE (service::launchInUserSession (
        never, "/p/WvBgService", "", [] { return platform::kNoSession; }, 250, stop));
    EXPECT_TRUE (never.created.empty());
}

TEST (SessionLaunch, CommandLinesOverTheBufferAreRefusedWhole)
{
    service::StopFlag stop;
    // "\"" + path + "\"" + " --close": a path of n characters gives n + 10.
    for (std::size_t total : {259u, 260u})
    {
        ScriptedDesktop desktop;
        // The path is total - 11 'a's plus the slash, and adding two quotes, a space and "--close"
        // makes exactly total: 259 is started, 260 refused.
        const std::string path = "/" + std::string (total - 11, 'a');
        const bool started = service::launchInUserSession (
            desktop, path, "--close", [] { return SessionId (1); }, 1000, stop);
        EXPECT_EQ (started, total == 259) << total;
        if (started)
        {
            EXPECT_EQ (platform::Utf16Length (desktop.created[0].substr (0, desktop.created[0].find (" | "))), 259u);
        }
    }
}

TEST (SessionLaunch, AMissingProgramIsNotWaitedFor)
{
    // Points the program folder at a path that does not exist, so launchBgProgram finds no
    // program.
    platform::SetProgramFolderForTesting ("/nonexistent-sarvik-folder");
    ScriptedDesktop desktop;
    desktop.readyAfterPolls = -1;
    service::StopFlag stop;
    EXPECT_FALSE (service::launchBgProgram (
        desktop, "", [] { return SessionId (1); }, platform::kWaitForever, stop));
    // No poll at all shows the launch gave up before waiting for the desktop.
    EXPECT_EQ (desktop.polls, 0);
    // Resets the folder so later tests see the normal one.
    platform::SetProgramFolderForTesting ("");
}

TEST (SessionLaunch, ProcessesAreFoundByWholeNameInTheirSession)
{
    struct Sessions final : platform::Sessions
    {
        SessionId ActiveConsoleSession() const override { return 1; }
        SessionId SessionOfProcess (platform::ProcessId pid) const override { return pid < 100 ? 1 : 2; }
        std::optional<platform::UserAccount> UserOfSession (SessionId) const override { return std::nullopt; }
        std::vector<SessionId> List() const override { return {1, 2}; }
    } sessions;
    struct Table final : platform::ProcessTable
    {
        std::vector<platform::ProcessEntry> List() const override
        {
            return {{10, "EXPLORER.EXE"}, {11, "myexplorer.exe"}, {200, "WvBgService"}};
        }
    } table;
    // Names match whole and ignore case ("EXPLORER.EXE" matches), only within the asked session; a
    // part of a name, another session and kNoSession all fail.
    EXPECT_TRUE (service::isProcessRunningInSession (table, sessions, "explorer.exe", 1));
    EXPECT_FALSE (service::isProcessRunningInSession (table, sessions, "plorer.exe", 1));
    EXPECT_FALSE (service::isProcessRunningInSession (table, sessions, "explorer.exe", 2));
    EXPECT_FALSE (service::isProcessRunningInSession (table, sessions, "explorer.exe", platform::kNoSession));
    // A path that is already quoted still gets a second pair of quotes.
    EXPECT_EQ (service::quoteCommandPath ("\"a b\""), "\"\"a b\"\"");
}
} // namespace
