// The settings program end to end: its start-up chain against the service, background program
// and tray, its window on an X server of its own, and the ways it is ended.
#include "ProgramSession.h"
#include "XTestDriver.h"

#include <Common/Platform/NamedEvent.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

class ShellE2e : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QZ_REQUIRE_SESSION (session);
        session.SetDisplay (server.Display());
        ASSERT_FALSE (server.Display().empty());
        ASSERT_TRUE (session.StartVirtualMouse ("lighting 1 100 2 0 0 177 255 255 64 0 0 0 255 16 0\n"));
        ASSERT_TRUE (session.PrepareInstalledUser());
        // The test opens the tray's exit event in the session's runtime folder.
        setenv ("XDG_RUNTIME_DIR", session.RuntimeDir().c_str(), 1);
    }

    void TearDown() override { session.StopAll(); }

    // Starts the program with the service registered but stopped; its main window.
    std::optional<qztest::WindowInfo> StartToWindow (qztest::ChildProcess*& program)
    {
        EXPECT_TRUE (session.RegisterService (4));
        const auto shown = session.StartToWindow ("WvGamingUI");
        program = shown.program;
        return shown.window;
    }

    virtual int Dpi() const { return 96; }

    qztest::PrivateXServer server{96};
    qztest::ProgramSession session;
};
} // namespace

TEST_F (ShellE2e, WithoutServiceRegistrationItLogsAndShowsNoWindow)
{
    auto* program = session.StartProgram ("WvGamingUI");
    ASSERT_NE (program, nullptr);
    EXPECT_EQ (program->WaitForExit (qztest::ProgramSession::kStartWaitMs).value_or (-1), 0);
    EXPECT_NE (session.Log ("WvGamingUI").find ("ERROR| Application close due to WvService.exe is not installed."),
               std::string::npos)
        << session.Log ("WvGamingUI");
    EXPECT_TRUE (qztest::WindowsOfProcess (server.Display(), program->Pid()).empty());
    EXPECT_TRUE (session.ProcessesNamed ("WvGamingTray").empty());
}

TEST_F (ShellE2e, StoppedServiceStartsTheChainAndTheTrayEndsTheProgram)
{
    qztest::ChildProcess* program = nullptr;
    const auto window = StartToWindow (program);
    ASSERT_TRUE (window.has_value()) << session.Log ("WvGamingUI") << session.ErrorOutput ("WvGamingUI");
    EXPECT_TRUE (session.WaitForLog ("WvGamingUI", "MainWindow created"));
    const auto log = session.Log ("WvGamingUI");
    EXPECT_NE (log.find ("The WvService is not running now, start the service."), std::string::npos);
    EXPECT_EQ (session.Registration(), "StartType=4\n") << "AutoStartApSwitch false puts the start type back";
    for (const char* peer : {"WvService", "WvBgService", "WvGamingTray"})
        EXPECT_TRUE (session.WaitForProcess (peer, true, 5000)) << peer;

    // 1920 x 1080 at 96 DPI: factor 0.95.
    EXPECT_EQ (window->width, (int) std::lround (1920 * 0.95));
    EXPECT_TRUE (session.Screenshot (*window, qztest::ScreenshotPath ("shell_home_en.png")));

    // A pulse of the tray's exit event (before a software update) ends the program.
    int error = 0;
    auto trayExit = zov::platform::NamedEvent::Open ("Local\\A63ABAD7-2A01-4AF9-917E-5B7ACC3832F9", &error);
    ASSERT_NE (trayExit, nullptr) << error;
    ASSERT_TRUE (trayExit->Pulse());
    EXPECT_EQ (program->WaitForExit (5000).value_or (-1), 0);
    EXPECT_NE (session.Log ("WvGamingUI").find ("The tray exit or ui exit event was triggered"), std::string::npos);
    EXPECT_FALSE (session.ProcessesNamed ("WvGamingTray").empty()) << "closing the window leaves the tray";
}

