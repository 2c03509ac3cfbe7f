// install-user-service: the user unit (verified by systemd-analyze when it is installed) with a
// user manager, the autostart entry without one, and a start type the user set kept; its
// removal, which also ends the programs run from its folder; the command lines of the Linux
// tools (usage, unknown options refused before anything is done).
#include "ChildProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Each Install owns a TempDir with a private home and a bin folder whose systemctl is a script, so
// the tools act on those and not on the real user's session.
struct Install
{
    qztest::TempDir temp;
    std::string home = temp.path() + "/home";
    std::string fakeBin = temp.path() + "/bin";
    // QZ_PROGRAM_DIR names the folder of the built programs. When it is unset the value is empty,
    // and program paths then start at the root.
    std::string program = std::string (std::getenv ("QZ_PROGRAM_DIR") ? std::getenv ("QZ_PROGRAM_DIR") : "");

    // managerAnswers: whether the stand-in systemctl finds a user manager.
    void MakeStandIns (bool managerAnswers)
    {
        fs::create_directories (home);
        fs::create_directories (fakeBin);
        qztest::WriteTextFile (fakeBin + "/systemctl",
                               std::string ("#!/bin/sh\necho \"$@\" >> \"$HOME/systemctl.log\"\nexit ") +
                                   (managerAnswers ? "0" : "1") + "\n");
        // owner_all makes the script executable, so a PATH lookup finds it.
        fs::permissions (fakeBin + "/systemctl", fs::perms::owner_all);
    }

    qztest::RunResult Run (bool managerAnswers)
    {
        MakeStandIns (managerAnswers);
        const char* path = std::getenv ("PATH");
        return qztest::RunToEnd ({program + "/install-user-service"},
                                 {"HOME=" + home, "XDG_CONFIG_HOME", "QZ_VIRTUAL_MOUSE_DIR=" + temp.path() + "/mouse",
                                  "PATH=" + fakeBin + ":" + (path ? path : "/usr/bin:/bin")});
    }
    std::string Read (const std::string& relative) const { return qztest::ReadTextFile (home + "/" + relative); }

