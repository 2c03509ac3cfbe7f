// The service functions of the core against a stand-in service on the control socket.
#include "TestEnv.h"
#include "TestServiceServer.h"
#include <Common/Platform/ServiceControl.h>
#include <Common/System/ServiceControl.h>

#include <sys/stat.h>

using namespace zov::platform;
using servicewire::State;

namespace
{
// Each test gets fresh registration and program folders in its temp dir. The service control it
// installs uses the runtime folder, those two folders and an empty autostart folder, which one
// test replaces.
class ServiceFunctionsTest : public qztest::PlatformTest
{
protected:
    std::string registration, program;

    void SetUp() override
    {
        PlatformTest::SetUp();
        registration = temp.file ("services");
        program = temp.file ("program");
        ::mkdir (registration.c_str(), 0700);
        ::mkdir (program.c_str(), 0700);
        // This must be installed before any sarvik call, because those calls reach the service
        // through GetServiceControl.
        SetServiceControlForTesting (MakeSocketServiceControl ({runtime, registration, program, {}}));
    }

    // Whether this registration file exists decides whether the service counts as installed.
    void Register (const std::string& text) { qztest::WriteTextFile (registration + "/WvPkService.service", text); }
};
} // namespace

TEST_F (ServiceFunctionsTest, NotInstalledServiceFailsEveryOperation)
{
    // No registration has been written. Even with a server listening, every call fails and the
    // server receives no control code.
    qztest::TestServiceServer server (runtime, "WvPkService"); // even when something listens
    EXPECT_FALSE (zov::sarvik::IsServiceInstalled());
    EXPECT_FALSE (zov::sarvik::IsServiceRunning());
    EXPECT_FALSE (zov::sarvik::StartProgramService());
    EXPECT_FALSE (zov::sarvik::SetServiceAutoStart (true));
    EXPECT_FALSE (zov::sarvik::RequestBgServiceLaunch());
    EXPECT_TRUE (server.ControlCodes().empty());
}

TEST_F (ServiceFunctionsTest, RunningServiceReceivesTheLaunchCode)
{
    Register ("StartType=2\n");
    qztest::TestServiceServer server (runtime, "WvPkService");
    EXPECT_TRUE (zov::sarvik::IsServiceInstalled());
    EXPECT_TRUE (zov::sarvik::IsServiceRunning());
    EXPECT_TRUE (zov::sarvik::RequestBgServiceLaunch());
    // RequestBgServiceLaunch sends 202, and the server records it.
    EXPECT_EQ (server.ControlCodes(), std::vector<std::uint32_t>{202});

    // Once the server answers AccessDenied, the request fails. StartProgramService fails too,
    // because the service is still running.
    server.SetControlResult (servicewire::Result::AccessDenied);
    EXPECT_FALSE (zov::sarvik::RequestBgServiceLaunch());
    EXPECT_FALSE (zov::sarvik::StartProgramService()) << "already running";
}

TEST_F (ServiceFunctionsTest, RunningAfterWaitAsksAtMostTwice)
{
    Register ("StartType=2\n");
    struct Case
    {
        std::vector<State> states;
        bool running;
        int queries;
    };
    // At most two status queries are made. Running on the first answer ends after one query.
    // Pending and then Running gives true on the second. Stopped still gets a second query and
    // gives false, and a third state is never asked for.
    const Case cases[] = {
        {{State::Running}, true, 1},
        {{State::StartPending, State::Running}, true, 2},
        {{State::Stopped}, false, 2},
        {{State::Stopped, State::Stopped, State::Running}, false, 2},
    };
    for (const auto& c : cases)
    {
        qztest::TestServiceServer server (runtime, "WvPkService");
        server.SetStates (c.states);
        EXPECT_EQ (zov::sarvik::IsServiceRunningAfterWait(), c.running);
        EXPECT_EQ (server.StatusQueries(), c.queries);
    }
    // Nobody listening: installed but not running.
    EXPECT_FALSE (zov::sarvik::IsServiceRunningAfterWait());
}

TEST_F (ServiceFunctionsTest, StartTypeIsWrittenAndDisabledServiceDoesNotStart)
{
    Register ("# WvPkService\nStartType=2\nProgram=WvService\n");
    // Disabling rewrites only the StartType value, from 2 to 4; the comment and Program lines stay
    // as they were.
    ASSERT_TRUE (zov::sarvik::SetServiceAutoStart (false));
    auto text = qztest::ReadTextFile (registration + "/WvPkService.service");
    EXPECT_EQ (text, "# WvPkService\nStartType=4\nProgram=WvService\n");

    qztest::BecomeSubreaper();
    const auto marker = temp.file ("started");
    qztest::WriteScript (program + "/WvService", "echo started > '" + marker + "'\n");
    // With StartType=4 the program script is not run.
    EXPECT_FALSE (zov::sarvik::StartProgramService());

    ASSERT_TRUE (zov::sarvik::SetServiceAutoStart (true));
    EXPECT_NE (qztest::ReadTextFile (registration + "/WvPkService.service").find ("StartType=2\n"), std::string::npos);
    // Once enabled again, the script named by Program runs from the program folder and writes the
    // marker.
    EXPECT_TRUE (zov::sarvik::StartProgramService());
    EXPECT_EQ (qztest::WaitForFile (marker), "started\n");
}

TEST_F (ServiceFunctionsTest, RegistrationCannotNameAProgramOutsideTheProgramFolder)
{
    // A Program value whose ".." would leave the program folder is refused.
    Register ("StartType=3\nProgram=../../bin/sh\n");
    EXPECT_FALSE (zov::sarvik::StartProgramService());
}

