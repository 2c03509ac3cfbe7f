#include "ProgramSession.h"
#include "TestHttpServer.h"
#include "XTestDriver.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

TEST (ChildProcessDeadlines, OutputExitCodesAndKills)
{
    auto result = qztest::RunToEnd ({"/bin/sh", "-c", "echo hello; exit 200"});
    EXPECT_EQ (result.output, "hello\n");
    EXPECT_EQ (result.exitCode, 200);

    // Outliving the deadline: killed, reported as -1, and the wait stays bounded.
    result = qztest::RunToEnd ({"/bin/sleep", "30"}, {}, 300);
    EXPECT_EQ (result.exitCode, -1);

    EXPECT_EQ (qztest::RunToEnd ({"/nonexistent/program"}).exitCode, -1);

    // Environment changes: replaced, added and removed variables.
    setenv ("QZ_REMOVED", "present", 1);
    result = qztest::RunToEnd ({"/bin/sh", "-c", "echo \"$HOME|$QZ_ADDED|${QZ_REMOVED:-unset}\""},
                               {"HOME=/somewhere", "QZ_ADDED=1", "QZ_REMOVED"});
    EXPECT_EQ (result.output, "/somewhere|1|unset\n");

    qztest::ChildProcess child;
    ASSERT_TRUE (child.Start ({"/bin/sleep", "30"}));
    EXPECT_FALSE (child.WaitForExit (50).has_value());
    EXPECT_EQ (child.Stop (1000), 128 + SIGTERM);
    EXPECT_TRUE (child.EndedBySignal());
}

TEST (ProgramSessionKit, StartsFindsDrivesShootsAndStopsAProgram)
{
    qztest::PrivateXServer server (96);
    ASSERT_FALSE (server.Display().empty());
    qztest::ProgramSession session;
    QZ_REQUIRE_SESSION (session);
    session.SetDisplay (server.Display());
    ASSERT_TRUE (session.StartVirtualMouse ("battery 55\n"));
    EXPECT_TRUE (std::filesystem::exists (session.MouseFolder() + "/cable.sock"));

    auto* program = session.StartProgram ("bare_window", {"--width", "400", "--height", "300"});
    ASSERT_NE (program, nullptr);
    const auto window = session.WaitForWindow (program->Pid(), 10000);
    ASSERT_TRUE (window.has_value());
    EXPECT_EQ (window->width, 400);
    EXPECT_EQ (window->height, 300);
    EXPECT_EQ (session.ProcessesNamed ("bare_window"), std::vector<pid_t>{session.ProgramPid (*program)});

    qztest::XTestDriver driver (server.Display());
    ASSERT_TRUE (driver.IsOpen());
    driver.SetWindow (window->id, 2.0);
    driver.Click (100, 75);
    driver.Key ("Escape");
    driver.Type ("a b");

    const auto png = qztest::ScreenshotPath ("e2e_kit_bare_window.png");
    ASSERT_TRUE (session.Screenshot (*window, png));
    EXPECT_GT (std::filesystem::file_size (png), 100u);

    // SIGTERM reaches the program's own quit.
    ASSERT_TRUE (program->Signal (SIGTERM));
    EXPECT_EQ (program->WaitForExit (5000).value_or (-1), 0);
    session.StopAll();
    EXPECT_TRUE (session.ProcessesNamed ("").empty());
}