    // Any of our Linux tools with the stand-in systemctl, standard error with standard output.
    qztest::RunResult RunTool (const std::vector<std::string>& argv, bool managerAnswers = false)
    {
        MakeStandIns (managerAnswers);
        // Under sh -c, argv's first element becomes $0 and the rest become $@. exec runs them
        // unchanged with standard error joined to standard output, so output holds both streams in
        // order.
        std::vector<std::string> shell{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1"};
        shell.insert (shell.end(), argv.begin(), argv.end());
        const char* path = std::getenv ("PATH");
        // XDG_RUNTIME_DIR points at run in the temp folder, where the option test looks for a
        // sarvik folder to tell whether the service started.
        return qztest::RunToEnd (shell, {"HOME=" + home, "XDG_CONFIG_HOME", "XDG_STATE_HOME", "QZ_VIRTUAL_MOUSE_DIR",
                                         "XDG_RUNTIME_DIR=" + temp.path() + "/run",
                                         "PATH=" + fakeBin + ":" + (path ? path : "/usr/bin:/bin")});
    }
};

// The files that registering leaves in the private home.
std::vector<std::string> Registered (const std::string& home)
{
    // Lists only the files that exist, in the fixed order above, so an empty vector means nothing
    // is left registered and a failed comparison prints what remains.
    std::vector<std::string> found;
    for (const char* file : {".config/Sarvik/Services/WvPkService.service", ".config/autostart/wvpkservice.desktop",
                             ".config/systemd/user/wvpkservice.service"})
        if (fs::exists (home + "/" + file))
            found.push_back (file);
    return found;
}

TEST (InstallUserService, WritesAUserUnitThatVerifies)
{
    Install install;
    // true makes systemctl succeed, so the installer takes the user-manager path.
    ASSERT_EQ (install.Run (true).exitCode, 0);
    const auto unit = install.Read (".config/systemd/user/wvpkservice.service");
    // Checked by substring, so the unit may hold other lines in any order.
    for (const char* line : {"Type=notify", "TimeoutStartSec=90", "WantedBy=graphical-session.target",
                             "PartOf=graphical-session.target", "QZ_VIRTUAL_MOUSE_DIR="})
        EXPECT_NE (unit.find (line), std::string::npos) << line;
    // With a user manager, the registration file records start type 2, the program and the unit.
    EXPECT_EQ (install.Read (".config/Sarvik/Services/WvPkService.service"),
               "StartType=2\nProgram=WvService\nUnit=wvpkservice.service\n");
    EXPECT_NE (install.Read ("systemctl.log").find ("--user enable wvpkservice.service"), std::string::npos);
    // A unit and an autostart entry are never written together.
    EXPECT_FALSE (fs::exists (install.home + "/.config/autostart"));

    // The skip comes after the checks above, so only the systemd-analyze check is dropped when the
    // tool is missing.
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
    // A start type of 4 written beforehand must survive the install, which only adds the Program
    // line.
    qztest::WriteTextFile (install.home + "/.config/Sarvik/Services/WvPkService.service", "StartType=4\n");
    // false makes systemctl fail, so the installer falls back to an autostart entry.
    ASSERT_EQ (install.Run (false).exitCode, 0);
    const auto entry = install.Read (".config/autostart/wvpkservice.desktop");
    EXPECT_NE (entry.find ("Exec=env \"QZ_VIRTUAL_MOUSE_DIR="), std::string::npos) << entry;
    EXPECT_NE (entry.find ("/WvService\""), std::string::npos) << entry;
    // The entry is written but marked disabled and hidden.
    EXPECT_NE (entry.find ("X-GNOME-Autostart-enabled=false\nHidden=true\n"), std::string::npos) << entry;
    EXPECT_EQ (install.Read (".config/Sarvik/Services/WvPkService.service"), "StartType=4\nProgram=WvService\n");
    EXPECT_FALSE (fs::exists (install.home + "/.config/systemd"));
}

TEST (InstallUserService, RemoveEndsTheProgramsOfItsFolderAndLeavesNothingToStartAtLogin)
{
    // Runs the whole scenario once per registration kind, each time with a fresh Install.
    for (const bool manager : {false, true})
    {
        SCOPED_TRACE (manager ? "with a user manager" : "with an autostart entry");
        Install install;
        ASSERT_EQ (install.Run (manager).exitCode, 0);
        ASSERT_FALSE (Registered (install.home).empty());

        // Stand-ins for the programs: sleep under their names in a program folder of the test's
        // own, and one of the same name in another folder, which is not ours to end.
        const auto folder = install.temp.path() + "/programs";
        const auto other = install.temp.path() + "/elsewhere";
        fs::create_directories (folder);
        fs::create_directories (other);
        // A copy of the installer in folder, so that --remove run from there treats folder as its
        // program folder.
        fs::copy_file (install.program + "/install-user-service", folder + "/install-user-service");
        std::vector<std::unique_ptr<qztest::ChildProcess>> ours;
        for (const char* name : {"WvService", "WvBgService", "WvGamingTray", "WvGamingUI", "sarvik-virtual-mouse"})
        {
            fs::copy_file ("/bin/sleep", folder + "/" + name);
            ours.push_back (std::make_unique<qztest::ChildProcess>());
            ASSERT_TRUE (ours.back()->Start ({folder + "/" + name, "600"}));
        }
        // Same name in another folder: it must survive, which shows programs are matched by folder
        // and not by name alone.
        fs::copy_file ("/bin/sleep", other + "/WvService");
        qztest::ChildProcess stranger;
        ASSERT_TRUE (stranger.Start ({other + "/WvService", "600"}));

        const auto removed = install.RunTool ({folder + "/install-user-service", "--remove"}, manager);
        EXPECT_EQ (removed.exitCode, 0) << removed.output;
        for (auto& program : ours)
            EXPECT_TRUE (program->WaitForExit (15000).has_value()) << "still running: " << program->Pid();
        EXPECT_TRUE (stranger.IsRunning()) << "a program of another folder was ended";
        EXPECT_EQ (Registered (install.home), std::vector<std::string>()) << removed.output;
        if (manager)
        {
            const auto log = install.Read ("systemctl.log");
            // Only with a user manager does removal go through systemctl: stop, disable, then a
            // reload.
            for (const char* call :
                 {"--user stop wvpkservice.service", "--user disable wvpkservice.service", "--user daemon-reload"})
                EXPECT_NE (log.find (call), std::string::npos) << call << "\n" << log;
        }
        // Nothing to remove is no failure.
        EXPECT_EQ (install.RunTool ({folder + "/install-user-service", "--remove"}, manager).exitCode, 0);
    }
}

TEST (LinuxTools, HelpPrintsUsageAndUnknownOptionsAreRefusedBeforeAnythingIsDone)
{
    struct Case
    {
        std::string program;
        std::vector<std::string> arguments;
        int exitCode;
        std::string output; // the whole output, or its start when it does not end a line
    } cases[] = {
        {"install-user-service", {"--help"}, 0, "usage: install-user-service"},
        {"install-user-service", {"--bogus"}, 2, "install-user-service: unknown option --bogus (--help lists them)\n"},
        {"install-user-service", {"--program-folder"}, 2, "install-user-service: --program-folder needs a folder\n"},
        {"WvService", {"--help"}, 0, "usage: WvService"},
        {"WvService", {"--bogus"}, 2, "WvService: unknown option --bogus (--help lists them)\n"},
        {"WvService",
         {"--uninstall"},
         0,
         "WvService: --uninstall does nothing on Linux; the registration is install-user-service's (its --remove "
         "stops and removes it)\n"},
        {"WvService",
         {"--install"},
         0,
         "WvService: --install does nothing on Linux; the registration is install-user-service's (its --remove "
         "stops and removes it)\n"},
    };
    // Each case gets a fresh Install with systemctl failing, so anything an option registers or
    // starts shows in the checks below.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.program + " " + c.arguments[0]);
        Install install;
        std::vector<std::string> argv{install.program + "/" + c.program};
        argv.insert (argv.end(), c.arguments.begin(), c.arguments.end());
        const auto result = install.RunTool (argv);
        EXPECT_EQ (result.exitCode, c.exitCode);
        // The start of the output is always compared, and the whole output only when the expected
        // text ends a line, so the --help rows check just the first words of the usage text.
        EXPECT_EQ (result.output.substr (0, c.output.size()), c.output);
        if (c.output.back() == '\n')
            EXPECT_EQ (result.output, c.output);
        // Every option here, refused ones and --help included, must leave nothing registered and
        // start no service.
        EXPECT_EQ (Registered (install.home), std::vector<std::string>());
        EXPECT_FALSE (fs::exists (install.home + "/.local/state/Sarvik")) << "the service started";
        EXPECT_FALSE (fs::exists (install.temp.path() + "/run/sarvik")) << "the service started";
    }
}
} // namespace