TEST_F (ServiceFunctionsTest, OnlyUserDefinedControlCodesAreSent)
{
    Register ("StartType=2\n");
    qztest::TestServiceServer server (runtime, "WvPkService");
    auto& control = GetServiceControl();
    EXPECT_TRUE (control.SendControl ("WvPkService", 200));
    EXPECT_TRUE (control.SendControl ("WvPkService", 203));
    // Codes 200 and 203 go through; 1 and a service name containing "../" are refused before
    // anything is sent, so the server sees only 200 then 203.
    EXPECT_FALSE (control.SendControl ("WvPkService", 1)); // SERVICE_CONTROL_STOP is not ours to send
    EXPECT_FALSE (control.SendControl ("../WvPkService", 202));
    EXPECT_EQ (server.ControlCodes(), (std::vector<std::uint32_t>{200, 203}));
}

TEST_F (ServiceFunctionsTest, StartTypeAlsoDisablesAndEnablesTheAutostartEntry)
{
    const auto autostart = temp.file ("autostart");
    ::mkdir (autostart.c_str(), 0700);
    SetServiceControlForTesting (MakeSocketServiceControl ({runtime, registration, program, autostart}));
    Register ("StartType=2\nProgram=WvService\n");
    // The entry's file name is the service name in lowercase with ".desktop" added.
    const auto entry = autostart + "/wvpkservice.desktop";
    qztest::WriteTextFile (entry, "[Desktop Entry]\nType=Application\nExec=\"/p/WvService\"\n"
                                  "X-GNOME-Autostart-enabled=true\n\n[Desktop Action Other]\nHidden=false\n");
    // Disabling rewrites only the [Desktop Entry] section: the blank line moves ahead of the
    // autostart key, the key becomes false and Hidden=true is added. Enabling sets the key to true
    // and drops Hidden; the other section stays as it was.
    ASSERT_TRUE (zov::sarvik::SetServiceAutoStart (false));
    EXPECT_EQ (qztest::ReadTextFile (entry), "[Desktop Entry]\nType=Application\nExec=\"/p/WvService\"\n\n"
                                             "X-GNOME-Autostart-enabled=false\nHidden=true\n"
                                             "[Desktop Action Other]\nHidden=false\n");
    ASSERT_TRUE (zov::sarvik::SetServiceAutoStart (true));
    EXPECT_EQ (qztest::ReadTextFile (entry), "[Desktop Entry]\nType=Application\nExec=\"/p/WvService\"\n\n"
                                             "X-GNOME-Autostart-enabled=true\n"
                                             "[Desktop Action Other]\nHidden=false\n");
    // A link in the entry's place is not written through.
    const auto elsewhere = temp.file ("elsewhere.desktop");
    qztest::WriteTextFile (elsewhere, "[Desktop Entry]\n");
    ::unlink (entry.c_str());
    ASSERT_EQ (::symlink (elsewhere.c_str(), entry.c_str()), 0);
    // With a link in the entry's place, the call still reports success, yet the link's target
    // keeps its text.
    EXPECT_TRUE (zov::sarvik::SetServiceAutoStart (false));
    EXPECT_EQ (qztest::ReadTextFile (elsewhere), "[Desktop Entry]\n");
}

TEST_F (ServiceFunctionsTest, TheLaunchCodeAndAStartHandOurDisplayToTheUsersManagerFirst)
{
    // A stand-in systemctl that notes its arguments.
    const auto bin = temp.file ("bin");
    ::mkdir (bin.c_str(), 0700);
    const auto calls = temp.file ("systemctl.log");
    qztest::WriteScript (bin + "/systemctl", "echo \"$@\" >> '" + calls + "'\n");
    // If PATH is unset, "/usr/bin:/bin" follows the test folder.
    const std::string path = std::getenv ("PATH") ? std::getenv ("PATH") : "/usr/bin:/bin";
    // Putting bin first makes the systemctl found on PATH the logging script.
    env.Set ("PATH", bin + ":" + path);
    env.Set ("DISPLAY", ":7");
    env.Set ("XAUTHORITY", "/home/u/.Xauthority");
    env.Set ("WAYLAND_DISPLAY", std::nullopt);

    Register ("StartType=2\nUnit=wvpkservice.service\n");
    qztest::TestServiceServer server (runtime, "WvPkService");
    EXPECT_TRUE (zov::sarvik::RequestBgServiceLaunch());
    // With Unit= set and DISPLAY present, one call passes DISPLAY and XAUTHORITY. WAYLAND_DISPLAY
    // is unset, so it is left out.
    EXPECT_EQ (qztest::ReadTextFile (calls), "--user set-environment DISPLAY=:7 XAUTHORITY=/home/u/.Xauthority\n");

    // Without a display, or without a unit of a manager, the manager is not told anything.
    ::unlink (calls.c_str());
    env.Set ("DISPLAY", std::nullopt);
    EXPECT_TRUE (zov::sarvik::RequestBgServiceLaunch());
    env.Set ("DISPLAY", ":7");
    Register ("StartType=2\n");
    EXPECT_TRUE (zov::sarvik::RequestBgServiceLaunch());
    // Each of the three requests still sends 202, but without DISPLAY or without Unit= the log
    // file is never written again.
    EXPECT_EQ (server.ControlCodes(), (std::vector<std::uint32_t>{202, 202, 202}));
    EXPECT_EQ (qztest::ReadTextFile (calls), "");
}
