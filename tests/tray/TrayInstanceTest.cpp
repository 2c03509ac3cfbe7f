// One tray per session, decided by the session's own mutex: trays in separate processes with
// fake session ids, as the tray's start runs them.
#include "TestEnv.h"

#include <Rules/TrayInstance.h>

#include <chrono>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using zov::tray::TrayInstance;

namespace
{
using TrayInstanceTest = qztest::PlatformTest;

// Every process of this test belongs to one given session.
class FixedSession : public qztest::UidSessions
{
public:
    explicit FixedSession (zov::platform::SessionId s) { console = s; }
    zov::platform::SessionId SessionOfProcess (zov::platform::ProcessId) const override { return console; }
};

// Exit codes of the children.
constexpr int kRanAndGotClose = 10;
constexpr int kRanUntilTold = 11;
constexpr int kHandedOver = 20;
constexpr int kWrongOutcome = 30;

// A tray of the session: claims, then runs until a forwarded "--close" or the stop file.
pid_t StartTray (zov::platform::SessionId session, const std::string& stopFile, const std::string& readyFile)
{
    return qztest::ForkChild (
        [=]
        {
            zov::platform::SetSessionsForTesting (std::make_shared<FixedSession> (session));
            std::atomic<bool> closed{false};
            TrayInstance tray;
            if (tray.Claim (session, "",
                            [&] (const std::string& line)
                            { closed = line.find ("--CLOSE") != std::string::npos; }) != TrayInstance::Outcome::First)
                return kWrongOutcome;
            qztest::WriteTextFile (readyFile, "1\n");
            for (int i = 0; i < 6000; ++i)
            {
                if (closed)
                    return kRanAndGotClose;
                if (::access (stopFile.c_str(), F_OK) == 0)
                    return kRanUntilTold;
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
            return kWrongOutcome;
        });
}

int SecondStart (zov::platform::SessionId session, const std::string& commandLine)
{
    const auto pid = qztest::ForkChild (
        [=]
        {
            zov::platform::SetSessionsForTesting (std::make_shared<FixedSession> (session));
            TrayInstance tray;
            return tray.Claim (session, commandLine, [] (const std::string&) {}) == TrayInstance::Outcome::HandedOver
                       ? kHandedOver
                       : kRanUntilTold;
        });
    return qztest::WaitForExit (pid);
}
} // namespace

TEST_F (TrayInstanceTest, SameSessionHandsOverOtherSessionRunsBoth)
{
    const auto stop = temp.file ("stop");
    const auto first = StartTray (1, stop, temp.file ("ready1"));
    ASSERT_FALSE (qztest::WaitForFile (temp.file ("ready1")).empty());

    // A tray in another session runs beside it; the rule never looks at other sessions.
    const auto other = StartTray (2, stop, temp.file ("ready2"));
    ASSERT_FALSE (qztest::WaitForFile (temp.file ("ready2")).empty());

    // A second start in session 1 hands "--CLOSE" over and leaves; the first tray quits on it.
    EXPECT_EQ (SecondStart (1, "WvGamingTray --CLOSE"), kHandedOver);
    EXPECT_EQ (qztest::WaitForExit (first), kRanAndGotClose);

    // Session 1 is free again: the next start there is its tray.
    const auto next = StartTray (1, stop, temp.file ("ready3"));
    ASSERT_FALSE (qztest::WaitForFile (temp.file ("ready3")).empty());

    qztest::WriteTextFile (stop, "1");
    EXPECT_EQ (qztest::WaitForExit (other), kRanUntilTold);
    EXPECT_EQ (qztest::WaitForExit (next), kRanUntilTold);
}

TEST_F (TrayInstanceTest, KilledTrayFreesItsSession)
{
    const auto first = StartTray (4, temp.file ("never"), temp.file ("ready"));
    ASSERT_FALSE (qztest::WaitForFile (temp.file ("ready")).empty());
    ::kill (first, SIGKILL);
    qztest::WaitForExit (first);

    const auto next = StartTray (4, temp.file ("stop"), temp.file ("ready2"));
    ASSERT_FALSE (qztest::WaitForFile (temp.file ("ready2")).empty());
    qztest::WriteTextFile (temp.file ("stop"), "1");
    EXPECT_EQ (qztest::WaitForExit (next), kRanUntilTold);
}
