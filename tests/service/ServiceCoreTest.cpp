// The service object against recording fakes: what each control does, in which order, and how
// often the status is reported (with which checkpoints).
#include "ServiceFakes.h"

#include <Common/System/CloseEventName.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace servicetest
{
namespace
{
using Log = std::vector<std::string>;
using service::GamingMouseService;

// Expected logs compare against these numbers, so each must equal the int that RecordingSink
// writes for the matching service::State.
constexpr int kStartPending = 2, kStopPending = 3, kRunning = 4, kStopped = 1, kContinuePending = 5, kPausePending = 6,
              kPaused = 7;

// Builds the same text RecordingSink::Report adds: for example, Report (kRunning, 0) gives "report
// 4 0".
std::string Report (int state, int checkpoint)
{
    return "report " + std::to_string (state) + " " + std::to_string (checkpoint);
}

// Each case gets a new Rig, so no log entry or fake setting carries over from an earlier case.
struct Rig : FakeWorld
{
    // Declared after the FakeWorld base, so the fakes it holds references to are built first and
    // destroyed last; the expected logs show launches started by controls waiting the 1000 given
    // here.
    std::unique_ptr<GamingMouseService> service =
        std::make_unique<GamingMouseService> (Dependencies(), service::ServiceTiming{0, 1000});

    // Adds a WvBgService entry to the process table and maps its pid to the session, so the
    // service sees the program running there; a second program needs a different pid, or the map
    // entry is overwritten.
    void BgRunsIn (SessionId session, platform::ProcessId pid = 100)
    {
        processes.entries.push_back ({pid, platform::ExeName ("WvBgService")});
        sessions.sessionOf[pid] = session;
    }

    // Started, with its own reports dropped from the log.
    void Start()
    {
        // The log is emptied so that each case compares only what its own control adds.
        service->OnStart();
        log.Take();
    }
};

TEST (ServiceCore, StartReportsCheckpointsAroundTheCleanUpAndTheConsoleLaunch)
{
    struct Case
    {
        const char* what;
        bool bgRuns;
        Log expected;
    };
    // Without the program, Start launches it in the fake console session 1 with a 30000 ms limit,
    // between the checkpoint 2 and 3 reports; with it there, the launch step logs nothing.
    const Case cases[] = {
        {"no background program",
         false,
         {Report (kStartPending, 2), "temp folders", "launch '' 1 within 30000", Report (kStartPending, 3),
          Report (kRunning, 0)}},
        {"background program already at the console",
         true,
         {Report (kStartPending, 2), "temp folders", Report (kStartPending, 3), Report (kRunning, 0)}},
    };
    for (const auto& c : cases)
    {
        Rig rig;
        if (c.bgRuns)
            rig.BgRunsIn (1);
        rig.service->OnStart();
        EXPECT_EQ (rig.log.Take(), c.expected) << c.what;
    }
}

TEST (ServiceCore, ControlsAndCodesRunInOrderWithTheirReports)
{
    // The fake signaller opens only names listed in existing and names the event after the name's
    // last character, so each close event opened for session 1 logs "set 1".
    const std::string closeEvent = zov::sarvik::makeCloseEventName (1);
    struct Case
    {
        const char* what;
        std::uint32_t control;
        std::uint32_t eventType;
        bool bgAtConsole;
        Log expected;
    };
    // Code 150 is not among these cases: the user-range codes here are 200 to 203, and the "lock"
    // event type 7 runs nothing and reports nothing.
    const Case cases[] = {
        {"stop", service::kControlStop, 0, false, {Report (kStopPending, 1), Report (kStopped, 0)}},
        {"shutdown", service::kControlShutdown, 0, false, {Report (kStopped, 0)}},
        {"pause", service::kControlPause, 0, false, {Report (kPausePending, 1), Report (kPaused, 2)}},
        {"continue", service::kControlContinue, 0, false, {Report (kContinuePending, 1), Report (kRunning, 0)}},
        {"logon without a background program",
         service::kControlSessionChange,
         service::kSessionLogon,
         false,
         {"launch '' 7 within 1000", Report (kRunning, 0)}},
        {"logon where it runs", service::kControlSessionChange, service::kSessionLogon, true, {Report (kRunning, 0)}},
        {"console connect", service::kControlSessionChange, service::kConsoleConnect, false, {Report (kRunning, 0)}},
        {"console disconnect",
         service::kControlSessionChange,
         service::kConsoleDisconnect,
         false,
         {Report (kRunning, 0)}},
        {"logoff", service::kControlSessionChange, service::kSessionLogoff, false, {Report (kRunning, 0)}},
        {"lock", service::kControlSessionChange, 7, false, {}},
        {"uninstall clean-up",
         200,
         0,
         false,
         {"set 1", "set 1", "set 1", "set 1", "set 1", Report (kRunning, 0), "temp folders", "data folders", "unpin",
          Report (kRunning, 0), Report (kRunning, 0)}},
        {"close all sessions",
         201,
         0,
         false,
         {"set 1", "set 1", "set 1", "set 1", "set 1", Report (kRunning, 0), Report (kRunning, 0)}},
        {"launch when absent", 202, 0, false, {"launch '' 1 within 1000", Report (kRunning, 0), Report (kRunning, 0)}},
        {"launch when present", 202, 0, true, {Report (kRunning, 0), Report (kRunning, 0)}},
        {"close when present",
         203,
         0,
         true,
         {"launch '--close' 1 within 1000", Report (kRunning, 0), Report (kRunning, 0)}},
        {"close when absent", 203, 0, false, {Report (kRunning, 0), Report (kRunning, 0)}},
    };
    for (const auto& c : cases)
    {
        Rig rig;
        rig.sessions.all = {1, 2};
        rig.signaller.existing = {closeEvent}; // session 2 has no close event: skipped
        // The program is at the console during Start, so Start logs no launch; each case then
        // either empties the table or adds pid 101 in session 7.
        rig.BgRunsIn (1, 100);
        rig.Start();
        if (!c.bgAtConsole)
            rig.processes.entries.clear();
        else
            rig.BgRunsIn (7, 101);
        // The third argument is the session the event comes from, which is why a logon without the
        // program logs "launch '' 7".
        EXPECT_EQ (rig.service->Control (c.control, c.eventType, 7), zov::platform::servicewire::Result::Ok) << c.what;
        // Controls do their work off the calling thread, so the log is read only after everything
        // queued has finished.
        rig.service->WaitUntilIdle();
        EXPECT_EQ (rig.log.Take(), c.expected) << c.what;
    }
}

// With no program and no close events, 201 sets nothing and adds its two reports, 150 adds its
// one, and 202 launches in console session 1; the log keeps that queue order.
TEST (ServiceCore, CodesQueuedBehindEachOtherKeepTheirOrder)
{
    Rig rig;
    rig.Start();
    rig.service->Control (201);
    rig.service->Control (150);
    rig.service->Control (202);
    rig.service->WaitUntilIdle();
    const Log expected{Report (kRunning, 0),      Report (kRunning, 0), Report (kRunning, 0),
                       "launch '' 1 within 1000", Report (kRunning, 0), Report (kRunning, 0)};
    EXPECT_EQ (rig.log.Take(), expected);
}

TEST (ServiceCore, RefusesCodesWhileStartingOrStoppingAndOutsideTheUserRangeAndUnknownOnes)
{
    Rig rig;
    using zov::platform::servicewire::Result;
    // Before OnStart the state is still start-pending, but code 100 is refused as invalid even
    // then.
    EXPECT_EQ (rig.service->Control (202), Result::NotAcceptingNow); // still start-pending
    EXPECT_EQ (rig.service->Control (100), Result::InvalidControl);
    rig.Start();
    EXPECT_EQ (rig.service->Control (256), Result::InvalidControl);
    // Codes of the user range the service has no meaning for are refused as unknown and run
    // nothing; up to 254 each still gets its one status report.
    rig.log.Take();
    for (const std::uint32_t unknown : {128u, 150u, 199u, 204u, 254u, 255u})
        EXPECT_EQ (rig.service->Control (unknown), Result::UnknownControl) << unknown;
    rig.service->WaitUntilIdle();
    // Six codes are refused, but 255 adds no report, so five entries remain.
    EXPECT_EQ (rig.log.Take(), Log (5, Report (kRunning, 0)));
    rig.service->Control (service::kControlStop);
    // Once a stop has been accepted, both user codes and a second stop are refused.
    EXPECT_EQ (rig.service->Control (202), Result::NotAcceptingNow);
    EXPECT_EQ (rig.service->Control (service::kControlStop), Result::NotAcceptingNow);
}

// With hang set, the launch for 202 spins on its stop flag; the test waits for "launch waits" and
// then sends Stop, which must still be answered and reach Stopped before Control returns.
TEST (ServiceCore, StopIsAnsweredWhileALaunchWaitsForTheDesktop)
{
    Rig rig;
    rig.Start();
    rig.launcher.hang = true;
    rig.service->Control (202);
    while (rig.log.Size() == 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    rig.service->Control (service::kControlStop);
    EXPECT_EQ (rig.service->CurrentState(), service::State::Stopped);
    const Log expected{"launch waits", Report (kStopPending, 1), Report (kStopped, 0)};
    EXPECT_EQ (rig.log.Take(), expected);
}

// OnStart runs on its own thread; the third log entry, "launch waits", shows it is stuck in the
// launch. The stop ends it with checkpoint 3 and Stopped, and no Running report.
TEST (ServiceCore, StopDuringTheStartsWaitEndsItWithoutReportingRunning)
{
    Rig rig;
    rig.launcher.hang = true;
    std::thread main ([&] { rig.service->OnStart(); });
    while (rig.log.Size() < 3)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    rig.service->Control (service::kControlStop);
    main.join();
    const Log expected{Report (kStartPending, 2), "temp folders", "launch waits", Report (kStopPending, 3),
                       Report (kStopped, 0)};
    EXPECT_EQ (rig.log.Take(), expected);
}

TEST (ServiceCore, FailedLogonLaunchIsWrittenToTheDebuggerOutput)
{
    std::vector<std::string> lines;
    // Captured lines are kept here; the output is reset to nullptr before the comparison, so later
    // tests write nowhere.
    service::SetDebugOutput ([&] (const std::string& text) { lines.push_back (text); });
    Rig rig;
    rig.Start();
    // A failed launch result makes the logon handling write its one line.
    rig.launcher.result = false;
    rig.service->Control (service::kControlSessionChange, service::kSessionLogon, 4);
    rig.service->WaitUntilIdle();
    service::SetDebugOutput (nullptr);
    EXPECT_EQ (lines, std::vector<std::string>{"OnUserLogon() failed to launch WvBgService.exe\n"});
}
} // namespace
} // namespace servicetest