// A stopped service registered as a user unit, whose service manager answers each command in
// about a second (a stand-in systemctl that notes its arguments and fails, so the program then
// starts the service itself). The start gives those commands to a thread of its own (on the
// message thread the suite's thread rule would end the program): the window shows, and the
// service, the background program and the tray run.
TEST_F (ShellE2e, AStoppedServiceBehindASlowServiceManagerIsStartedAndTheWindowShows)
{
    const auto bin = session.Root() + "/bin";
    const auto calls = session.Root() + "/systemctl.log";
    ASSERT_EQ (::mkdir (bin.c_str(), 0700), 0);
    ASSERT_TRUE (
        qztest::WriteTextFile (bin + "/systemctl", "#!/bin/sh\necho \"$@\" >> '" + calls + "'\nsleep 1\nexit 1\n"));
    ASSERT_EQ (::chmod ((bin + "/systemctl").c_str(), 0700), 0);
    ASSERT_TRUE (session.RegisterService (4)); // its folder
    ASSERT_TRUE (qztest::WriteTextFile (session.RegistrationFile(),
                                        "StartType=4\nProgram=WvService\nUnit=wvpkservice.service\n"));

    const auto shown = session.StartToWindow ("WvGamingUI", {}, {"PATH=" + bin + ":/usr/bin:/bin"});
    ASSERT_TRUE (shown.window.has_value()) << session.Log ("WvGamingUI") << session.ErrorOutput ("WvGamingUI");
    EXPECT_TRUE (session.WaitForLog ("WvGamingUI", "MainWindow created"));
    for (const char* peer : {"WvService", "WvBgService", "WvGamingTray"})
        EXPECT_TRUE (session.WaitForProcess (peer, true, 5000)) << peer;
    const auto asked = qztest::ReadTextFile (calls);
    for (const char* command : {"--user enable wvpkservice.service", "--user start --no-block wvpkservice.service",
                                "--user disable wvpkservice.service"})
        EXPECT_NE (asked.find (command), std::string::npos) << command << " not asked:\n" << asked;
    // Photographed once the home page has painted.
    EXPECT_TRUE (qztest::WaitUntil (
        [&]
        {
            int width = 0, height = 0;
            const auto pixels = qztest::GrabWindowPixels (server.Display(), shown.window->id, width, height);
            return std::any_of (pixels.begin(), pixels.end(),
                                [] (std::uint32_t p)
                                { return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) > 0x90; });
        },
        10000, 100));
    EXPECT_TRUE (session.Screenshot (*shown.window, qztest::ScreenshotPath ("shell_e2e_slow_service_manager.png")));
}

// The first start after installation: the chain the program starts rebuilds the data folder
// once, while the program is already logging; its log keeps every line.
TEST_F (ShellE2e, FirstStartKeepsItsLogThroughTheDataFolderRebuild)
{
    ASSERT_TRUE (session.WriteDataFile ("app.json", "{\"AutoStartApSwitch\": false}\n"));
    struct stat before
    {
    };
    ASSERT_EQ (::stat (session.DataFolder().c_str(), &before), 0);
    qztest::ChildProcess* program = nullptr;
    ASSERT_TRUE (StartToWindow (program).has_value()) << session.Log ("WvGamingUI");
    EXPECT_TRUE (qztest::WaitUntil (
        [&] { return session.ReadDataFile ("app.json").find ("\"AppDataMigrated\": true") != std::string::npos; },
        5000));
    struct stat after
    {
    };
    ASSERT_EQ (::stat (session.DataFolder().c_str(), &after), 0);
    EXPECT_NE (after.st_ino, before.st_ino) << "the folder was rebuilt";
    EXPECT_TRUE (session.WaitForLog ("WvGamingUI", "MainWindow created")) << session.Log ("WvGamingUI");
    const auto log = session.Log ("WvGamingUI");
    for (const char* line : {"arguments: ", "Version: ", "The WvService is not running now, start the service."})
    {
        const auto first = log.find (line);
        EXPECT_NE (first, std::string::npos) << line << "\n" << log;
        EXPECT_EQ (log.find (line, first + 1), std::string::npos) << line << " written once\n" << log;
    }
    EXPECT_LT (log.find ("The WvService is not running now"), log.find ("MainWindow created")) << "in order";
    program->Signal (SIGTERM);
    EXPECT_EQ (program->WaitForExit (5000).value_or (-1), 0);
    EXPECT_NE (session.Log ("WvGamingUI").find ("QzGamingUIApplication::shutdown"), std::string::npos);
}

