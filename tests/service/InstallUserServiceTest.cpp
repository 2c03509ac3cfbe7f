// install-user-service: the user unit (verified by systemd-analyze when it is installed) with a
// user manager, the autostart entry without one, and a start type the user set kept.
#include "ChildProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <csignal>
#include <filesystem>

namespace
{
namespace fs = std::filesystem;

struct Install
{
    qztest::TempDir temp;
    std::string home = temp.path() + "/home";
    std::string fakeBin = temp.path() + "/bin";
    std::string program = std::string (std::getenv ("QZ_PROGRAM_DIR") ? std::getenv ("QZ_PROGRAM_DIR") : "");

    // managerAnswers: whether the stand-in systemctl finds a user manager.
    qztest::RunResult Run (bool managerAnswers)
    {
        fs::create_directories (home);
        fs::create_directories (fakeBin);
        qztest::WriteTextFile (fakeBin + "/systemctl",
                               std::string ("#!/bin/sh\necho \"$@\" >> \"$HOME/systemctl.log\"\nexit ") +
                                   (managerAnswers ? "0" : "1") + "\n");
        fs::permissions (fakeBin + "/systemctl", fs::perms::owner_all);
        const char* path = std::getenv ("PATH");
        return qztest::RunToEnd ({program + "/install-user-service"},
                                 {"HOME=" + home, "XDG_CONFIG_HOME", "QZ_VIRTUAL_MOUSE_DIR=" + temp.path() + "/mouse",
                                  "PATH=" + fakeBin + ":" + (path ? path : "/usr/bin:/bin")});
    }
    std::string Read (const std::string& relative) const { return qztest::ReadTextFile (home + "/" + relative); }
};

TEST (InstallUserService, WritesAUserUnitThatVerifies)
{
    Install install;
    ASSERT_EQ (install.Run (true).exitCode, 0);
    const auto unit = install.Read (".config/systemd/user/wvpkservice.service");
    for (const char* line : {"Type=notify", "TimeoutStartSec=90", "WantedBy=graphical-session.target",
                             "PartOf=graphical-session.target", "QZ_VIRTUAL_MOUSE_DIR="})
        EXPECT_NE (unit.find (line), std::string::npos) << line;
    EXPECT_EQ (install.Read (".config/Sarvik/Services/WvPkService.service"),
               "StartType=2\nProgram=WvService\nUnit=wvpkservice.service\n");
    EXPECT_NE (install.Read ("systemctl.log").find ("--user enable wvpkservice.service"), std::string::npos);
    EXPECT_FALSE (fs::exists (install.home + "/.config/autostart"));

    if (qztest::RunToEnd ({"/usr/bin/env", "systemd-analyze", "--version"}).exitCode != 0)
        GTEST_SKIP() << "systemd-analyze is not installed";
    const auto verify = qztest::RunToEnd (
        {"/usr/bin/env", "systemd-analyze", "verify", install.home + "/.config/systemd/user/wvpkservice.service"});
    EXPECT_EQ (verify.exitCode, 0) << verify.output;
}

TEST (InstallUserService, WithoutAUserManagerAnAutostartEntryAndTheUsersStartTypeKept)
{
    Install install;
    fs::create_directories (install.home + "/.config/Sarvik/Services");
    qztest::WriteTextFile (install.home + "/.config/Sarvik/Services/WvPkService.service", "StartType=4\n");
    ASSERT_EQ (install.Run (false).exitCode, 0);
    const auto entry = install.Read (".config/autostart/wvpkservice.desktop");
    EXPECT_NE (entry.find ("Exec=env \"QZ_VIRTUAL_MOUSE_DIR="), std::string::npos) << entry;
    EXPECT_NE (entry.find ("/WvService\""), std::string::npos) << entry;
    EXPECT_NE (entry.find ("X-GNOME-Autostart-enabled=false\nHidden=true\n"), std::string::npos) << entry;
    EXPECT_EQ (install.Read (".config/Sarvik/Services/WvPkService.service"), "StartType=4\nProgram=WvService\n");
    EXPECT_FALSE (fs::exists (install.home + "/.config/systemd"));
}
} // namespace

namespace
{
TEST (ServiceProgram, LogsItsLifeInAStateFolderItMakesPrivate)
{
    qztest::TempDir temp;
    const std::string program = std::getenv ("QZ_PROGRAM_DIR") ? std::getenv ("QZ_PROGRAM_DIR") : "";
    const auto runtime = temp.path() + "/run";
    fs::create_directories (runtime);
    fs::permissions (runtime, fs::perms::owner_all);
    // XDG_STATE_HOME two folders below one that is missing; no display, so the service waits.
    const auto state = temp.path() + "/missing/deeper/state";
    qztest::ChildProcess service;
    qztest::ChildOptions options;
    options.environment = {"HOME=" + temp.path(), "XDG_STATE_HOME=" + state, "XDG_RUNTIME_DIR=" + runtime,
                           "XDG_CONFIG_HOME=" + temp.path() + "/config", "DISPLAY", "WAYLAND_DISPLAY", "MANAGERPID",
                           "NOTIFY_SOCKET"};
    options.errorFile = temp.path() + "/stderr";
    ASSERT_TRUE (service.Start ({program + "/WvService"}, options));
    const auto log = state + "/Sarvik/WvService.log";
    EXPECT_TRUE (qztest::WaitUntil (
        [&] { return qztest::ReadTextFile (log).find ("Service starting") != std::string::npos; }, 10000))
        << qztest::ReadTextFile (options.errorFile);
    EXPECT_TRUE (service.Signal (SIGTERM));
    EXPECT_EQ (service.WaitForExit (10000), 0);
    const auto text = qztest::ReadTextFile (log);
    for (const char* line : {"WvService started", "Service starting", "Service stopping", "Service stopped"})
        EXPECT_NE (text.find (line), std::string::npos) << line << "\n" << text;
    for (const auto& folder : {temp.path() + "/missing", temp.path() + "/missing/deeper", state, state + "/Sarvik"})
        EXPECT_EQ (fs::status (folder).permissions() & fs::perms::all, fs::perms::owner_all) << folder;
}
} // namespace
