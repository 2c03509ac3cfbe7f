// The programs with a window and no display to show it on: each says so in one line naming
// DISPLAY and ends before it starts anything, at the first start and at later ones; the
// background program runs on without starting the tray. The programs that run on in the
// background hold none of their caller's streams: the service's output pipe ends with it.
#include "ProgramSession.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr int kEndMs = 20000;

// Nobody serves this display number.
const std::string kDeadDisplay = ":7391";

struct DisplayCase
{
    const char* program;
    bool displaySet; // false: DISPLAY unset; true: DISPLAY names no server
    bool firstStart; // no first-run marker and no service registration yet
};

std::string ExpectedLine (const DisplayCase& c)
{
    return std::string (c.program) +
           (c.displaySet ? ": cannot open display " + kDeadDisplay + " (DISPLAY=" + kDeadDisplay + ")"
                         : std::string (": no X display (DISPLAY is unset)")) +
           "\n";
}

class NoDisplay : public ::testing::TestWithParam<DisplayCase>
{
};

TEST_P (NoDisplay, OneLineNamingDisplayNonZeroExitAndNothingStarted)
{
    const auto& c = GetParam();
    qztest::ProgramSession session;
    ASSERT_TRUE (session.IsReady()) << session.NotReadyReason();
    session.SetDisplay (kDeadDisplay);
    ASSERT_TRUE (session.StartVirtualMouse());
    if (!c.firstStart)
        ASSERT_TRUE (session.PrepareInstalledUser() && session.RegisterService (2));

    const std::vector<std::string> unset{"DISPLAY", "WAYLAND_DISPLAY"};
    auto* program = session.StartProgram (c.program, {}, c.displaySet ? std::vector<std::string>{} : unset);
    ASSERT_NE (program, nullptr);
    const auto code = program->WaitForExit (kEndMs);
    ASSERT_TRUE (code.has_value()) << "it waits instead of ending";
    EXPECT_NE (*code, 0);
    EXPECT_FALSE (program->EndedBySignal()) << "it crashed";
    EXPECT_EQ (session.ErrorOutput (c.program), ExpectedLine (c));

    // Nothing of the session runs (the virtual mouse aside), and the service never ran.
    session.StopVirtualMouse();
    EXPECT_TRUE (session.WaitForProcess ("", false, 5000));
    for (const char* peer : {"WvService", "WvBgService", "WvGamingTray", "WvGamingUI"})
        EXPECT_TRUE (session.ProcessesNamed (peer).empty()) << peer;
    EXPECT_FALSE (fs::exists (session.Root() + "/state/Sarvik/WvService.log")) << "the service was started";
}

std::string CaseName (const ::testing::TestParamInfo<DisplayCase>& info)
{
    return std::string (info.param.program) + (info.param.displaySet ? "_DeadDisplay" : "_Unset") +
           (info.param.firstStart ? "_FirstStart" : "_LaterStart");
}

INSTANTIATE_TEST_SUITE_P (
    Programs, NoDisplay,
    ::testing::Values (DisplayCase{"WvGamingUI", false, true}, DisplayCase{"WvGamingUI", true, true},
                       DisplayCase{"WvGamingUI", false, false}, DisplayCase{"WvGamingUI", true, false},
                       DisplayCase{"WvGamingTray", false, false}, DisplayCase{"WvGamingTray", true, false}),
    CaseName);

// The background program has only a hidden window: without a display it prepares the data
// folder and waits for its close as always, but starts no tray (which could not show).
TEST (Headless, TheBackgroundProgramRunsWithoutStartingTheTray)
{
    qztest::ProgramSession session;
    ASSERT_TRUE (session.IsReady()) << session.NotReadyReason();
    ASSERT_TRUE (session.PrepareInstalledUser());
    auto* background = session.StartProgram ("WvBgService", {}, {"DISPLAY", "WAYLAND_DISPLAY"});
    ASSERT_NE (background, nullptr);
    EXPECT_TRUE (session.WaitForLog ("WvBgService",
                                     "WvBgService: no X display (DISPLAY is unset): the tray is not started", kEndMs))
        << session.Log ("WvBgService") << session.ErrorOutput ("WvBgService");
    EXPECT_TRUE (background->IsRunning());
    EXPECT_TRUE (session.ProcessesNamed ("WvGamingTray").empty());

    const auto close = session.RunProgram ("WvBgService", {"--close"});
    EXPECT_EQ (close.exitCode, 0);
    EXPECT_EQ (background->WaitForExit (kEndMs).value_or (-1), 0);
}

// `./run.sh | tee log` ends when the programs it started have ended, not when everything they
// left running has: the service's output pipe reaches its end while the background program
// and the tray it started keep running.
TEST (Headless, TheServicesOutputPipeEndsWithTheServiceWhileItsProgramsRunOn)
{
    qztest::PrivateXServer server;
    ASSERT_FALSE (server.Display().empty());
    qztest::ProgramSession session;
    ASSERT_TRUE (session.IsReady()) << session.NotReadyReason();
    session.SetDisplay (server.Display());
    ASSERT_TRUE (session.StartVirtualMouse());
    ASSERT_TRUE (session.PrepareInstalledUser() && session.RegisterService (2));

    // The reader of the pipe writes the marker once every writer has closed it. It runs in the
    // session's namespaces, as every program of the session does: outside them the service would
    // count the user's own background program and tray as its session's and start none.
    const auto marker = session.Root() + "/pipe-ended";
    qztest::ChildProcess reader;
    qztest::ChildOptions options;
    options.environment = session.Environment();
    options.workingFolder = session.Home();
    ASSERT_TRUE (
        session.StartInSession (reader,
                                {"/bin/sh", "-c", "\"$0\" 2>&1 | cat > \"$1\"; echo ended > \"$2\"",
                                 session.ProgramFolder() + "/WvService", session.Root() + "/service-output", marker},
                                options));
    for (const char* peer : {"WvService", "WvBgService", "WvGamingTray"})
        ASSERT_TRUE (session.WaitForProcess (peer, true, 30000)) << peer << "\n" << session.Log ("WvBgService");

    const auto services = session.ProcessesNamed ("WvService");
    ASSERT_EQ (services.size(), 1u);
    ASSERT_EQ (::kill (services[0], SIGTERM), 0);
    EXPECT_TRUE (session.WaitForProcess ("WvService", false, kEndMs));
    EXPECT_TRUE (qztest::WaitUntil ([&] { return fs::exists (marker); }, kEndMs))
        << "the pipe is still held open by: " << session.ProcessesNamed ("").size() << " processes";
    EXPECT_EQ (reader.WaitForExit (kEndMs).value_or (-1), 0);
    for (const char* peer : {"WvBgService", "WvGamingTray"})
        EXPECT_FALSE (session.ProcessesNamed (peer).empty()) << peer << " ended with the service";
    session.StopAll();
}
} // namespace