// app.json reset (missing, "AppDataMigrated" false, a broken file) while the background
// program runs: it rebuilds the folder only at its own start, so the start has nothing to wait
// for. The window comes in normal time and the log file opens at once (lines kept meanwhile).
TEST_F (ShellE2e, AResetAppJsonWhileTheChainRunsCostsTheStartNothing)
{
    // The old start waited 15 s for a flag no running program would set; a start takes 1-3 s.
    constexpr int kNormalStartMs = 10000;
    qztest::ChildProcess* program = nullptr;
    ASSERT_TRUE (StartToWindow (program).has_value()) << session.Log ("WvGamingUI");
    program->Signal (SIGTERM);
    ASSERT_EQ (program->WaitForExit (5000).value_or (-1), 0);
    ASSERT_TRUE (session.WaitForProcess ("WvBgService", true, 5000));
    ASSERT_TRUE (session.WaitForProcess ("WvGamingTray", true, 5000));
    const auto background = session.ProcessesNamed ("WvBgService");

    struct Case
    {
        const char* what;
        const char* app; // nullptr: app.json deleted
    };
    for (const auto& c : {Case{"flag missing (file deleted)", nullptr},
                          Case{"flag false", "{\"AutoStartApSwitch\": false, \"AppDataMigrated\": false}\n"},
                          Case{"broken file", "{\"AutoStartApSwitch\": fal"}})
    {
        if (c.app == nullptr)
            ::unlink ((session.DataFolder() + "/app.json").c_str());
        else
            ASSERT_TRUE (session.WriteDataFile ("app.json", c.app)) << c.what;
        ::unlink ((session.DataFolder() + "/WvGamingUI.log").c_str());
        const auto started = std::chrono::steady_clock::now();
        program = session.StartProgram ("WvGamingUI");
        ASSERT_NE (program, nullptr) << c.what;
        const auto window = session.WaitForWindow (program->Pid(), kNormalStartMs);
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - started).count();
        EXPECT_TRUE (window.has_value()) << c.what << ": no window within " << kNormalStartMs << " ms\n"
                                         << session.ErrorOutput ("WvGamingUI");
        std::cout << "[ FIGURE   ] " << c.what << ": window after " << ms << " ms\n";
        if (window && c.app == nullptr)
        {
            EXPECT_TRUE (qztest::WaitForStillPicture (server.Display(), window->id, kNormalStartMs))
                << c.what << ": the window never held still: every child painted";
            EXPECT_TRUE (session.Screenshot (*window, qztest::ScreenshotPath ("shell_home_after_app_json_reset.png")));
        }
        // The file opens at once, not after the 15 s the old start waited.
        EXPECT_TRUE (session.WaitForLog ("WvGamingUI", "MainWindow created", kNormalStartMs)) << c.what;
        EXPECT_EQ (session.ProcessesNamed ("WvBgService"), background) << c.what << ": no new rebuild was started";
        program->Signal (SIGTERM);
        EXPECT_EQ (program->WaitForExit (5000).value_or (-1), 0) << c.what;
    }
}

TEST_F (ShellE2e, TraySigtermSecondStartCloseAndOwnSigtermEachEndIt)
{
    qztest::ChildProcess* program = nullptr;
    ASSERT_TRUE (StartToWindow (program).has_value()) << session.Log ("WvGamingUI");

    // A second start hands "--close" over and ends; the first one quits.
    const auto second = session.RunProgram ("WvGamingUI", {"--close"}, 20000);
    EXPECT_EQ (second.exitCode, 0);
    EXPECT_EQ (program->WaitForExit (5000).value_or (-1), 0);

    // The tray ending (SIGTERM sets its exit event) ends the program.
    auto shown = session.StartToWindow ("WvGamingUI");
    program = shown.program;
    ASSERT_TRUE (shown.window.has_value());
    for (pid_t tray : session.ProcessesNamed ("WvGamingTray"))
        kill (tray, SIGTERM);
    EXPECT_EQ (program->WaitForExit (5000).value_or (-1), 0);

    // Its own SIGTERM is an orderly quit.
    ASSERT_TRUE (session.WaitForProcess ("WvGamingTray", false, 5000));
    shown = session.StartToWindow ("WvGamingUI");
    program = shown.program;
    ASSERT_TRUE (shown.window.has_value()) << session.Log ("WvGamingUI");
    program->Signal (SIGTERM);
    EXPECT_EQ (program->WaitForExit (5000).value_or (-1), 0);
    EXPECT_NE (session.Log ("WvGamingUI").find ("QzGamingUIApplication::shutdown"), std::string::npos);
}