// What a session's programs meet: only each other in /proc (not the test, not the machine's
// programs), ids of their own, the session's account database as /etc/passwd; and what stays
// outside: the machine's /etc/passwd, and nothing of the session once it has ended (a program
// that left the kit's sight included).
TEST (ProgramSessionKit, ProgramsRunInTheSessionsOwnNamespaces)
{
    const std::string machinePasswd = qztest::ReadTextFile ("/etc/passwd");
    qztest::TempDir outside;
    const std::string stray = outside.file ("stray-sleep");
    std::filesystem::copy_file ("/bin/sleep", stray);
    auto strays = [&]
    {
        int found = 0;
        for (const auto& entry : std::filesystem::directory_iterator ("/proc"))
        {
            std::error_code ec;
            found += std::filesystem::read_symlink (entry.path() / "exe", ec).string() == stray;
        }
        return found;
    };
    {
        qztest::ProgramSession session;
        QZ_REQUIRE_SESSION (session);
        const auto seen = session.RunInSession (
            {"/bin/sh", "-c",
             "echo pid $$; for p in /proc/[0-9]*; do echo \"${p#/proc/} $(readlink $p/exe)\"; done; cat /etc/passwd"});
        ASSERT_EQ (seen.output.rfind ("pid ", 0), 0u) << seen.output;
        EXPECT_LT (std::stoi (seen.output.substr (4)), 100) << "numbered in a PID namespace of its own";
        EXPECT_NE (seen.output.find ("\n1 "), std::string::npos) << "its first process is there\n" << seen.output;
        std::error_code ec;
        const auto self = std::filesystem::read_symlink ("/proc/self/exe", ec).string();
        EXPECT_EQ (seen.output.find (self), std::string::npos) << "the test is not seen\n" << seen.output;
        const auto accounts = qztest::ReadTextFile (session.AccountsFile());
        EXPECT_NE (accounts.find (":" + session.Home() + ":"), std::string::npos) << accounts;
        EXPECT_NE (seen.output.find (accounts), std::string::npos) << seen.output;

        // A program that leaves the kit's sight (its parent gone, not running from the program
        // folder): seen from outside while the session lasts.
        EXPECT_EQ (session.RunInSession ({"/bin/sh", "-c", "'" + stray + "' 300 >/dev/null 2>&1 &"}).exitCode, 0);
        EXPECT_TRUE (qztest::WaitUntil ([&] { return strays() == 1; }, 5000));
    }
    EXPECT_TRUE (qztest::WaitUntil ([&] { return strays() == 0; }, 5000)) << "it ended with the session";
    EXPECT_EQ (qztest::ReadTextFile ("/etc/passwd"), machinePasswd) << "the machine's accounts were never covered";
}

// A session with a network of its own: loopback up, and with a link one more interface with its
// address (what the programs take for "connected"); a server of the test listening there answers
// the session's programs.
TEST (ProgramSessionKit, ANetworkOfItsOwnWithOrWithoutALink)
{
    for (const auto network : {qztest::SessionNetwork::None, qztest::SessionNetwork::Link})
    {
        const bool link = network == qztest::SessionNetwork::Link;
        SCOPED_TRACE (link ? "link" : "loopback alone");
        qztest::ProgramSession session (qztest::SessionIsolation::Full, network);
        QZ_REQUIRE_SESSION (session);
        qztest::TestHttpServer server (session.Root(), session.ListenInSession());
        ASSERT_TRUE (server.IsRunning());
        qztest::HttpRule rule;
        rule.hasBody = true;
        rule.body = "served inside";
        server.SetRule ("/probe", rule);

        // The interfaces (the names in /proc/net/dev): none of the machine's.
        const auto devices =
            session.RunInSession ({"/bin/sh", "-c", "sed -n 's/^ *\\([^:]*\\):.*/\\1/p' /proc/net/dev"});
        EXPECT_EQ (devices.output, link ? "lo\nqzlink0\n" : "lo\n");
        const auto seen = session.RunInSession ({"/bin/bash", "-c",
                                                 "cat /proc/net/fib_trie; exec 3<>/dev/tcp/127.0.0.1/" +
                                                     std::to_string (server.Port()) +
                                                     "; printf 'GET /probe HTTP/1.0\r\n\r\n' >&3; cat <&3"});
        EXPECT_EQ (seen.output.find ("10.213.0.1") != std::string::npos, link) << seen.output;
        EXPECT_NE (seen.output.find ("served inside"), std::string::npos) << seen.output;
        EXPECT_EQ (server.RequestCount ("/probe"), 1);
    }
}

// A session without an account database of its own runs nothing that cleans every account.
TEST (ProgramSessionKit, RefusesTheUninstallWithoutItsOwnAccountDatabase)
{
    // A program folder without the namespace helper: no namespaces, no account database.
    qztest::TempDir folder;
    qztest::WriteTextFile (folder.file ("WvGamingUI"), "#!/bin/sh\nexit 0\n");
    const char* old = std::getenv ("QZ_PROGRAM_DIR");
    const std::string saved = old != nullptr ? old : "";
    ::setenv ("QZ_PROGRAM_DIR", folder.path().c_str(), 1);
    qztest::ProgramSession session;
    if (old != nullptr)
        ::setenv ("QZ_PROGRAM_DIR", saved.c_str(), 1);
    else
        ::unsetenv ("QZ_PROGRAM_DIR");
    EXPECT_FALSE (session.IsReady());
    EXPECT_FALSE (session.HasPrivateAccounts());
    EXPECT_NONFATAL_FAILURE (session.RunProgram ("WvGamingUI", {"--uninstall", "--close"}),
                             "refused to run WvGamingUI");
    EXPECT_NONFATAL_FAILURE (EXPECT_EQ (session.StartProgram ("WvGamingUI", {"--uninstall"}), nullptr),
                             "refused to run WvGamingUI");
}