namespace
{
TEST (ServiceProgram, LogsItsLifeInAStateFolderItMakesPrivate)
{
    qztest::TempDir temp;
    const std::string program = std::getenv ("QZ_PROGRAM_DIR") ? std::getenv ("QZ_PROGRAM_DIR") : "";
    // The runtime folder is owner-only, as XDG_RUNTIME_DIR requires.
    const auto runtime = temp.path() + "/run";
    fs::create_directories (runtime);
    fs::permissions (runtime, fs::perms::owner_all);
    // XDG_STATE_HOME two folders below one that is missing; no display, so the service waits.
    const auto state = temp.path() + "/missing/deeper/state";
    qztest::ChildProcess service;
    qztest::ChildOptions options;
    // Entries with a value set variables for the service. DISPLAY, WAYLAND_DISPLAY, MANAGERPID and
    // NOTIFY_SOCKET are listed without one.
    options.environment = {"HOME=" + temp.path(),
                           "XDG_STATE_HOME=" + state,
                           "XDG_RUNTIME_DIR=" + runtime,
                           "XDG_CONFIG_HOME=" + temp.path() + "/config",
                           "DISPLAY",
                           "WAYLAND_DISPLAY",
                           "MANAGERPID",
                           "NOTIFY_SOCKET"};
    // Standard error goes to a file, so a failed wait can print what the service reported.
    options.errorFile = temp.path() + "/stderr";
    ASSERT_TRUE (service.Start ({program + "/WvService"}, options));
    const auto log = state + "/Sarvik/WvService.log";
    // Waits up to 30 s for the start line before stopping the service, so SIGTERM arrives after
    // startup.
    EXPECT_TRUE (qztest::WaitUntil (
        [&] { return qztest::ReadTextFile (log).find ("Service starting") != std::string::npos; },
        30000)) // generous: a cold 2-core machine
        << qztest::ReadTextFile (options.errorFile);
    // SIGTERM must bring a clean stop: exit code 0 within 10 s, with the stopping and stopped
    // lines in the log.
    EXPECT_TRUE (service.Signal (SIGTERM));
    EXPECT_EQ (service.WaitForExit (10000), 0);
    const auto text = qztest::ReadTextFile (log);
    for (const char* line : {"WvService started", "Service starting", "Service stopping", "Service stopped"})
        EXPECT_NE (text.find (line), std::string::npos) << line << "\n" << text;
    // Each folder the service had to make, the two missing parents, the state folder and Sarvik,
    // must be owner-only, with no group or other bits.
    for (const auto& folder : {temp.path() + "/missing", temp.path() + "/missing/deeper", state, state + "/Sarvik"})
        EXPECT_EQ (fs::status (folder).permissions() & fs::perms::all, fs::perms::owner_all) << folder;
}
} // namespace