// The installer's "--fw-default --uninstall --close" handed over to the running program: the
// factory-reset question comes first, over the window, with nothing removed yet. As at a first
// start, Cancel sends the mouse nothing and OK resets it; then the folders go and the program
// ends.
TEST_F (ShellE2e, AForwardedFactoryResetAsksItsQuestionBeforeTheUninstall)
{
    // The battery level: the program never sets it, a factory reset does (80).
    const auto battery = [&]
    {
        std::ifstream state (session.Root() + "/virtual-mouse.txt");
        for (std::string line; std::getline (state, line);)
            if (line.rfind ("battery ", 0) == 0)
                return line;
        return std::string();
    };
    for (const bool ok : {false, true})
    {
        SCOPED_TRACE (ok ? "OK" : "Cancel");
        ASSERT_TRUE (session.StartVirtualMouse ("[cable]\nbattery 50\n"));
        ASSERT_TRUE (session.PrepareInstalledUser());
        qztest::ChildProcess* program = nullptr;
        const auto window = StartToWindow (program);
        ASSERT_TRUE (window.has_value()) << session.Log ("WvGamingUI");

        auto* second = session.StartProgram ("WvGamingUI", {"--fw-default", "--uninstall", "--close"});
        ASSERT_NE (second, nullptr);
        EXPECT_EQ (second->WaitForExit (qztest::ProgramSession::kStartWaitMs).value_or (-1), 0)
            << "it hands its line over and ends";
        const auto box = session.ExpectBoxOver (
            *window, program->Pid(), "Uninstalling SARVIK Wireless Mouse K5",
            qztest::ScreenshotPath (ok ? "shell_forwarded_fw_default_ok.png" : "shell_forwarded_fw_default_cancel.png"),
            qztest::ProgramSession::kStartWaitMs);
        ASSERT_TRUE (box.has_value());
        EXPECT_TRUE (std::filesystem::exists (session.DataFolder())) << "nothing goes before the answer";
        EXPECT_EQ (battery(), "battery 50");
        EXPECT_TRUE (program->IsRunning());

        // The box's buttons: Cancel left of OK, 16 apart, centred, 52 units above its bottom (the
        // box is as wide as its title; at 96 DPI a unit is 0.95 screen pixels).
        constexpr double scale = 0.95;
        qztest::XTestDriver driver (server.Display());
        driver.SetWindow (box->id, scale);
        const int centre = static_cast<int> (box->width / scale / 2);
        driver.Click (ok ? centre + 8 + 20 : centre - 8 - 20, static_cast<int> (box->height / scale) - 52 + 18);
        EXPECT_EQ (program->WaitForExit (qztest::ProgramSession::kStartWaitMs).value_or (-1), 0);
        EXPECT_FALSE (std::filesystem::exists (session.ConfigHome() + "/Sarvik/Gaming Mouse"));
        if (ok)
            EXPECT_TRUE (
                qztest::WaitUntil ([&] { return battery() == "battery 80"; }, qztest::ProgramSession::kStartWaitMs, 50))
                << battery();
        else
            EXPECT_EQ (battery(), "battery 50") << "Cancel sends the mouse nothing";
        session.StopAll();
    }
}

TEST_F (ShellE2e, UninstallRemovesTheFoldersWhereTheyAreAndSaysWhatStays)
{
    // The session's configuration and state folders lie beside its HOME, not in it, and the
    // account's own home (/root or the passwd entry's) is elsewhere again.
    const std::string vendor = session.ConfigHome() + "/Sarvik";
    const std::string state = session.Root() + "/state/Sarvik";
    auto makeFolders = [&]
    {
        ASSERT_TRUE (session.WriteDataFile ("mouse.json", "{}\n"));
        std::filesystem::create_directories (state);
        ASSERT_TRUE (qztest::WriteTextFile (state + "/WvService.log", "line\n"));
    };
    makeFolders();
    auto removed = session.RunProgram ("WvGamingUI", {"--uninstall", "--close"}, qztest::ProgramSession::kStartWaitMs);
    EXPECT_EQ (removed.exitCode, 0);
    EXPECT_FALSE (std::filesystem::exists (vendor));
    EXPECT_FALSE (std::filesystem::exists (state));

    // What cannot go is said, on standard error and in the exit status: a mount point inside
    // stays even for root; for another user a folder it may not change does.
    makeFolders();
    const std::string busy = session.DataFolder() + "/busy";
    std::filesystem::create_directories (busy);
    const bool asRoot = ::geteuid() == 0;
    // The mount is made where the program runs: in the session's mount namespace.
    if (asRoot)
        ASSERT_EQ (session.RunInSession ({"/bin/mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", busy}).exitCode, 0);
    else
        ASSERT_EQ (::chmod (session.DataFolder().c_str(), 0500), 0);
    auto* failing = session.StartProgram ("WvGamingUI", {"--uninstall", "--close"});
    ASSERT_NE (failing, nullptr);
    EXPECT_EQ (failing->WaitForExit (qztest::ProgramSession::kStartWaitMs).value_or (-1), 1);
    if (asRoot)
        EXPECT_EQ (session.RunInSession ({"/bin/umount", busy}).exitCode, 0);
    else
        ::chmod (session.DataFolder().c_str(), 0700);
    EXPECT_NE (session.ErrorOutput ("WvGamingUI").find ("Could not remove"), std::string::npos)
        << session.ErrorOutput ("WvGamingUI");
    EXPECT_FALSE (std::filesystem::exists (state)); // the rest still went
}

