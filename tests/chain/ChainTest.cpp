// The whole start chain on the virtual mouse, as a user's session runs it: the registration,
// the service, the background program it starts, the tray that starts, and what the control
// codes and SIGTERM do to them.
#include "ProgramSession.h"
#include "XServer.h"

#include <Common/Platform/ServiceControl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
using namespace zov::platform;
using qztest::ProgramSession;
using qztest::WaitUntil;

std::string MacroFilledMouseJson()
{
    std::string json = "{\n  \"Macros\": [";
    for (int i = 0; i < 15; ++i)
    {
        json += (i ? ",\n" : "\n") + std::string ("    {\"Name\": \"Macro ") + std::to_string (i) + "\", \"Events\": [";
        for (int e = 0; e < 90; ++e)
            json += (e ? ", " : "") + std::string ("{\"Type\": ") + std::to_string (1 + e % 2) + ", \"Data\": 30}";
        json += "]}";
    }
    return json + "\n  ]\n}\n";
}

TEST (StartChain, FromTheRegistrationToTheUninstallCleanUp)
{
    qztest::PrivateXServer server;
    ASSERT_FALSE (server.Display().empty());
    ProgramSession session;
    QZ_REQUIRE_SESSION (session);
    session.SetDisplay (server.Display());
    ASSERT_TRUE (session.StartVirtualMouse ({}, "receiver"));

    // Registration as ./run.sh makes it (no user manager here: an autostart entry).
    auto install = session.RunProgram ("install-user-service", {}, 20000);
    ASSERT_EQ (install.exitCode, 0) << install.output;
    ASSERT_TRUE (fs::exists (session.RegistrationFile()));
    auto control =
        MakeSocketServiceControl ({session.RuntimeDir() + "/sarvik", session.ConfigHome() + "/Sarvik/Services",
                                   session.ProgramFolder(), session.ConfigHome() + "/autostart"});
    ASSERT_TRUE (control->IsInstalled ("WvPkService"));

    // Service -> running; one background program, one tray; Q private. Run as root, the
    // service's clean-up covers every local account: it meets only the session's account database.
    auto* service = session.StartProgram ("WvService");
    ASSERT_NE (service, nullptr);
    EXPECT_TRUE (WaitUntil ([&] { return control->QueryState ("WvPkService") == servicewire::State::Running; }, 20000));
    EXPECT_TRUE (session.WaitForProcess ("WvBgService", true, 20000));
    EXPECT_TRUE (session.WaitForProcess ("WvGamingTray", true, 20000));
    const auto oneOfEach = [&] {
        return session.ProcessesNamed ("WvBgService").size() == 1 &&
               session.ProcessesNamed ("WvGamingTray").size() == 1;
    };
    // No second one follows (none within half a second).
    EXPECT_FALSE (WaitUntil ([&] { return !oneOfEach(); }, 500)) << "one background program, one tray";
    struct stat st
    {
    };
    ASSERT_EQ (::lstat (session.DataFolder().c_str(), &st), 0);
    EXPECT_EQ (st.st_mode & 0777, 0700u);

    // The user's settings go in; the background program dies hard: service and tray live on.
    const auto mouseJson = MacroFilledMouseJson();
    ASSERT_TRUE (session.WriteDataFile ("mouse.json", mouseJson));
    ASSERT_TRUE (session.WriteDataFile ("ui_firsttime", "{\"UI\": \"1700000000000\"}"));
    const auto bgPids = session.ProcessesNamed ("WvBgService");
    ASSERT_EQ (bgPids.size(), 1u);
    ::kill (bgPids[0], SIGKILL);
    EXPECT_TRUE (session.WaitForProcess ("WvBgService", false, 5000));
    EXPECT_TRUE (service->IsRunning());
    EXPECT_EQ (session.ProcessesNamed ("WvGamingTray").size(), 1u);

    // 202: one new background program, which rebuilds Q once (nothing lost) and starts no tray.
    EXPECT_TRUE (control->SendControl ("WvPkService", 202));
    // The same bounds as the chain's first start: a loaded machine's start and rebuild can take long.
    EXPECT_TRUE (session.WaitForProcess ("WvBgService", true, 20000));
    EXPECT_TRUE (WaitUntil (
        [&] { return session.ReadDataFile ("app.json").find ("\"AppDataMigrated\": true") != std::string::npos; },
        20000))
        << session.ReadDataFile ("app.json");
    EXPECT_EQ (session.ReadDataFile ("mouse.json"), mouseJson);
    EXPECT_FALSE (fs::exists (session.ConfigHome() + "/Sarvik/Gaming Mouse/T"));
    EXPECT_FALSE (WaitUntil ([&] { return !oneOfEach(); }, 1000)) << "no second tray, no third background program";

    // The launcher restarts the settings program, which opens its window.
    if (fs::exists (session.ProgramFolder() + "/WvGamingUI"))
    {
        const auto shown = session.StartToWindow ("Tevvo", {"--launch-ui"}, {}, 20000, "WvGamingUI");
        ASSERT_NE (shown.program, nullptr);
        EXPECT_EQ (shown.program->WaitForExit (10000), 0);
        ASSERT_TRUE (shown.window.has_value()) << session.ErrorOutput ("WvGamingUI");
        EXPECT_TRUE (session.Screenshot (*shown.window, qztest::ScreenshotPath ("chain_settings_window.png")));
    }
    else
    {
        std::cout << "[ NOTE     ] no settings program in the program folder: its window is not shown" << std::endl;
    }

    // 201: every program of the session ends, the service stays.
    EXPECT_TRUE (control->SendControl ("WvPkService", 201));
    EXPECT_TRUE (WaitUntil (
        [&]
        {
            return session.ProcessesNamed ("WvBgService").empty() && session.ProcessesNamed ("WvGamingTray").empty() &&
                   session.ProcessesNamed ("WvGamingUI").empty();
        },
        3000));
    EXPECT_TRUE (service->IsRunning());

    // 200: the product folder and the emptied vendor folder go; what a link inside points to stays.
    const std::string foreign = session.Root() + "/foreign";
    fs::create_directories (foreign);
    qztest::WriteTextFile (foreign + "/sentinel", "keep");
    fs::create_directory_symlink (foreign, session.DataFolder() + "/escape");
    // An uninstaller takes the registration out of "Sarvik" first, then asks for the clean-up.
    fs::rename (session.ConfigHome() + "/Sarvik/Services", session.Root() + "/Services");
    control = MakeSocketServiceControl (
        {session.RuntimeDir() + "/sarvik", session.Root() + "/Services", session.ProgramFolder(), {}});
    ASSERT_NE (qztest::ReadTextFile ("/proc/" + std::to_string (service->Pid()) + "/mountinfo").find (" /etc/passwd "),
               std::string::npos)
        << "the service must see the session's accounts before it is asked to clean them";
    EXPECT_TRUE (control->SendControl ("WvPkService", 200));
    EXPECT_TRUE (WaitUntil ([&] { return !fs::exists (session.ConfigHome() + "/Sarvik"); }, 5000));
    EXPECT_EQ (qztest::ReadTextFile (foreign + "/sentinel"), "keep");

    // SIGTERM is the service's stop.
    EXPECT_TRUE (service->Signal (SIGTERM));
    EXPECT_EQ (service->WaitForExit (5000), 0);
    EXPECT_EQ (control->QueryState ("WvPkService"), servicewire::State::Stopped);
}
} // namespace

