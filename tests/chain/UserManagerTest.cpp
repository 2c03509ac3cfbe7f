// The service under a real user service manager (systemd --user, given a cgroup of its own and
// a private mount namespace by sarvik-test-user-manager; root only): the unit that
// install-user-service writes, a manager that knows no display while the settings program,
// started on the desktop, does; and a restart or stop of the unit that ends the service alone.
#include "ProgramSession.h"
#include "XServer.h"

#include <Common/Platform/ServiceControl.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <thread>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
using namespace zov::platform;
using qztest::ProgramSession;
using qztest::WaitUntil;

constexpr const char* kSystemd = "/lib/systemd/systemd";

std::string CgroupOf (pid_t pid)
{
    return qztest::ReadTextFile ("/proc/" + std::to_string (pid) + "/cgroup");
}

bool Alive (pid_t pid)
{
    return ::kill (pid, 0) == 0;
}

// The manager, its cgroups (removed once everything in them has ended) and systemctl for it.
class UserManager
{
public:
    UserManager (ProgramSession& s)
        : session (s)
        , cgroup ("sarvik-test-" + std::to_string (::getpid()))
    {
    }
    ~UserManager()
    {
        if (manager.IsRunning())
            Systemctl ({"exit"});
        manager.WaitForExit (5000);
        manager.Stop();
        session.StopAll();
        for (const char* base : {"/sys/fs/cgroup", "/sys/fs/cgroup/systemd", "/sys/fs/cgroup/unified"})
        {
            std::error_code ec;
            const fs::path top = fs::path (base) / cgroup;
            if (!fs::is_directory (top, ec))
                continue;
            std::vector<fs::path> folders;
            for (auto it = fs::recursive_directory_iterator (top, ec); !ec && it != fs::recursive_directory_iterator();
                 it.increment (ec))
                if (it->is_directory (ec))
                    folders.push_back (it->path());
            std::sort (folders.rbegin(), folders.rend()); // deepest first
            for (const auto& folder : folders)
                ::rmdir (folder.c_str());
            ::rmdir (top.c_str());
        }
    }

    // Empty when the manager answers; else why it cannot run here.
    std::string Start()
    {
        qztest::ChildOptions options;
        // The manager of a session whose desktop does not tell it of its display.
        options.environment = session.Environment();
        for (const char* unset : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS"})
            options.environment.push_back (unset);
        options.errorFile = session.Root() + "/systemd.stderr";
        // In the session's mount namespace: the service it starts meets the session's accounts.
        if (!session.StartInSession (
                manager, {session.ProgramFolder() + "/sarvik-test-user-manager", cgroup, kSystemd, "--user"}, options))
            return "sarvik-test-user-manager did not start";
        const bool answers = WaitUntil (
            [&]
            {
                return !manager.IsRunning() || (fs::exists (session.RuntimeDir() + "/systemd/private") &&
                                                Systemctl ({"show-environment"}).exitCode == 0);
            },
            20000, 100);
        if (manager.IsRunning() && answers)
            return {};
        return "the user manager did not come up: " + qztest::ReadTextFile (options.errorFile);
    }

    // From inside the session, where the manager can tell who asks.
    qztest::RunResult Systemctl (std::vector<std::string> arguments) const
    {
        arguments.insert (arguments.begin(), {"/usr/bin/env", "systemctl", "--user"});
        return session.RunInSession (arguments, 20000);
    }

private:
    ProgramSession& session;
    std::string cgroup;
    qztest::ChildProcess manager;
};

TEST (UserManager, TheServiceServesADesktopTheManagerDoesNotKnowAndItsRestartEndsItAlone)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a user manager needs a cgroup delegated to it and a mount namespace: run as root (as CI does)";
    if (!fs::exists (kSystemd))
        GTEST_SKIP() << kSystemd << " is missing (Debian package systemd)";
    qztest::PrivateXServer server;
    ASSERT_FALSE (server.Display().empty());
    // The manager, the service and what it starts see only the session's processes (so none of
    // the user's own programs counts as the session's) and its account database (so the service,
    // run as root, meets none of the machine's accounts).
    ProgramSession session (qztest::SessionIsolation::Full);
    QZ_REQUIRE_SESSION (session);
    session.SetDisplay (server.Display());
    ASSERT_TRUE (session.StartVirtualMouse ({}, "receiver"));
    ASSERT_TRUE (session.PrepareInstalledUser());

    UserManager manager (session);
    if (const auto why = manager.Start(); !why.empty())
    {
        std::cout << "[ SKIPPED  ] no user manager can run on this machine: " << why << std::endl;
        GTEST_SKIP() << why;
    }