// Root's uninstall cleans every local account's data folder. The session's programs see its own
// account database and nothing else: a fixture account listed there loses its folder; a sentinel
// account that is not listed (as the machine's accounts are not) keeps its own.
TEST_F (ShellE2e, UninstallAsRootCleansTheAccountsOfItsAccountDatabaseOnly)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root cleans other accounts' folders";
    namespace fs = std::filesystem;
    struct Account
    {
        const char* name;
        uid_t uid;
        bool listed; // in the session's account database
    };
    const Account accounts[] = {{"fixture", 4242, true}, {"sentinel", 4343, false}};
    auto folderOf = [&] (const Account& a)
    { return session.Root() + "/homes/" + a.name + "/.config/Sarvik/Gaming Mouse"; };
    for (const auto& a : accounts)
    {
        const std::string home = session.Root() + "/homes/" + a.name;
        fs::create_directories (folderOf (a) + "/Q");
        ASSERT_TRUE (qztest::WriteTextFile (folderOf (a) + "/Q/mouse.json", "{}\n"));
        for (const auto& entry : fs::recursive_directory_iterator (home))
            ASSERT_EQ (::lchown (entry.path().c_str(), a.uid, a.uid), 0);
        ASSERT_EQ (::chown (home.c_str(), a.uid, a.uid), 0);
        if (a.listed)
        {
            ASSERT_TRUE (session.AddAccount (a.name, a.uid, a.uid, home));
        }
    }
    // What the programs meet: root (at home in the session), nobody and the fixture, no more.
    ASSERT_TRUE (session.HasPrivateAccounts());
    const auto seen = session.RunInSession ({"/usr/bin/getent", "passwd"});
    EXPECT_NE (seen.output.find ("fixture:x:4242:4242::" + session.Root() + "/homes/fixture:"), std::string::npos)
        << seen.output;
    std::istringstream lines (seen.output);
    for (std::string line; std::getline (lines, line);)
    {
        const auto name = line.substr (0, line.find (':'));
        EXPECT_TRUE (name == "root" || name == "nobody" || name == "fixture") << line;
    }

    const auto removed =
        session.RunProgram ("WvGamingUI", {"--uninstall", "--close"}, qztest::ProgramSession::kStartWaitMs);
    EXPECT_EQ (removed.exitCode, 0) << removed.output << session.ErrorOutput ("WvGamingUI");
    EXPECT_FALSE (fs::exists (folderOf (accounts[0]))) << "the listed account's folder goes";
    EXPECT_EQ (qztest::ReadTextFile (folderOf (accounts[1]) + "/Q/mouse.json"), "{}\n")
        << "an account the program does not see keeps its folder";
    EXPECT_FALSE (fs::exists (session.ConfigHome() + "/Sarvik")) << "and the caller's own goes";
}