// A user runs the tests while the own chain runs (service, background program, tray, from the
// program folder with the same user id): the session's programs neither see nor end the user's,
// and the user's keep running through the session's start and close.
TEST (StartChain, ASessionBesideTheUsersOwnChainLeavesItAlone)
{
    qztest::PrivateXServer userServer;
    qztest::PrivateXServer sessionServer;
    ASSERT_FALSE (userServer.Display().empty());
    ASSERT_FALSE (sessionServer.Display().empty());

    // The user's own chain: outside any session's PID namespace, its runtime folder the user's.
    ProgramSession user (qztest::SessionIsolation::AccountsOnly);
    QZ_REQUIRE_SESSION (user);
    user.SetDisplay (userServer.Display());
    ASSERT_TRUE (user.StartVirtualMouse ({}, "receiver"));
    ASSERT_TRUE (user.StartLoggedInUser()) << user.ErrorOutput ("WvService");
    const auto userPrograms = user.ProcessesNamed ("");
    const std::vector<std::string> names{"WvService", "WvBgService", "WvGamingTray"};
    auto userChain = [&]
    {
        std::vector<pid_t> pids;
        for (const auto& name : names)
            for (pid_t pid : user.ProcessesNamed (name))
                pids.push_back (pid);
        return pids;
    };
    const auto before = userChain();
    ASSERT_EQ (before.size(), names.size());

    // A session beside it: its own service starts its own background program and tray, which
    // a session that saw the user's would not.
    ProgramSession session;
    QZ_REQUIRE_SESSION (session);
    session.SetDisplay (sessionServer.Display());
    ASSERT_TRUE (session.StartVirtualMouse ({}, "receiver"));
    ASSERT_TRUE (session.StartLoggedInUser()) << session.ErrorOutput ("WvService");
    const auto oneOfEach = [&]
    {
        return std::all_of (names.begin(), names.end(),
                            [&] (const auto& name) { return session.ProcessesNamed (name).size() == 1; });
    };
    EXPECT_TRUE (oneOfEach()) << "a service, a background program and a tray of the session's own";
    EXPECT_FALSE (WaitUntil ([&] { return !oneOfEach(); }, 500)) << "no second one follows";

    // Inside the session no process of the user's program folder is seen at all.
    const auto seen =
        session.RunInSession ({"/bin/sh", "-c", "for p in /proc/[0-9]*; do readlink \"$p/exe\"; done; echo end"});
    ASSERT_NE (seen.output.find ("end"), std::string::npos) << seen.output;
    EXPECT_EQ (seen.output.find (user.ProgramFolder()), std::string::npos) << seen.output;
    EXPECT_NE (seen.output.find (session.ProgramFolder() + "/WvGamingTray"), std::string::npos) << seen.output;

    // The session's programs end as a test ends them: a second background program hands "--close"
    // over, code 201 closes the rest, then everything is stopped.
    const auto closed = session.RunProgram ("WvBgService", {"--close"}, 20000);
    EXPECT_EQ (closed.exitCode, 0) << closed.output;
    auto control =
        MakeSocketServiceControl ({session.RuntimeDir() + "/sarvik", session.ConfigHome() + "/Sarvik/Services",
                                   session.ProgramFolder(), session.ConfigHome() + "/autostart"});
    EXPECT_TRUE (control->SendControl ("WvPkService", 201));
    EXPECT_TRUE (WaitUntil (
        [&]
        { return session.ProcessesNamed ("WvBgService").empty() && session.ProcessesNamed ("WvGamingTray").empty(); },
        5000));
    session.StopAll();

    // Whatever the session's end took with it would be gone within half a second.
    EXPECT_FALSE (WaitUntil ([&] { return userChain() != before; }, 500))
        << "the user's own service, background program and tray run on";
    for (pid_t pid : userPrograms)
        EXPECT_EQ (::kill (pid, 0), 0) << pid;
}