    // The unit as install-user-service writes it, started as the login's target would.
    auto install = session.RunProgram ("install-user-service", {}, 20000);
    ASSERT_EQ (install.exitCode, 0) << install.output;
    ASSERT_NE (install.output.find ("user unit"), std::string::npos) << install.output;
    EXPECT_NE (session.Registration().find ("Unit=wvpkservice.service"), std::string::npos);
    ASSERT_EQ (manager.Systemctl ({"start", "--no-block", "wvpkservice.service"}).exitCode, 0);
    ASSERT_TRUE (session.WaitForProcess ("WvService", true, 10000));

    // The manager knows no display: the service waits for one, and starts nothing.
    auto control =
        MakeSocketServiceControl ({session.RuntimeDir() + "/sarvik", session.ConfigHome() + "/Sarvik/Services",
                                   session.ProgramFolder(), session.ConfigHome() + "/autostart"});
    EXPECT_TRUE (
        WaitUntil ([&] { return control->QueryState ("WvPkService") == servicewire::State::StartPending; }, 10000));
    EXPECT_FALSE (WaitUntil ([&] { return !session.ProcessesNamed ("WvBgService").empty(); }, 1000))
        << "started without a display";

    // The settings program, started on the desktop, hands its display over and opens.
    const auto shown = session.StartToWindow ("WvGamingUI", {}, {}, 30000, "WvGamingUI");
    ASSERT_NE (shown.program, nullptr);
    ASSERT_TRUE (shown.window.has_value()) << session.ErrorOutput ("WvGamingUI");
    const auto ui = session.ProcessesNamed ("WvGamingUI");
    ASSERT_EQ (ui.size(), 1u);
    EXPECT_TRUE (session.Screenshot (*shown.window, qztest::ScreenshotPath ("user_manager_settings_window.png")));
    EXPECT_TRUE (WaitUntil ([&] { return control->QueryState ("WvPkService") == servicewire::State::Running; }, 10000));

    // The background program runs in a scope of its own; the tray (started by it, or by the
    // settings program when that found the service running first) is not in the service's unit.
    const auto bg = session.ProcessesNamed ("WvBgService");
    const auto tray = session.ProcessesNamed ("WvGamingTray");
    ASSERT_EQ (bg.size(), 1u);
    ASSERT_EQ (tray.size(), 1u);
    // Named by the id the service knows it by, the one in the session's PID namespace.
    const auto scope = "/app.slice/app-wvpkservice-WvBgService-" + std::to_string (session.InnerPid (bg[0])) + ".scope";
    EXPECT_NE (CgroupOf (bg[0]).find (scope), std::string::npos) << CgroupOf (bg[0]);
    EXPECT_EQ (CgroupOf (tray[0]).find ("wvpkservice.service"), std::string::npos) << CgroupOf (tray[0]);
    const auto service = session.ProcessesNamed ("WvService");
    ASSERT_EQ (service.size(), 1u);
    EXPECT_NE (CgroupOf (service[0]).find ("/app.slice/wvpkservice.service"), std::string::npos)
        << CgroupOf (service[0]);

    // Restart and stop end the service alone.
    ASSERT_EQ (manager.Systemctl ({"restart", "wvpkservice.service"}).exitCode, 0);
    EXPECT_TRUE (WaitUntil (
        [&]
        {
            const auto now = session.ProcessesNamed ("WvService");
            return now.size() == 1 && now[0] != service[0] &&
                   control->QueryState ("WvPkService") == servicewire::State::Running;
        },
        20000));
    ASSERT_EQ (manager.Systemctl ({"stop", "wvpkservice.service"}).exitCode, 0);
    EXPECT_TRUE (session.WaitForProcess ("WvService", false, 10000));
    // What the service's stop took with it would be gone within half a second.
    EXPECT_FALSE (WaitUntil ([&] { return !Alive (bg[0]) || !Alive (tray[0]) || !Alive (ui[0]); }, 500));
    for (pid_t pid : {bg[0], tray[0], ui[0]})
        EXPECT_TRUE (Alive (pid)) << pid;
    EXPECT_EQ (session.ProcessesNamed ("WvBgService"), bg);
    EXPECT_EQ (session.ProcessesNamed ("WvGamingTray"), tray);

    // The service's own log tells the whole story.
    const auto log = qztest::ReadTextFile (session.Root() + "/state/Sarvik/WvService.log");
    for (const char* line : {"WvService started", "Run by the user's service manager", "Control code 202", "Started \"",
                             "runs in app-wvpkservice-WvBgService-", "Service running", "Service stopped"})
        EXPECT_NE (log.find (line), std::string::npos) << line << "\n" << log;
}
} // namespace
