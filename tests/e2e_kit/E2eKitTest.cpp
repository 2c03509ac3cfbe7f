#include "ProgramSession.h"
#include "XTestDriver.h"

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
    ASSERT_TRUE (session.IsReady());
    session.SetDisplay (server.Display());
    ASSERT_TRUE (session.StartVirtualMouse ("battery 55\n"));
    EXPECT_TRUE (std::filesystem::exists (session.MouseFolder() + "/cable.sock"));

    auto* program = session.StartProgram ("bare_window", {"--width", "400", "--height", "300"});
    ASSERT_NE (program, nullptr);
    const auto window = session.WaitForWindow (program->Pid(), 10000);
    ASSERT_TRUE (window.has_value());
    EXPECT_EQ (window->width, 400);
    EXPECT_EQ (window->height, 300);
    EXPECT_EQ (session.ProcessesNamed ("bare_window"), std::vector<pid_t>{program->Pid()});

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