TEST_F (ShellE2e, HomePageInEachLanguage)
{
    const auto defaults = qztest::ReadTextFile (session.ProgramFolder() + "/default_mouse.json");
    ASSERT_NE (defaults.find ("\"Language\": 0"), std::string::npos);
    for (const auto& [id, name] : {std::pair{1, "en"}, {2, "zh"}, {3, "ru"}})
    {
        auto text = defaults;
        text.replace (text.find ("\"Language\": 0"), 13, "\"Language\": " + std::to_string (id));
        ASSERT_TRUE (session.WriteDataFile ("mouse.json", text));
        qztest::ChildProcess* program = nullptr;
        const auto window = StartToWindow (program);
        ASSERT_TRUE (window.has_value()) << name;
        EXPECT_TRUE (qztest::WaitForStillPicture (server.Display(), window->id, qztest::ProgramSession::kStartWaitMs))
            << name << ": the window never held still: every child painted";
        EXPECT_TRUE (
            session.Screenshot (*window, qztest::ScreenshotPath (std::string ("shell_home_") + name + ".png")));
        program->Signal (SIGTERM);
        EXPECT_EQ (program->WaitForExit (5000).value_or (-1), 0);
    }
}

TEST (ShellE2eDpi, WindowFollowsTheScreenDpi)
{
    qztest::PrivateXServer server (144);
    ASSERT_FALSE (server.Display().empty());
    qztest::ProgramSession session;
    QZ_REQUIRE_SESSION (session);
    session.SetDisplay (server.Display());
    ASSERT_TRUE (session.StartVirtualMouse());
    ASSERT_TRUE (session.SkipAgreement());
    ASSERT_TRUE (session.RegisterService (2));
    const auto window = session.StartToWindow ("WvGamingUI").window;
    ASSERT_TRUE (window.has_value()) << session.Log ("WvGamingUI");
    // 1920 x 1080 at 144 DPI (scale 1.5): factor 0.92 of the screen's pixels.
    EXPECT_EQ (window->width, (int) std::lround (1920 * 0.92));
    EXPECT_TRUE (qztest::WaitForStillPicture (server.Display(), window->id, qztest::ProgramSession::kStartWaitMs))
        << "the window never held still: every child painted";
    EXPECT_TRUE (session.Screenshot (*window, qztest::ScreenshotPath ("shell_home_144dpi.png")));
}

// Closed while a read waits at a mouse that stopped answering, the program lets go of its
// instance at once: a start right after opens a window of its own (rather than handing its line
// to a program that will never handle it), and the first one ends within its bound.
TEST_F (ShellE2e, ClosedWithAJobStuckAtASilentMouseAStartRightAfterOpensAWindow)
{
    qztest::ChildProcess* program = nullptr;
    const auto window = StartToWindow (program);
    ASSERT_TRUE (window.has_value()) << session.Log ("WvGamingUI");
    const auto mice = session.ProcessesNamed ("sarvik-virtual-mouse");
    ASSERT_EQ (mice.size(), 1u);
    qztest::XTestDriver driver (server.Display());
    driver.SetWindow (window->id, window->width / 1920.0);
    const auto home =
        qztest::WaitForSettledPicture (server.Display(), window->id, 0.05, qztest::ProgramSession::kStartWaitMs);
    ASSERT_FALSE (home.empty()) << "the home page never settled";

    ASSERT_EQ (::kill (mice.front(), SIGSTOP), 0);
    driver.Click (647, 838); // the lighting page: it reads the mouse's lighting
    EXPECT_TRUE (
        qztest::WaitForPictureChange (server.Display(), window->id, home, 0.2, qztest::ProgramSession::kStartWaitMs))
        << "the lighting page did not show";
    EXPECT_TRUE (session.Screenshot (*window, qztest::ScreenshotPath ("shell_e2e_stuck_before_close.png")));
    driver.Click (1894, 20); // the window's close button
    ASSERT_TRUE (
        session.WaitForLog ("WvGamingUI", "QzGamingUIApplication::shutdown", qztest::ProgramSession::kStartWaitMs))
        << session.Log ("WvGamingUI");

    const auto shown = session.StartToWindow ("WvGamingUI");
    auto* const again = shown.program;
    const auto& second = shown.window;
    ASSERT_TRUE (second.has_value()) << "no window for the start right after the close\n" << session.Log ("WvGamingUI");
    driver.Pause (700);
    EXPECT_TRUE (session.Screenshot (*second, qztest::ScreenshotPath ("shell_e2e_started_after_stuck_close.png")));

    // Within its bounds (3 s for queued work, 2 s for a running job), whatever the mouse does.
    EXPECT_TRUE (program->WaitForExit (qztest::ProgramSession::kStartWaitMs).has_value())
        << "the first program did not end";
    ::kill (mice.front(), SIGCONT);
    again->Signal (SIGTERM);
    EXPECT_EQ (again->WaitForExit (10000).value_or (-1), 0);
}
